// The messages a lab sees when the program as composed refuses an input, a run or a saving: one box per
// failure, naming the real reason in the program's words, and never the engine's command grammar, a
// memory address, an internal name or a number hundreds of digits long.
#include "BoxRecorder.h"
#include "ComposedRunFixture.h"

#include <regex>

#include "platform/core/Paths.h"
#include "platform/testsupport/FileSizeLimit.h"

namespace vorlix::app::test {
namespace {

// What no message of the program may hold: the engine's command grammar, a memory address (a long whole
// number, not a fraction's digits, or a hexadecimal one), a C++ scope and more than 200 characters of
// digits and text in a row.
void ExpectLabText(const std::string& text) {
    EXPECT_EQ(text.find("command="), std::string::npos) << text;
    EXPECT_EQ(text.find("::"), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("(^|[^0-9.])[0-9]{12,}|0x[0-9a-fA-F]{6,}"))) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("[0-9A-Za-z.+-]{201,}"))) << text;
}

class LabMessagesTest : public ComposedRunTest {
protected:
    /// The profile as the fixture wrote it, without what an earlier case changed.
    void RestoreProfile() {
        std::filesystem::remove(tree.profile + common::kMainIniName);
        std::filesystem::remove(tree.profile + common::kCalibrationIniName);
        platform::IniFile main(tree.profile + common::kMainIniName);
        platform::IniFile calibration(tree.profile + common::kCalibrationIniName);
        engine::test::WriteDefaultProfile(main, calibration);
        WriteSetting("Settings", "SaveMATFile", "1");
        WriteSetting("Settings", "ResultPathRoot", tree.root.Path() + "Results/");
    }

    /// The fixture's template with one change to its root.
    std::string ChangedTemplate(const std::string& name, const std::function<void(pugi::xml_node)>& change) {
        const std::string file = templates + name + ".xml";
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file((templates + "demo.xml").c_str()));
        change(doc.child("Vorlix"));
        EXPECT_TRUE(doc.save_file(file.c_str()));
        return file;
    }

    /// Expects exactly one box since `first` of the recorder, holding the part, in the lab's words.
    static void ExpectOneBox(const BoxRecorder& recorder, std::size_t first, const std::string& part) {
        const std::vector<std::string> boxes(recorder.boxes.begin() + static_cast<std::ptrdiff_t>(first),
                                             recorder.boxes.end());
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_NE(boxes[0].find(part), std::string::npos) << boxes[0];
        ExpectLabText(boxes[0]);
    }
};

// Inputs that cannot play are refused before the output starts, when the template is loaded or at Run: one
// box naming the input (the file, the output, the key), and no epoch is recorded.
TEST_F(LabMessagesTest, InputsThatCannotPlayAreRefusedBeforeTheRunWithOneBox) {
    const std::string equalisations = platform::AbsoluteFolder(tree.equalisations);
    auto impulseResponse = [this](const std::string& name, const std::vector<float>& samples) {
        WriteSetting("Settings", "EqualisationMethod", "0");
        WriteSetting("Equalisation", "Speaker Left", name);
        platform::IniFile(tree.profile + common::kCalibrationIniName)
            .WriteSectionValues("IR_" + name, {{"Speaker Left", "110"}});
        platform::IniFile(tree.profile + common::kCalibrationIniName)
            .WriteSectionValues("IR_EMPTY", {{"Speaker Right", "104"}});
        WriteFloatSoundFile(tree.equalisations + name, kRate, 1, samples);
    };
    std::vector<float> nanFirst(64, 0.0f);
    nanFirst[0] = std::nanf("");
    struct Case {
        std::string name;
        std::function<std::string()> prepare;  // changes the profile; the template to run
        std::string message;
    };
    const Case cases[] = {
        {"impulse response with a NaN sample",
         [&] {
             impulseResponse("nan.wav", nanFirst);
             return templates + "demo.xml";
         },
         "Equalisation '" + equalisations + "nan.wav' of output 'Speaker Left' invalid: sample 1 is not a finite number"},
        {"impulse response without samples",
         [&] {
             impulseResponse("empty.wav", {});
             return templates + "demo.xml";
         },
         "Equalisation '" + equalisations + "empty.wav' of output 'Speaker Left' invalid: holds no samples"},
        {"FFTLen 3",
         [&] {
             WriteSetting("Settings", "FFTLen", "3");
             return templates + "demo.xml";
         },
         "'FFTLen' invalid in 'Settings'"},
        {"FFTLen 1e9",
         [&] {
             WriteSetting("Settings", "FFTLen", "1e9");
             return templates + "demo.xml";
         },
         "'FFTLen' invalid in 'Settings'"},
        {"no calibration values",
         [&] {
             std::filesystem::remove(tree.profile + common::kCalibrationIniName);
             return templates + "demo.xml";
         },
         "Calibration value(s) missing, check settings settings (error 2)"},
        {"a rate the sound engine refuses",
         [&] {
             for (const char* tone : {"tone_500", "tone_1000", "tone_2000"}) {
                 WriteFloatSoundFile(templates + tone + "_slow.wav", 7999, 1, HalfAmplitudeTone(400, 800, 7999));
             }
             WriteFloatSoundFile(templates + "pair_slow.wav", 7999, 2, std::vector<float>(1600, 0.1f));
             return ChangedTemplate("slow", [](pugi::xml_node root) {
                 root.child("Settings").child("SampleRate").text().set("7999");
                 for (pugi::xml_node stimulus : root.child("Stimuli").children("Stimulus")) {
                     std::string file = stimulus.child("FileName").text().get();
                     file = file.rfind("pair", 0) == 0 ? "pair_slow.wav" : file.substr(0, file.size() - 4) + "_slow.wav";
                     stimulus.child("FileName").text().set(file.c_str());
                 }
             });
         },
         "The sound engine refused to set up the sound driver at 7999 Hz, the sample rate of the loaded template: "
         "invalid value for 'samplerate': '7999'"},
        {"a level of 1e30 dB",
         [&] {
             return ChangedTemplate("loud", [](pugi::xml_node root) {
                 root.child("Parameters").child("Parameter").child("Level").text().set("[1e30 40;60 55;80 70]");
             });
         },
         "A presentation level above the maximum available level is requested on channel 1 (requested: 1e+30 dB"},
        {"a calibration of -1e308",
         [&] {
             platform::IniFile(tree.profile + common::kCalibrationIniName).WriteString("FFT", "Speaker Left", "-1e308");
             return templates + "demo.xml";
         },
         "(requested: 80.000000 dB, available: -1e+308 dB"},
    };
    auto recorder = std::make_shared<BoxRecorder>();
    platform::ScopedPrompter scope(recorder);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreProfile();
        const std::string file = c.prepare();
        TformQuandor& w = Open();
        const std::string folder = "refused" + std::to_string(++n);
        std::filesystem::create_directories(ResultFolder(folder));
        // Settings are read when the template is loaded and again at Run: either may refuse.
        const std::size_t first = recorder->boxes.size();
        w.ExecuteParameters(true, {"command=measure", "file=" + file, "resultpath=" + folder});
        if (w.GetState() == 1) {
            w.btnRunClick();
        }
        ExpectOneBox(*recorder, first, c.message);
        EXPECT_EQ(w.GetEpoches().EpochCounter.load(), 0);
        EXPECT_FALSE(std::filesystem::exists(ResultFolder(folder) + "epoches.pcm"));
        objects.reset();
    }
}

// Hostile templates are refused at loading with one box that names the element at fault.
TEST_F(LabMessagesTest, HostileTemplatesNameTheElementAtFault) {
    struct Case {
        const char* name;
        std::function<void(pugi::xml_node)> change;
        const char* message;
    };
    const Case cases[] = {
        {"SampleRate 1e12", [](pugi::xml_node root) { root.child("Settings").child("SampleRate").text().set("1e12"); },
         "'SampleRate' missing or invalid in 'Settings'"},
        {"FileName .",
         [](pugi::xml_node root) { root.child("Stimuli").child("Stimulus").child("FileName").text().set("."); },
         "FileName '.' in stimulus 'Tone 500 Hz', subnode 1 names a folder, not a sound file"},
    };
    auto recorder = std::make_shared<BoxRecorder>();
    platform::ScopedPrompter scope(recorder);
    TformQuandor& w = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ChangedTemplate("hostile", c.change);
        const std::size_t first = recorder->boxes.size();
        w.ExecuteParameters(true, {"command=measure", "file=" + file});
        ExpectOneBox(*recorder, first, c.message);
        EXPECT_EQ(w.GetState(), 0);
    }
}

// Savings and runs that fail on the disk or in the MAT export: one box with the element at fault or the
// system's reason, where the data was going, and (for a run) that the epochs up to there are kept.
TEST_F(LabMessagesTest, FailedWritesNameTheElementOrTheSystemsReason) {
    auto recorder = std::make_shared<BoxRecorder>();
    platform::ScopedPrompter scope(recorder);

    WriteTemplate(templates + "twice.xml", {});
    pugi::xml_document twice;
    ASSERT_TRUE(twice.load_file((templates + "twice.xml").c_str()));
    twice.child("Vorlix").child("Settings").append_child("SampleRate").text().set("48000");
    ASSERT_TRUE(twice.save_file((templates + "twice.xml").c_str()));
    TformQuandor& w = Open();
    std::filesystem::create_directories(ResultFolder("twice"));
    w.ExecuteParameters(true, {"command=measure", "file=" + templates + "twice.xml", "resultpath=twice"});
    ASSERT_EQ(w.GetState(), 1) << ::testing::PrintToString(recorder->boxes);
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << ::testing::PrintToString(recorder->boxes);
    std::size_t first = recorder->boxes.size();
    w.Action("btnSave")->trigger();
    ExpectOneBox(*recorder, first, "error calling mxCreateStructArray: element 'SampleRate' appears twice");

    // The document (some ten kB) fits below the limit, the MAT file with its epochs (over 2 MB) does not.
    LoadForRun(w, "fullmat");
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << ::testing::PrintToString(recorder->boxes);
    first = recorder->boxes.size();
    {
        platform::test::FileSizeLimit limit(1 << 20);
        w.Action("btnSave")->trigger();
    }
    ExpectOneBox(*recorder, first, "' to MAT file '" + ResultFolder("fullmat") + "result_0001.mat': File too large");

    LoadForRun(w, "fullrun");
    first = recorder->boxes.size();
    {
        platform::test::FileSizeLimit limit(5 * kEpochBytes + 100);
        w.btnRunClick();
    }
    ExpectOneBox(*recorder, first,
                 "Cannot write to file \"" + ResultFolder("fullrun") + "epoches.pcm\". File too large. The run was "
                 "stopped; the epochs recorded up to there are kept.");
}

// The caption names the new result folder as a folder name, without a trailing separator.
TEST_F(LabMessagesTest, TheCaptionNamesTheNewResultFolderWithoutSeparator) {
    TformQuandor& w = Open();
    ASSERT_TRUE(w.LoadTemplate(templates + "demo.xml")) << Failures();
    platform::ScriptedAnswer subPath;
    subPath.text = "x";
    prompter->Expect(platform::PromptKind::Input, "", subPath);
    std::string caption;
    w.RunEngineReady = [&] { caption = w.windowTitle().toStdString(); };
    w.btnRunClick();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(caption, "Vorlix - " + platform::AbsoluteFolder(tree.root.Path() + "Results/") + "x_0001");
}

}  // namespace
}  // namespace vorlix::app::test
