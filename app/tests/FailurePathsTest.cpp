// Failures through the program as composed (the application objects, the engine's Simulation driver): a
// refused trigger test, refused templates and results, epochs read back, and closing after failures.
#include "BoxRecorder.h"
#include "ComposedRunFixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/AnalysisWindows.h"
#include "app/TformBatch.h"
#include "dialogs/TformSettings.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// Every spike of a saved document as "<list> <channel> <time> <data>", in document order.
std::vector<std::string> SavedSpikes(const std::string& file) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file.c_str())) << file;
    std::vector<std::string> spikes;
    const pugi::xml_node result = doc.child("Vorlix").child("Result");
    for (const char* list : {"Spikes", "NonSelectedSpikes"}) {
        for (pugi::xml_node spike : result.child(list).children("Spike")) {
            spikes.push_back(std::string(list) + " " + spike.child("Channel").text().get() + " " +
                             spike.child("SpikeTime").text().get() + " " + spike.child("Data").text().get());
        }
    }
    return spikes;
}

int StoredSpikes(TformQuandor& w) {
    int count = 0;
    for (int c = 0; c < w.GetSpikes().GetChannelCount(); ++c) {
        count += w.GetSpikes().GetSpikeCount(c);
    }
    return count;
}


class FailurePathsTest : public ComposedRunTest {
protected:

    /// Runs the template of the fixture's folder and saves it as result_0001.xml, which is then loaded.
    std::string RunAndSave(TformQuandor& w, const std::string& folder) {
        LoadForRun(w, folder);
        w.btnRunClick();
        EXPECT_EQ(w.GetState(), 8) << Failures();
        EXPECT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        EXPECT_EQ(w.GetState(), 2);
        return ResultFolder(folder) + "result_0001.xml";
    }

    /// Writes the document with a change as a new file.
    static void WriteChanged(const std::string& source, const std::string& target,
                             const std::function<void(pugi::xml_node)>& change) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(source.c_str())) << source;
        change(doc.child("Vorlix"));
        ASSERT_TRUE(doc.save_file(target.c_str()));
    }

    /// The cleared main window: state 0, its caption, no marker, no document and nothing to save.
    static void ExpectNothingLoaded(TformQuandor& w) {
        EXPECT_EQ(w.GetState(), 0);
        EXPECT_EQ(w.windowTitle().toStdString(), "Vorlix");
        EXPECT_FALSE(w.IsModified());
        EXPECT_TRUE(w.Document().Root().empty());
        EXPECT_FALSE(w.Action("btnSave")->isEnabled());
        EXPECT_FALSE(w.Action("miSave")->isEnabled());
        EXPECT_TRUE(w.ClusterWindowList().empty());
    }

    /// Closes the main window as the user does; true when it closed.
    bool Close(TformQuandor& w) {
        const bool closed = w.close();
        QCoreApplication::processEvents();
        return closed && !w.isVisible();
    }

    /// Expects a changed result still loaded: state 2, the marker on, and closing asks to save it
    /// (answered Cancel, so the program stays open).
    void ExpectChangedResultLoaded(TformQuandor& w) {
        EXPECT_EQ(w.GetState(), 2);
        EXPECT_TRUE(w.IsModified());
        prompter->ExpectButton(PromptKind::Question, "The measurement was changed since last saving",
                               platform::IDCANCEL);
        EXPECT_FALSE(Close(w));
        EXPECT_TRUE(prompter->AllMet()) << Failures();
    }
};

// The trigger test from the settings dialog with a loaded result: refused, it changes nothing, and the
// next saving holds the same spikes.
TEST_F(FailurePathsTest, ARefusedTriggerTestKeepsTheLoadedResultsSpikes) {
    TformQuandor& w = Open();
    const std::string first = RunAndSave(w, "trigger");
    const std::vector<std::string> before = SavedSpikes(first);
    ASSERT_FALSE(before.empty());
    const int stored = StoredSpikes(w);
    ASSERT_EQ(stored, static_cast<int>(before.size()));

    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        dialogs::TformSettings* settings = objects->formSettings();
        if (settings == nullptr || !settings->isVisible()) {
            return;
        }
        poll.stop();
        clicked = true;
        prompter->Expect(PromptKind::Error, "Sanplerate cannot be changed if spikes are stored");
        ClickThroughApplication(*settings->sbtnTriggerTest);
        settings->btnCancel->click();
    });
    poll.start(5);
    w.miSettingsClick();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_EQ(StoredSpikes(w), stored);

    prompter->ExpectButton(PromptKind::Question, "A result file already exists", platform::IDNO);
    w.Action("btnSave")->trigger();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(SavedSpikes(ResultFolder("trigger") + "result_0002.xml"), before);
}

// Refused templates (command line) and results (Load button), each after a loaded result with its cluster
// window: one message, and nothing stays loaded, to be saved or to ask about on closing.
TEST_F(FailurePathsTest, RefusedTemplatesAndResultsLeaveNothingLoadedAfterOneMessage) {
    struct Case {
        const char* name;
        bool result;  // changes the saved result, else the template
        std::function<void(pugi::xml_node)> change;
        const char* message;
    };
    const Case cases[] = {
        {"template without EpocheLength", false,
         [](pugi::xml_node root) { root.child("Settings").remove_child("EpocheLength"); },
         "'EpocheLength' missing or invalid in 'Settings'"},
        {"template with a parameter twice", false,
         [](pugi::xml_node root) {
             pugi::xml_node frequency = root.child("Parameters").append_child("Parameter");
             frequency.append_child("Name").text().set("Frequency");
             frequency.append_child("Unit").text().set("Hz");
         },
         "Parameter doublette detected: Frequency"},
        {"result with bad spike data", true,
         [](pugi::xml_node root) {
             const pugi::xml_node result = root.child("Result");
             pugi::xml_node spike = result.child("Spikes").child("Spike");
             if (!spike) {
                 spike = result.child("NonSelectedSpikes").child("Spike");
             }
             spike.child("Data").text().set("!!!!");
         },
         "Invalid Base64 data"},
        {"result without EpocheLength", true,
         [](pugi::xml_node root) { root.child("Settings").remove_child("EpocheLength"); },
         "'EpocheLength' missing or invalid in 'Settings'"},
        {"result with an unknown cluster parameter", true,
         [](pugi::xml_node root) {
             root.child("Result").child("Clusters").child("Cluster").child("X").text().set("NoSuchID");
         },
         "SpikParameter with ID 'NoSuchID' not found"},
        {"result with a foreign entry among the epochs", true,
         [](pugi::xml_node root) { root.child("Result").child("Epoches").append_child("Foo"); },
         "RepetitionIndex unexpectedly not an int"},
    };
    TformQuandor& w = Open();
    const std::string good = RunAndSave(w, "hostile");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w.LoadResult(good)) << Failures();
        ASSERT_FALSE(w.ClusterWindowList().empty());
        const std::string file = (c.result ? ResultFolder("hostile") : templates) + "bad" + std::to_string(++n) + ".xml";
        WriteChanged(c.result ? good : templates + "demo.xml", file, c.change);
        if (c.result) {
            platform::ScriptedAnswer open;
            open.files = {file};
            prompter->Expect(PromptKind::OpenFile, "", open);
            prompter->Expect(PromptKind::Error, c.message);
            w.Action("btnLoadResult")->trigger();
        } else {
            prompter->Expect(PromptKind::Error, c.message);
            w.ExecuteParameters(true, {"command=measure", "file=" + file});
        }
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        ExpectNothingLoaded(w);
    }
    EXPECT_TRUE(Close(w));
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

// Run on a loaded result that stopped early, with settings the engine set-up refuses: one message, and the
// loaded result stays as it was (state, spikes, epochs); saving it keeps every spike.
TEST_F(FailurePathsTest, ARefusedSetUpOfAContinuedResultKeepsTheLoadedResult) {
    TformQuandor& w = Open();
    LoadForRun(w, "refused");
    RunStoppedAfter(w, 10);
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    ASSERT_TRUE(w.Action("btnRun")->isEnabled());
    const std::string first = ResultFolder("refused") + "result_0001.xml";
    const int spikes = StoredSpikes(w);
    ASSERT_GT(spikes, 0);

    w.GetIni().WriteString("Settings", "SampleRateDeviderDefault", "0");
    prompter->Expect(PromptKind::Error, "'SampleRateDeviderDefault' missing or invalid in 'Settings'");
    w.Action("btnRun")->trigger();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_TRUE(w.Action("btnRun")->isEnabled());
    EXPECT_TRUE(w.Action("btnRescanSpikes")->isEnabled());
    EXPECT_FALSE(w.IsModified());
    EXPECT_EQ(StoredSpikes(w), spikes);
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), common::CountXMLEpoches(w.Document(), true));

    prompter->ExpectButton(PromptKind::Question, "A result file already exists", platform::IDNO);
    w.Action("btnSave")->trigger();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    const std::vector<std::string> saved = SavedSpikes(ResultFolder("refused") + "result_0002.xml");
    EXPECT_TRUE(saved == SavedSpikes(first)) << saved.size() << " spikes saved of " << spikes;
}

// Batch mode replaces the loaded result: once the batch window is closed, nothing of it is left to save
// (a saving would write the result without its spikes) or to name in the caption.
TEST_F(FailurePathsTest, BatchModeLeavesNothingOfTheLoadedResultBehind) {
    TformQuandor& w = Open();
    RunAndSave(w, "batch");
    w.Action("btnBatch")->trigger();
    ASSERT_NE(w.BatchWindow, nullptr);
    EXPECT_FALSE(w.Action("btnSave")->isEnabled());
    w.BatchWindow->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.BatchWindow, nullptr);
    ExpectNothingLoaded(w);
    EXPECT_TRUE(Close(w));
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

// Reading the epochs of a saved result back is no change: the marker stays off and appending goes on.
TEST_F(FailurePathsTest, ReloadedEpochsAreNoChangeAndAppendingGoesOn) {
    TformQuandor& w = Open();
    RunAndSave(w, "reload");
    ASSERT_FALSE(w.ClusterWindowList().empty());
    ASSERT_FALSE(w.IsModified());
    w.Action("btnReloadEpoches")->trigger();
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), kPresentations) << Failures();
    EXPECT_FALSE(w.IsModified());

    const std::string appended = templates + "levels.xml";
    std::ofstream(appended) << "<Vorlix><Settings><Level>[90 85]</Level></Settings></Vorlix>";
    EXPECT_TRUE(w.AppendMeasurement(appended)) << Failures();
    EXPECT_TRUE(w.IsModified());
}

// Appending to a result whose epoch file is gone: the epochs cannot be read back, but the document holds
// the new presentations, so the result stays loaded and marked as changed, and closing asks to save it.
TEST_F(FailurePathsTest, AnAppendWithoutTheEpochFileKeepsTheAppendedResultLoaded) {
    TformQuandor& w = Open();
    RunAndSave(w, "noepochs");
    const std::string epochFile = ResultFolder("noepochs") + "epoches.pcm";
    std::filesystem::rename(epochFile, epochFile + ".away");
    const int planned = common::CountXMLEpoches(w.Document(), false);
    const std::string appended = templates + "levels.xml";
    std::ofstream(appended) << "<Vorlix><Settings><Level>[90 85]</Level></Settings></Vorlix>";
    prompter->Expect(PromptKind::Error, "Epoche file '" + epochFile + "' cannot be found");
    w.AppendMeasurement(appended);
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_GT(common::CountXMLEpoches(w.Document(), false), planned);
    ExpectChangedResultLoaded(w);
}

// Free search replaces a result with unsaved changes only after the question that batch mode asks:
// Cancel keeps the result with its appended presentations and its marker, and closing still asks; No
// lets free search start, and closing then asks nothing.
TEST_F(FailurePathsTest, FreeSearchAsksBeforeItReplacesAChangedResult) {
    const std::string appended = templates + "levels.xml";
    std::ofstream(appended) << "<Vorlix><Settings><Level>[90 85]</Level></Settings></Vorlix>";
    for (const int answer : {platform::IDCANCEL, platform::IDNO}) {
        SCOPED_TRACE(answer == platform::IDNO ? "No" : "Cancel");
        TformQuandor& w = Open();
        const std::string folder = answer == platform::IDNO ? "free_no" : "free_cancel";
        RunAndSave(w, folder);
        ASSERT_TRUE(w.AppendMeasurement(appended)) << Failures();
        ASSERT_TRUE(w.IsModified());
        const int planned = common::CountXMLEpoches(w.Document(), false);
        prompter->ExpectButton(PromptKind::Question, "The measurement was changed since last saving", answer);
        w.Action("btnFreeSearch")->trigger();
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        if (answer == platform::IDCANCEL) {
            EXPECT_EQ(common::CountXMLEpoches(w.Document(), false), planned);
            ExpectChangedResultLoaded(w);
        } else {
            EXPECT_EQ(w.GetState(), 4);
            objects->liveOutputWindows().formSearchFree->close();
            EXPECT_TRUE(Close(w));
        }
        objects.reset();
    }
}

// Free search after a template replaces the document; a change made during free search (with no result
// to save into) leaves nothing to save, and closing the program asks nothing and ends it.
TEST_F(FailurePathsTest, AChangeWithoutAResultDocumentNeverKeepsTheProgramOpen) {
    TformQuandor& w = Open();
    ASSERT_TRUE(w.LoadTemplate(templates + "demo.xml")) << Failures();
    w.btnFreeSearchClick();
    ASSERT_EQ(w.GetState(), 4) << Failures();
    windows::TformSetParameters& entry = *w.SetParametersDialog;
    windows::test::WhileModal([&entry] {
        entry.led1->setText("10");
        entry.led2->setText("20");
        entry.btnOk->click();
    });
    objects->analysisWindows().formPSTH->tbtnSelClick(false);
    objects->liveOutputWindows().formSearchFree->close();
    EXPECT_EQ(w.GetState(), 0);
    EXPECT_EQ(w.windowTitle().toStdString(), "Vorlix");
    EXPECT_FALSE(w.Action("btnSave")->isEnabled());
    EXPECT_TRUE(Close(w));
}

// A trigger offset that is no finite number of milliseconds below the epoch length is refused where the
// settings are read, naming the key; the program then closes.
TEST_F(FailurePathsTest, TheProgramClosesAfterRefusedSettings) {
    struct Case {
        const char* latency;
        const char* message;
    };
    const Case cases[] = {
        {"1e308", "'TriggerLatency' invalid in 'Settings'"},
        {"0.2 s", "'TriggerLatency' invalid in 'Settings'"},
        {"0.15", "'TriggerLatency' must be below 'EpocheLength'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        WriteSetting("Settings", "TriggerLatency", c.latency);
        TformQuandor& w = Open();
        prompter->Expect(PromptKind::Error, c.message);
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "demo.xml"});
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(w.GetState(), 0);
        EXPECT_FALSE(w.Action("btnRun")->isEnabled());
        EXPECT_TRUE(Close(w));
        objects.reset();
    }
}

// A saving that fails on closing is asked about once more; No or a second failure lets the program end
// with the result folder and its epoch file on disk.
TEST_F(FailurePathsTest, AFailingSaveAsksOnceMoreAndLetsTheProgramClose) {
    struct Case {
        const char* name;
        int second;  // the answer to the question after the failed saving
    };
    for (const Case c : {Case{"No", platform::IDNO}, Case{"a second failure", platform::IDYES}}) {
        SCOPED_TRACE(c.name);
        // A template with its SampleRate twice: the document is written, the MAT file refused.
        WriteTemplate(templates + "twice.xml", {});
        WriteChanged(templates + "twice.xml", templates + "twice.xml",
                     [](pugi::xml_node root) { root.child("Settings").append_child("SampleRate").text().set("48000"); });
        TformQuandor& w = Open();
        const std::string folder = std::string("twice_") + (c.second == platform::IDNO ? "no" : "yes");
        std::filesystem::create_directories(ResultFolder(folder));
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "twice.xml", "resultpath=" + folder});
        ASSERT_EQ(w.GetState(), 1) << Failures();
        w.btnRunClick();
        ASSERT_EQ(w.GetState(), 8) << Failures();
        prompter->Expect(PromptKind::Error, "error calling mxCreateStructArray");
        w.Action("btnSave")->trigger();
        ASSERT_TRUE(prompter->AllMet()) << Failures();
        ASSERT_TRUE(w.IsModified());

        prompter->ExpectButton(PromptKind::Question, "The measurement was changed since last saving", platform::IDYES);
        prompter->ExpectButton(PromptKind::Question, "A result file already exists", platform::IDNO);
        prompter->Expect(PromptKind::Error, "error calling mxCreateStructArray");
        prompter->ExpectButton(PromptKind::Question, "The measurement was changed since last saving", c.second);
        if (c.second == platform::IDYES) {
            prompter->ExpectButton(PromptKind::Question, "A result file already exists", platform::IDYES);
            prompter->Expect(PromptKind::Error, "error calling mxCreateStructArray");
        }
        EXPECT_TRUE(Close(w));
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        objects.reset();
        EXPECT_EQ(EpochFileSize(folder), kPresentations * kEpochBytes);
    }
}

// A sound file of non-finite samples fails wherever it is first refused; closing the program afterwards
// still ends it, and a result folder made for the run stays.
TEST_F(FailurePathsTest, TheProgramClosesAfterAStimulusThatCannotBeLoaded) {
    WriteFloatSoundFile(templates + "nan.wav", kRate, 1, std::vector<float>(4800, std::nanf("")));
    WriteChanged(templates + "demo.xml", templates + "nan.xml", [](pugi::xml_node root) {
        pugi::xml_node stimulus = root.child("Stimuli").child("Stimulus");
        stimulus.child("FileName").text().set("nan.wav");
        stimulus.next_sibling("Stimulus").child("RMS").text().set("[-700]");
    });
    auto tolerant = std::make_shared<BoxRecorder>();
    platform::ScopedPrompter scope(tolerant);
    TformQuandor& w = Open();
    std::filesystem::create_directories(ResultFolder("nan"));
    w.ExecuteParameters(true, {"command=measure", "file=" + templates + "nan.xml", "resultpath=nan"});
    if (w.GetState() == 1) {
        w.btnRunClick();
    }
    EXPECT_FALSE(tolerant->boxes.empty()) << w.GetState();
    EXPECT_TRUE(Close(w)) << w.GetState() << ::testing::PrintToString(tolerant->boxes);
    EXPECT_TRUE(tolerant->Failures().empty()) << ::testing::PrintToString(tolerant->Failures());
    objects.reset();
    EXPECT_TRUE(std::filesystem::exists(ResultFolder("nan")));
}

}  // namespace
}  // namespace vorlix::app::test
