// Spikes in result documents: writing, reading back, range checks and the spike-length round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ModelFixtures.h"
#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/SpikesXml.h"
#include "common/text/XmlTools.h"
#include "platform/core/Base64.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using test::MessageOf;

// Two stimuli with a level column, numeric parameters with a blank (one of them a level column once
// the blank is replaced) and a text parameter.
TQDStimuli MakeStimuli() {
    // The registration order Level_1, Center Freq, Kind, Level shift is the order of each
    // stimulus's values below; Kind's text sits at the same place in the text list.
    TQDStimuli stimuli;
    stimuli.Parameters.RegisterParameter("Level_1", "dB", false, false);
    stimuli.Parameters.RegisterParameter("Center Freq", "Hz", true, false);
    stimuli.Parameters.RegisterParameter("Kind", "", false, true);
    stimuli.Parameters.RegisterParameter("Level shift", "dB", false, false);
    // Stimulus B, index 1, is the one the writing test's epoch points at: 2000 Hz, noise, levels
    // 70 and -6.
    stimuli.Stimuli.emplace_back("A", "/a.wav", 10, std::vector<double>{60, 1000, 0, -3},
                                 std::vector<std::string>{"", "", "tone", ""});
    stimuli.Stimuli.emplace_back("B", "/b.wav", 10, std::vector<double>{70, 2000, 1, -6},
                                 std::vector<std::string>{"", "", "noise", ""});
    return stimuli;
}

// One spike element with the given texts (a missing name leaves the child out).
std::string SpikeXml(const std::map<std::string, std::string>& children) {
    // The children come from a std::map and so appear sorted by name, so reading must not depend
    // on child order.
    std::string text = "<Spike>";
    for (const auto& [name, value] : children) text += "<" + name + ">" + value + "</" + name + ">";
    return text + "</Spike>";
}

std::map<std::string, std::string> ValidSpike(int samples) {
    // All indices are one-based in the document; StimIndex 2, EpocheIndex 3 and RepetitionIndex 2
    // sit exactly at kLimits' upper bounds, and Channel 2 is the last of the fixture's two
    // channels.
    return {{"SpikeTime", "0.001"},
            {"SpikePosition", "1"},
            {"StimIndex", "2"},
            {"EpocheIndex", "3"},
            {"RepetitionIndex", "2"},
            {"Channel", "2"},
            {"Threshold", "0.3"},
            {"Data", platform::Base64EncodeDoubles(std::vector<double>(static_cast<std::size_t>(samples), 0.25))}};
}

// 2 stimuli, 3 epochs, 2 repetitions and 1000 samples per epoch, in the field order
// ReadSpikeIndexLimits fills.
constexpr SpikeIndexLimits kLimits{2, 3, 2, 1000};

class SpikeReader : public ::testing::Test {
protected:
    // Two channels make 3 the first refused Channel value; the window fixes each waveform at 110
    // doubles, which is 880 bytes of Data.
    void SetUp() override {
        spikes.SetChannelCount(2);
        spikes.SetSpikeWindow(0.0005, 0, 0.0025);  // 110 samples at 44100 Hz
    }
    std::string Read(const std::string& spikeElements) {
        // Each read replaces the document, but spikes pile up in the store until Clear.
        doc.LoadFromString("<Spikes>" + spikeElements + "</Spikes>");
        return MessageOf([&] { spikes.ReadSpikesFromXML(doc.Root(), kLimits); });
    }
    TQDSpikes spikes;
    MeasurementDocument doc;
};

TEST_F(SpikeReader, ReadsIndicesOneBasedAndFindsPeaks) {
    // The comment between the two spikes is skipped; both spikes go to channel index 1.
    EXPECT_EQ(Read(SpikeXml(ValidSpike(110)) + "<!--x-->" + SpikeXml(ValidSpike(110))), "(no error)");
    ASSERT_EQ(spikes.GetSpikeCount(1), 2);
    const TQDSpike& spike = spikes.GetSpike(1, 0);
    // Every index is one lower than in the document: 1, 2, 3 and 2 become 0, 1, 2 and 1.
    EXPECT_EQ(spike.SpikePosition, 0);
    EXPECT_EQ(spike.StimIndex, 1);
    EXPECT_EQ(spike.EpocheIndex, 2);
    EXPECT_EQ(spike.RepetitionIndex, 1);
    // Without a SpikeGroup child the spike is unclustered.
    EXPECT_EQ(spike.Cluster, -1);
    EXPECT_DOUBLE_EQ(spike.SpikeTime, 0.001);
    // Max is the waveform's peak, here all 0.25; the trigger time is the 22 pre-threshold samples
    // at 44100 Hz.
    EXPECT_DOUBLE_EQ(spike.Max, 0.25);
    EXPECT_DOUBLE_EQ(spike.TriggerTime, 22 / 44100.0);
}

TEST_F(SpikeReader, RefusesBadFieldsWithTheirMessages) {
    struct Case {
        const char* name;
        const char* value;  // nullptr: element left out
        const char* message;
    };
    // An unreadable, non-finite or missing value gives the field's own message, a missing
    // SpikeTime the same one as nan; range checks use kLimits, so positions run from 1 to 1000 and
    // the lowest int is refused too.
    const Case cases[] = {
        {"SpikeTime", "nan", "invalid SpikeTime found in a spike"},
        {"SpikeTime", nullptr, "invalid SpikeTime found in a spike"},
        {"SpikePosition", "1.5", "invalid SpikePosition found in a spike"},
        {"StimIndex", "x", "invalid StimIndex found in a spike"},
        {"EpocheIndex", "", "invalid EpocheIndex found in a spike"},
        {"RepetitionIndex", "one", "invalid Repetition found in a spike"},
        {"Channel", "0", "invalid Channel found in a spike"},
        {"Channel", "3", "invalid Channel found in a spike"},
        {"Threshold", "inf", "invalid Threshold found in a spike"},
        {"Data", nullptr, "empty Data found in a spike"},
        {"SpikePosition", "0", "'SpikePosition' out of range in result"},
        {"SpikePosition", "1001", "'SpikePosition' out of range in result"},
        {"StimIndex", "0", "'StimIndex' out of range in result"},
        {"StimIndex", "3", "'StimIndex' out of range in result"},
        {"EpocheIndex", "0", "'EpocheIndex' out of range in result"},
        {"EpocheIndex", "4", "'EpocheIndex' out of range in result"},
        {"RepetitionIndex", "0", "'RepetitionIndex' out of range in result"},
        {"RepetitionIndex", "3", "'RepetitionIndex' out of range in result"},
        {"SpikePosition", "-2147483648", "'SpikePosition' out of range in result"},
    };
    for (const Case& c : cases) {
        // Clearing between cases makes the count checked below come from this read only.
        spikes.Clear();
        auto fields = ValidSpike(110);
        if (c.value == nullptr) {
            fields.erase(c.name);
        } else {
            fields[c.name] = c.value;
        }
        // The spike before the bad one stays in the store.
        EXPECT_EQ(Read(SpikeXml(ValidSpike(110)) + SpikeXml(fields)), c.message)
            << c.name << " " << (c.value ? c.value : "");
        EXPECT_EQ(spikes.GetSpikeCount(1), 1);
    }
}

TEST_F(SpikeReader, DataMustHoldExactlyOneWaveform) {
    auto fields = ValidSpike(110);
    // 872 bytes are 109 doubles, one short of 110 × 8 = 880.
    fields["Data"] = platform::Base64Encode(std::vector<std::uint8_t>(872, 0));
    EXPECT_EQ(Read(SpikeXml(fields)),
              "Data with invalid length found in a spike (expected length: 880, current length: 872");
    // Line breaks of either kind inside the text are ignored.
    fields["Data"] = platform::Base64EncodeDoubles(std::vector<double>(110, 0.5));
    // Carriage returns are taken out, leaving only line feeds.
    std::string lf = fields["Data"];
    std::erase(lf, '\r');
    fields["Data"] = lf;
    EXPECT_EQ(Read(SpikeXml(fields)), "(no error)");
}

TEST(SpikeXml, LimitsComeFromTheResult) {
    MeasurementDocument doc;
    // Three Stimulus elements and two Epoche elements with repetitions 1 and 2.
    doc.LoadFromString(
        "<Vorlix><AllStimuli><Stimulus/><Stimulus/><Stimulus/></AllStimuli><Result><Epoches>"
        "<Epoche><RepetitionIndex>1</RepetitionIndex></Epoche><Epoche><RepetitionIndex>2</RepetitionIndex></Epoche>"
        "</Epoches></Result></Vorlix>");
    // The sample count is not taken from the document; the 500 passed in comes back as it is.
    const SpikeIndexLimits limits = ReadSpikeIndexLimits(doc.Root(), 500);
    EXPECT_EQ(limits.StimulusCount, 3);
    EXPECT_EQ(limits.EpochCount, 2);
    EXPECT_EQ(limits.RepetitionCount, 2);
    EXPECT_EQ(limits.SamplesPerEpoch, 500);
}

TEST(SpikeXml, WritesSpikesInTheDocumentLayout) {
    TQDSpikes spikes;
    spikes.SetChannelCount(2);
    // At 50000 Hz the window is 5 pre-threshold samples and 10 in all; both 0.75 samples cross
    // 0.5.
    spikes.SetSampleRate(50000, 1);
    spikes.SetSpikeWindow(0.0001, 0, 0.0002);
    vvd data(2, std::vector<double>(64, 0.0));
    data[0][20] = 0.75;
    data[1][30] = 0.75;
    test::FakeEpoch epoch(data, {0.5, 0.5});
    // Stimulus index 1 picks stimulus B for the parameter columns.
    epoch.stim = 1;
    spikes.DetectSpikes(epoch);
    // Only channel 1's spike is clustered, so it goes to Spikes and channel 0's spike goes to
    // NonSelectedSpikes.
    spikes.SetCluster(1, 0, 0);
    MeasurementDocument doc;
    doc.LoadFromString("<Vorlix><Result><Spikes><Old/></Spikes></Result></Vorlix>");
    pugi::xml_node result = FindChild(doc.Root(), "Result");
    // With true, the columns TotalAmp to TrigToPeak are written; the write with false further down
    // leaves TotalAmp out.
    WriteSpikesToXML(result, spikes, MakeStimuli(), true);
    const pugi::xml_node clustered = FindChild(FindChild(result, "Spikes"), "Spike");
    const pugi::xml_node other = FindChild(FindChild(result, "NonSelectedSpikes"), "Spike");
    std::vector<std::string> names;
    for (pugi::xml_node child = clustered.first_child(); child; child = child.next_sibling())
        names.push_back(child.name());
    // Blanks in parameter names become underscores, and Level_1 and Level shift appear only
    // together, as one Level element.
    EXPECT_EQ(names, (std::vector<std::string>{"SpikeGroup", "SpikeTime", "SpikePosition", "StimIndex", "EpocheIndex",
                                               "Channel", "RepetitionIndex", "Threshold", "Center_Freq", "Kind",
                                               "Level", "TotalAmp", "Peak1", "Peak2", "PeakPos",
                                               "PeakNeg", "PeakToPeak", "TrigToPeak", "Data"}));
    // Cluster 0, channel index 1, sample 30 and stimulus index 1 are written one-based as 1, 2, 31
    // and 2.
    EXPECT_EQ(GetXMLChildValue(clustered, "SpikeGroup"), "1");
    EXPECT_EQ(GetXMLChildValue(clustered, "Channel"), "2");
    EXPECT_EQ(GetXMLChildValue(clustered, "SpikePosition"), "31");
    EXPECT_EQ(GetXMLChildValue(clustered, "StimIndex"), "2");
    EXPECT_EQ(GetXMLChildValue(clustered, "Center_Freq"), "2000");
    EXPECT_EQ(GetXMLChildValue(clustered, "Kind"), "noise");
    EXPECT_FALSE(FindChild(clustered, "Level_shift"));
    // Level joins the stimulus's two level values, 70 and -6.
    EXPECT_EQ(GetXMLChildValue(clustered, "Level"), "[70 -6]");
    EXPECT_EQ(GetXMLChildValue(clustered, "PeakPos"), "0.75");
    EXPECT_FALSE(FindChild(other, "SpikeGroup"));
    // Writing replaces whatever Spikes held before.
    EXPECT_FALSE(FindChild(FindChild(result, "Spikes"), "Old"));

    WriteSpikesToXML(result, spikes, MakeStimuli(), false);
    EXPECT_FALSE(FindChild(FindChild(FindChild(result, "Spikes"), "Spike"), "TotalAmp"));
    // Writing again leaves Result with just its two spike lists, not four.
    EXPECT_EQ(ElementChildCount(result), 2);
}

// Saves a store's spike window and spikes into a result and reads both back into a new store.
void RoundTrip(const TQDSpikes& saved, TQDSpikes& loaded, MeasurementDocument& doc, bool withSampleCount) {
    // Settings holds the spike window and Result holds the spike lists.
    doc.LoadFromString("<Vorlix><Settings/><Result/></Vorlix>");
    pugi::xml_node settings = FindChild(doc.Root(), "Settings");
    WriteSpikeWindow(settings, saved);
    // Without SpikeLengthSamples, the length has to come from the stored time alone.
    if (!withSampleCount) RemoveChildren(settings, "SpikeLengthSamples");
    WriteSpikesToXML(FindChild(doc.Root(), "Result"), saved, MakeStimuli(), true);
    // Reloading from the saved text makes every value pass through its written form.
    doc.LoadFromString(doc.SaveToString(false));
    settings = FindChild(doc.Root(), "Settings");
    // The loaded store gets one channel before its window is read and its rate only after that;
    // AlignSpikeLengthSamples runs last, once both are set.
    loaded.SetChannelCount(1);
    ReadSpikeWindow(settings, loaded);
    loaded.SetSampleRate(saved.GetSampleRate(), 1);
    AlignSpikeLengthSamples(settings, loaded);
    const pugi::xml_node result = FindChild(doc.Root(), "Result");
    // Two stimuli and one epoch and repetition fit the one spike saved; 1 << 20 samples is far
    // above any position tried.
    const SpikeIndexLimits limits{2, 1, 1, 1 << 20};
    // Spikes without a cluster are written to NonSelectedSpikes, so both lists are read.
    loaded.ReadSpikesFromXML(FindChild(result, "Spikes"), limits);
    loaded.ReadSpikesFromXML(FindChild(result, "NonSelectedSpikes"), limits);
}

TEST(SpikeXml, SpikeLengthSurvivesSavingAtEveryRate) {
    for (double rate : {25000.0, 44100.0, 48000.0, 50000.0}) {
        // Lengths run from 1 to 100 µs in steps of 1, then in steps of about 1.3%, rounded up, to
        // 20 ms.
        for (double us = 1; us <= 20000; us = us < 100 ? us + 1 : std::ceil(us * 1.013)) {
            for (bool withSampleCount : {true, false}) {
                TQDSpikes saved;
                saved.SetSampleRate(rate, 1);
                // Example: 44100 Hz and 23 µs give 1.0143 samples, so 1; max keeps at least one
                // sample.
                const int samples = std::max(1, static_cast<int>(us * 1e-6 * rate));
                saved.SetSpikeWindow(0, 0, samples / rate);  // a length of whole samples, as set in the program
                ASSERT_EQ(saved.GetSpikeLengthSamples(), samples);
                // samples + 2 values of 1.0, all above the 0.5 threshold, make exactly one spike,
                // as asserted next.
                test::FakeEpoch epoch({std::vector<double>(static_cast<std::size_t>(samples) + 2, 1.0)}, {0.5});
                saved.DetectSpikes(epoch);
                ASSERT_EQ(saved.GetSpikeCount(0), 1);
                TQDSpikes loaded;
                MeasurementDocument doc;
                ASSERT_NO_THROW(RoundTrip(saved, loaded, doc, withSampleCount)) << rate << " Hz " << samples;
                // The length in samples must survive the write and read at every rate, with and
                // without the stored count.
                EXPECT_EQ(loaded.GetSpikeLengthSamples(), samples) << rate << " Hz " << us << " us";
                ASSERT_EQ(loaded.GetSpikeCount(0), 1);
                EXPECT_EQ(loaded.GetSpikeData(0, 0), saved.GetSpikeData(0, 0));
            }
        }
    }
    TQDSpikes spikes;
    spikes.SetSampleRate(25000, 1);
    // 0.96 ms at 25000 Hz is exactly 24 samples in decimal and must give 24, not 23.
    spikes.SetSpikeWindow(0, 0, 0.96 / 1000);
    EXPECT_EQ(spikes.GetSpikeLengthSamples(), 24);
}

TEST(SpikeXml, StoredSampleCountsAlignWithinOneSample) {
    MeasurementDocument doc;
    struct Case {
        const char* stored;
        int expected;  // -1: refused
    };
    // Stored counts one either side of the derived 15435 are kept as stored; counts two away,
    // unreadable ones and empty ones are refused.
    const Case cases[] = {{"15434", 15434}, {"15435", 15435}, {"15436", 15436}, {"15433", -1},
                          {"15437", -1},    {"x", -1},        {"", -1}};
    // 0.35 s at 44.1 kHz: 15435 samples here, 15434 in results of builds that truncated.
    const int derived = 15435;
    for (const Case& c : cases) {
        doc.LoadFromString(std::string("<Settings><EpocheLengthSamples>") + c.stored +
                           "</EpocheLengthSamples></Settings>");
        if (c.expected < 0) {
            EXPECT_EQ(
                MessageOf([&] { ReadStoredSampleCount(doc.Root(), "EpocheLengthSamples", "EpocheLength", derived); }),
                "'EpocheLengthSamples' does not match 'EpocheLength' in 'Settings'")
                << c.stored;
        } else {
            EXPECT_EQ(ReadStoredSampleCount(doc.Root(), "EpocheLengthSamples", "EpocheLength", derived), c.expected);
        }
    }
    doc.LoadFromString("<Settings/>");
    // Without the element, the derived count is used.
    EXPECT_EQ(ReadStoredSampleCount(doc.Root(), "EpocheLengthSamples", "EpocheLength", derived), derived);
}

TEST(SpikeXml, MissingSpikeWindowValuesKeepTheCurrentOnes) {
    TQDSpikes spikes;
    spikes.SetSpikeWindow(0.0005, 0.001, 0.0025);
    MeasurementDocument doc;
    // PreThreshold is read in milliseconds, so 0.25 becomes 0.00025 s; an unreadable PostThreshold
    // and a missing SpikeLength keep their values.
    doc.LoadFromString("<Settings><PreThreshold>0.25</PreThreshold><PostThreshold>x</PostThreshold></Settings>");
    ReadSpikeWindow(doc.Root(), spikes);
    EXPECT_DOUBLE_EQ(spikes.GetPreThreshold(), 0.00025);
    EXPECT_DOUBLE_EQ(spikes.GetPostThreshold(), 0.001);
    EXPECT_DOUBLE_EQ(spikes.GetSpikeLength(), 0.0025);
}

}  // namespace
}  // namespace vorlix::common
