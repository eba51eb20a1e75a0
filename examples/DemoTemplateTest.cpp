// The demo template loads into the stimulus set with its generated sound files.
#include <gtest/gtest.h>

#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/TQDStimuli.h"
#include "common/text/XmlTools.h"
#include "platform/core/Paths.h"

namespace vorlix::common {
namespace {

TEST(DemoTemplate, LoadsTwelveStimuliLevelRowSlowest) {
    MeasurementDocument doc;
    doc.Load(VORLIX_DEMO_TEMPLATE);
    // Stimulus file names are expanded against the template's folder before the stimuli are loaded
    // from the tree, so the sound files are found wherever the template lies.
    ExpandStimulusFileNames(doc.Root(), platform::ExtractFileDir(VORLIX_DEMO_TEMPLATE));
    TQDStimuli stimuli;
    stimuli.SampleRate = 44100;
    stimuli.LoadFromXML(doc.Root(), 0.35 - 0.05, 2, TQDStimuli::kModeTemplate);

    ASSERT_EQ(stimuli.Stimuli.size(), 12u);
    EXPECT_EQ(ElementChildCount(FindChild(doc.Root(), "AllStimuli")), 12);
    EXPECT_EQ(stimuli.LevelColumns, 2);
    // Twelve stimuli but four audio entries: the four sound files are shared by the three level
    // rows.
    EXPECT_EQ(stimuli.AudioData.size(), 4u);
    EXPECT_FALSE(stimuli.RMSMissing);
    const auto level1 = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Level_1"));
    const auto level2 = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Level_2"));
    const auto kind = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Kind"));
    // Row i / 4 gives the levels and names[i % 4] the name, so the name changes fastest and the
    // level row slowest; stimulus 5, for example, is "Tone 1 kHz" at 60 and 55.
    const double rows[3][2] = {{40, 40}, {60, 55}, {80, 70}};
    const char* names[4] = {"Tone 500 Hz", "Tone 1 kHz", "Tone 2 kHz", "Tone pair 1 kHz / 4 kHz"};
    for (std::size_t i = 0; i < 12; ++i) {
        const TQDStimulus& stimulus = stimuli.Stimuli[i];
        EXPECT_EQ(stimulus.Name, names[i % 4]) << i;
        EXPECT_EQ(stimulus.Values[level1], rows[i / 4][0]) << i;
        EXPECT_EQ(stimulus.Values[level2], rows[i / 4][1]) << i;
        EXPECT_EQ(stimulus.Texts[kind], i % 4 == 3 ? "pair" : "tone") << i;
        // 8820 samples are 0.2 s at 44100 Hz, the length of every file the demo sound maker
        // writes.
        EXPECT_EQ(stimulus.SampleCount, 8820) << i;
    }
    for (const TQDAudioData& audio : stimuli.AudioData) {
        // For each channel of each audio entry, RmsDb must agree with RmsUsed within 1e-4.
        for (std::size_t c = 0; c < audio.RmsDb.size(); ++c) EXPECT_NEAR(audio.RmsDb[c], audio.RmsUsed[c], 1e-4);
    }
    EXPECT_EQ(GetXMLChildValue(FindChild(doc.Root(), "Settings"), "Comment"),
              "Demo of the sound files made by vorlix_make_demo_sounds");
}

}  // namespace
}  // namespace vorlix::common
