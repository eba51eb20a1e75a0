// Hostile and large documents loaded through the program's own routes: each loads, or is refused with one
// message that names what is wrong (never an engine command), and the program closes afterwards.
#include <limits>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FloatSoundFile.h"
#include "app/ApplicationObjects.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// A document of the Simulation's channels at 48 kHz; the fixture writes the large ones.
struct Plan {
    // Defaults give two stimuli, one level row, one repetition and no result.
    int stimuli = 2;
    int levelRows = 1;
    std::string repetitions = "1";
    std::string sound = "tone.wav";  // every stimulus plays it
    // With clusters >= 0 the document is loaded through LoadResult instead of LoadTemplate.
    int clusters = -1;               // >= 0: a result with that many cluster windows
};

std::string Document(const Plan& plan) {
    std::string text =
        "<?xml version=\"1.0\"?><Vorlix><Settings><SampleRate>48000</SampleRate><EpocheLength>0.15</EpocheLength>"
        "<PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.25</RepetitionPeriod><OutputChannels>[1]</OutputChannels>"
        "<InputChannels>[1 2]</InputChannels><Thresholds>[0.3 0.3]</Thresholds><StimulusRepetition>" +
        plan.repetitions +
        "</StimulusRepetition></Settings><Parameters><Parameter><Name>Level</Name><Unit>dB</Unit><Level>[60";
    // Rows after the first cycle from 21 upwards; for example, levelRows 3 gives "[60;21;22]".
    for (int r = 1; r < plan.levelRows; ++r) text += ";" + std::to_string(20 + r % 60);
    text += "]</Level></Parameter><Parameter><Name>Freq</Name><Unit>Hz</Unit></Parameter></Parameters><Stimuli>";
    std::string all;
    for (int s = 0; s < plan.stimuli; ++s) {
        const std::string stimulus = "<Name>S" + std::to_string(s) + "</Name><FileName>" + plan.sound +
                                     "</FileName><RMS>[-10]</RMS><Freq>" + std::to_string(1000 + s) + "</Freq>";
        text += "<Stimulus>" + stimulus + "</Stimulus>";
        // The result's AllStimuli list repeats each stimulus with Level_1 set to 60.
        all += "<Stimulus>" + stimulus + "<Level_1>60</Level_1></Stimulus>";
    }
    text += "</Stimuli>";
    if (plan.clusters >= 0) {
        text += "<AllStimuli>" + all + "</AllStimuli><Result><Epoches/><StimulusSequence>[]</StimulusSequence><Clusters>";
        // Every cluster window is identical, so only their count matters.
        for (int c = 0; c < plan.clusters; ++c) text += "<Cluster><X>Peak1</X><Y>Peak2</Y><Channels/></Cluster>";
        text += "</Clusters></Result>";
    }
    return text + "</Vorlix>";
}

using LargeDocumentLoadTest = MainWindowTest;

TEST_F(LargeDocumentLoadTest, EachDocumentLoadsOrIsRefusedWithItsLimit) {
    const std::string folder = tree.root.Path() + "Templates/";
    std::filesystem::create_directories(folder);
    WriteFloatSoundFile(folder + "tone.wav", 48000, 1, HalfAmplitudeTone(1000, 4800, 48000));
    std::vector<float> broken = HalfAmplitudeTone(1000, 4800, 48000);
    // Index 10 is frame 11 in the 1-based refusal of the "nan" case.
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    WriteFloatSoundFile(folder + "nan.wav", 48000, 1, broken);

    struct Case {
        const char* name;
        Plan plan;
        const char* refusal;  // part of the one error message; "" when the document loads
    };
    const Case cases[] = {
        {"nan", {2, 1, "1", "nan.wav"},
         "Sound file '%Fnan.wav' of stimulus 'S0' holds a sample that is not a finite number (channel 1, frame 11)"},
        {"stimuli", {100000, 1, "1"}, ""},
        {"rows", {1, 100000, "1"}, ""},
        {"repetitions", {12, 1, "1000000"},
         "Too many presentations: 12 stimuli x 1000000 repetitions (at most 100000 presentations per measurement)"},
        {"overflow", {12, 1, "2000000000"},
         "Too many presentations: 12 stimuli x 2000000000 repetitions (at most 100000 presentations per measurement)"},
        {"windows", {2, 1, "1", "tone.wav", 100}, ""},
        {"clusters", {2, 1, "1", "tone.wav", 1000}, "Result holds 1000 cluster windows (at most 100 can be opened)"},
    };
    ApplicationObjects objects;
    TformQuandor& main = objects.formQuandor();
    main.show();
    ASSERT_TRUE(main.GetEngine().IsLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder + c.name + ".xml";
        std::ofstream(file) << Document(c.plan);
        std::string refusal = c.refusal;
        // %F stands for the templates folder, so the expected message carries the absolute sound
        // file path.
        if (const auto at = refusal.find("%F"); at != std::string::npos) refusal.replace(at, 2, folder);
        if (!refusal.empty()) prompter->Expect(PromptKind::Error, refusal);
        // Prompts shown before this case are skipped when counting and checking its own.
        const std::size_t shown = prompter->Shown().size();
        const bool loaded = c.plan.clusters >= 0 ? main.LoadResult(file) : main.LoadTemplate(file);
        EXPECT_EQ(loaded, refusal.empty());
        // Expected states: 2 after a loaded result, 1 after a loaded template, 0 after a refusal.
        EXPECT_EQ(main.GetState(), refusal.empty() ? (c.plan.clusters >= 0 ? 2 : 1) : 0);
        EXPECT_EQ(main.GetStimuli().Stimuli.size(),
                  refusal.empty() ? static_cast<std::size_t>(c.plan.stimuli * c.plan.levelRows) : 0u);
        const std::vector<platform::PromptRecord> prompts = prompter->Shown();
        // A refusal shows exactly one prompt, and a successful load shows none.
        EXPECT_EQ(prompts.size() - shown, refusal.empty() ? 0u : 1u);
        for (std::size_t i = shown; i < prompts.size(); ++i) {
            EXPECT_EQ(prompts[i].text.find("command="), std::string::npos) << prompts[i].text;
        }
    }
    // The window must still close after every case, including the refused ones.
    EXPECT_TRUE(main.close());
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

}  // namespace
}  // namespace vorlix::app::test
