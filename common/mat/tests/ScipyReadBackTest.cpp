// Exported MAT files read back by an independent reader, scipy.io.loadmat.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "common/mat/MatWriter.h"
#include "common/mat/tests/ResultFixture.h"
#include "common/mat/tests/ScipyDump.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::common {
namespace {

using testing::DumpLine;

// The fixture result document is written with WriteResultMatFile and read back through the scipy
// dump script. The test skips rather than fails when /usr/bin/python3 cannot import scipy.io.
TEST(ScipyReadBackTest, ScipyReadsTheVariablesOfTheDocument) {
    if (!testing::HasScipy()) {
        GTEST_SKIP() << "scipy is not installed for /usr/bin/python3";
    }
    const platform::test::TempFolder folder;
    const std::string file = folder / "result_0001.mat";
    pugi::xml_document document;
    // parse_comments keeps the comments inside Settings and the second AllStimuli Stimulus as
    // nodes, so the writer sees comment nodes between the elements it exports.
    ASSERT_TRUE(document.load_string(testing::ResultXml().c_str(), pugi::parse_default | pugi::parse_comments));
    WriteResultMatFile(document.document_element(), file);
    const std::vector<std::string> lines = testing::ScipyDump(file);

    // Each expected line is searched for anywhere in the dump, so their order here is free and
    // extra lines are allowed. The matrix [60 65;70 75] is stored column by column, giving 60 70
    // 65 75 in a 2x2 variable. The empty Unit and the missing second Thresholds both appear as 0x0
    // doubles.
    const std::vector<std::string> expected = {
        "variables Settings Parameters StimulusSequence Stimuli Spikes NonSelectedSpikes Epoches",
        "Settings struct 1x1 InSitu SampleRate EpocheLength PreStimulus RepetitionPeriod OutputChannels "
        "InputChannels Thresholds Comment SpikeLengthSamples",
        DumpLine("Settings[0].Thresholds", 1, {0.3, 0.5}, 2),
        DumpLine("Settings[0].OutputChannels", 1, {1, 2}, 2),
        "Settings[0].Comment char 1x11 left ear \xC2\xB5s",
        "Parameters struct 1x2 Name Unit Log String Level",
        DumpLine("Parameters[0].Level", 2, {60, 70, 65, 75}, 2),
        DumpLine("Parameters[1].Unit", 0, {}, 0),
        DumpLine("StimulusSequence", 1, {1, 2}, 2),
        DumpLine("Stimuli[0].Name", 1, {5}, 1),
        "Stimuli[1].Name char 1x4 tone",
        DumpLine("Spikes[0].Data", 1, testing::kSpike1, testing::kSpike1.size()),
        DumpLine("Spikes[1].Data", 1, testing::kSpike2, testing::kSpike2.size()),
        DumpLine("Spikes[0].Level", 1, {60, 65}, 2),
        "NonSelectedSpikes struct 1x1 SpikeTime SpikePosition StimIndex EpocheIndex Channel RepetitionIndex "
        "Threshold Frequency Level TotalAmp Extra Data",
        DumpLine("NonSelectedSpikes[0].Data", 1, testing::kSpike3, testing::kSpike3.size()),
        DumpLine("Epoches[1].Thresholds", 0, {}, 0),
        DumpLine("Epoches[0].Thresholds", 1, {0.3, 0.5}, 2),
    };
    // A separate message names every missing line, rather than stopping at the first one.
    for (const std::string& line : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
    }
    // No dump line may contain the word other with a space on each side.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" other ") != std::string::npos; }), 0);
}

}  // namespace
}  // namespace vorlix::common
