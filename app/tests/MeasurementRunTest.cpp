// A whole measurement of the demo template through the real main window, engine and Simulation driver:
// load, run, pause and continue, stop, save, reload, and the refusals of a load.
#include "ComposedRunFixture.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "common/mat/tests/MatioDump.h"
#include "platform/core/Base64.h"
#include "platform/testsupport/FileSizeLimit.h"

namespace vorlix::app::test {
namespace {

// The values of a bracketed list text such as "[3 1 2]".
std::vector<int> IntList(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '[' || c == ']' || c == ';'; }, ' ');
    std::istringstream in(text);
    std::vector<int> values;
    for (int v = 0; in >> v;) {
        values.push_back(v);
    }
    return values;
}

bool IsPermutationOf1To(std::vector<int> values, int n) {
    std::sort(values.begin(), values.end());
    std::vector<int> expected(static_cast<std::size_t>(n));
    std::iota(expected.begin(), expected.end(), 1);
    return values == expected;
}

// The element and comment children of a node as "<name>=<text>" and "<!--text-->" lines, in order.
std::vector<std::string> ChildLines(const pugi::xml_node& node) {
    std::vector<std::string> lines;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            lines.push_back(std::string(child.name()) + "=" + child.text().get());
        } else if (child.type() == pugi::node_comment) {
            lines.push_back("<!--" + std::string(child.value()) + "-->");
        }
    }
    return lines;
}

// The element children of a node as "<name>=<text>" lines, in order.
std::vector<std::string> ElementLines(const pugi::xml_node& node) {
    std::vector<std::string> lines = ChildLines(node);
    std::erase_if(lines, [](const std::string& line) { return line.rfind("<!--", 0) == 0; });
    return lines;
}

// The main road: a run whose spikes are the Simulation's, saved as document and MAT file (read back by
// matio and scipy, and written alike by the converter), reloaded, and its epochs read again.
TEST_F(MeasurementRunTest, RunSaveAndReloadTheDemo) {
    TformQuandor& w = Start();
    LoadForRun(w, "run1");
    CollectGroundTruth(w);
    std::vector<int> states;
    w.EpocheDrained = [&](int) {
        if (states.empty() || states.back() != w.GetState()) {
            states.push_back(w.GetState());
        }
    };
    w.btnRunClick();
    EXPECT_EQ(states, std::vector<int>{6});
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(EpochFileSize("run1"), kPresentations * kEpochBytes);
    EXPECT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
    EXPECT_TRUE(w.IsModified());

    // Detected spikes are the true ones; both repetitions of a stimulus give the same times.
    const int spikeCount = ExpectSpikesMatchGroundTruth(w, kPresentations);
    EXPECT_GT(spikeCount, 100);
    const auto detected = DetectedSpikePositions(w, kPresentations);
    const std::vector<int>& sequence = w.StimSequence();
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPresentations));
    for (int first = 0; first < kPresentations / 2; ++first) {
        const auto second = std::find(sequence.begin() + kPresentations / 2, sequence.end(), sequence[first]);
        ASSERT_NE(second, sequence.end());
        for (int c = 0; c < kElectrodes; ++c) {
            const std::vector<int>& a = detected[static_cast<std::size_t>(first)][static_cast<std::size_t>(c)];
            const std::vector<int>& b = detected[static_cast<std::size_t>(second - sequence.begin())][static_cast<std::size_t>(c)];
            ASSERT_EQ(a.size(), b.size()) << "stimulus " << sequence[first] << " channel " << c;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_LE(std::abs(a[i] - b[i]), 1) << "stimulus " << sequence[first] << " channel " << c;
            }
        }
    }

    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    const std::string saved = ResultFolder("run1") + "result_0001.xml";
    const std::string mat = ResultFolder("run1") + "result_0001.mat";
    ASSERT_TRUE(std::filesystem::exists(saved));
    ASSERT_TRUE(std::filesystem::exists(mat));
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_FALSE(w.IsModified());
    EXPECT_FALSE(w.Action("btnRun")->isEnabled());

    pugi::xml_document doc;
    // Line ends kept as written, so that the waveforms' CR LF can be checked.
    ASSERT_TRUE(doc.load_file(saved.c_str(), (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_comments));
    pugi::xml_document source;
    ASSERT_TRUE(source.load_file((templates + "demo.xml").c_str(), pugi::parse_default | pugi::parse_comments));
    const pugi::xml_node root = doc.child("Vorlix");
    const pugi::xml_node settings = root.child("Settings");
    EXPECT_STREQ(settings.child("EpocheLengthSamples").text().get(), "7200");
    EXPECT_STREQ(settings.child("SpikeLengthSamples").text().get(), "120");
    EXPECT_STREQ(settings.child("SpikeLength").text().get(), "2.5");
    EXPECT_STREQ(settings.child("PreThreshold").text().get(), "0.5");
    // Every child and comment of the template comes out unchanged, only the sample counts are added.
    std::vector<std::string> kept = ChildLines(settings);
    std::erase_if(kept, [](const std::string& line) { return line.find("LengthSamples=") != std::string::npos; });
    EXPECT_EQ(kept, ChildLines(source.child("Vorlix").child("Settings")));
    EXPECT_EQ(ChildLines(doc), ChildLines(source));

    // AllStimuli holds the saved stimuli once per level row, the row's levels added, and every Epoche
    // copies the entry it presents.
    std::vector<std::vector<std::string>> expectedEntries;
    for (const char* levels : {"40 40", "60 55", "80 70"}) {
        for (pugi::xml_node stimulus : root.child("Stimuli").children("Stimulus")) {
            std::vector<std::string> entry = ElementLines(stimulus);
            const std::string row = levels;
            entry.push_back("Level_1=" + row.substr(0, 2));
            entry.push_back("Level_2=" + row.substr(3));
            expectedEntries.push_back(entry);
        }
    }
    std::vector<std::vector<std::string>> savedEntries;
    for (pugi::xml_node entry : root.child("AllStimuli").children()) savedEntries.push_back(ElementLines(entry));
    EXPECT_EQ(savedEntries, expectedEntries);
    for (pugi::xml_node epoche : root.child("Result").child("Epoches").children("Epoche")) {
        const std::size_t s = static_cast<std::size_t>(epoche.child("StimIndex").text().as_int() - 1);
        ASSERT_LT(s, expectedEntries.size());
        std::vector<std::string> copied = ElementLines(epoche);
        copied.resize(expectedEntries[s].size());
        EXPECT_EQ(copied, expectedEntries[s]);
    }

    int entries = 0;
    for (pugi::xml_node epoche : root.child("Result").child("Epoches").children("Epoche")) {
        EXPECT_STREQ(epoche.child("Done").text().get(), "1");
        EXPECT_STREQ(epoche.child("Thresholds").text().get(), "[0.3 0.25]");
        EXPECT_EQ(epoche.child("RepetitionIndex").text().as_int(), entries < 12 ? 1 : 2);
        ++entries;
    }
    EXPECT_EQ(entries, kPresentations);
    const std::vector<int> stored = IntList(root.child("Result").child("StimulusSequence").text().get());
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kPresentations));
    EXPECT_TRUE(IsPermutationOf1To({stored.begin(), stored.begin() + 12}, 12));
    EXPECT_TRUE(IsPermutationOf1To({stored.begin() + 12, stored.end()}, 12));
    for (int k = 0; k < kPresentations; ++k) {
        EXPECT_EQ(stored[static_cast<std::size_t>(k)], sequence[static_cast<std::size_t>(k)] + 1);
    }

    // No cluster window numbers the spikes: all are unselected, each waveform in 17 lines of Base64.
    EXPECT_FALSE(root.child("Result").child("Spikes").first_child());
    int savedSpikes = 0;
    for (pugi::xml_node spike : root.child("Result").child("NonSelectedSpikes").children("Spike")) {
        const std::string data = spike.child("Data").text().get();
        std::vector<std::string> lines;
        for (std::size_t start = 0; start <= data.size();) {
            const std::size_t end = std::min(data.find("\r\n", start), data.size());
            lines.push_back(data.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(lines.size(), 17u);
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.size() <= 76; }));
        EXPECT_EQ(platform::Base64Decode(data).size(), 960u);
        ++savedSpikes;
    }
    EXPECT_EQ(savedSpikes, spikeCount);

    // The MAT file: matio and scipy read the same variables, and the converter writes the same content.
    const std::vector<std::string> dump = common::testing::MatioDump(mat);
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.front(), "variables Settings Parameters StimulusSequence Stimuli NonSelectedSpikes Epoches");
    std::vector<double> sequenceValues(stored.begin(), stored.end());
    const std::vector<std::string> expectedLines = {
        common::testing::DumpLine("Settings[0].Thresholds", 1, {0.3, 0.25}, 2),
        common::testing::DumpLine("Settings[0].EpocheLengthSamples", 1, {7200}, 1),
        common::testing::DumpLine("Parameters[0].Level", 3, {40, 60, 80, 40, 55, 70}, 2),
        common::testing::DumpLine("StimulusSequence", 1, sequenceValues, sequenceValues.size()),
        "Stimuli struct 1x12",
        "NonSelectedSpikes struct 1x" + std::to_string(spikeCount),
        "Epoches struct 1x24",
    };
    for (const std::string& line : expectedLines) {
        EXPECT_TRUE(std::any_of(dump.begin(), dump.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
            << "missing: " << line;
    }
    EXPECT_EQ(std::count_if(dump.begin(), dump.end(),
                            [](const std::string& l) { return l.find(".Data double 1x120 ") != std::string::npos; }),
              spikeCount);
    if (common::testing::HasScipy()) {
        EXPECT_EQ(common::testing::ScipyDump(mat), dump);
    }
    const std::string converted = ResultFolder("run1") + "converted.mat";
    const auto [output, status] =
        common::testing::RunCommand("'" VORLIX_CONVERTER_FILE "' '" + saved + "' '" + converted + "' 2>&1");
    EXPECT_EQ(output, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(common::testing::MatioDump(converted), dump);

    // The saved result loads as a result that is complete, and its epochs read back from the file.
    ASSERT_TRUE(w.LoadResult(saved)) << Failures();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_FALSE(w.Action("btnRun")->isEnabled());
    w.btnReloadEpochesClick();
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), kPresentations);
}

// A result saved after a stop continues after loading: the counter starts at the saved Done count with
// an empty spike store, the run records the rest (the Simulation plays the sequence from there on), and
// the next saving asks (No: a new index).
TEST_F(ComposedRunTest, StoppedRunSavedLoadedAndContinued) {
    TformQuandor& w = Open();
    LoadForRun(w, "continue");
    Control("command=logclear");
    RunStoppedAfter(w, 10);
    const std::vector<std::string> stopped = QueuedPresentations();
    const int done = common::CountXMLEpoches(w.Document(), true);
    ASSERT_GE(done, 10);
    ASSERT_LT(done, kPresentations);
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    ASSERT_EQ(w.GetState(), 2);
    ASSERT_TRUE(w.LoadResult(ResultFolder("continue") + "result_0001.xml")) << Failures();
    ASSERT_EQ(w.GetState(), 2);
    EXPECT_TRUE(w.Action("btnRun")->isEnabled());
    EXPECT_GT(w.GetSpikes().GetSpikeCount(0) + w.GetSpikes().GetSpikeCount(1), 0);

    int firstIndex = -1;
    int counterAtFirstDrain = -1;
    int otherSpikesAtFirstDrain = -1;
    w.EpocheDrained = [&](int index) {
        if (firstIndex < 0) {
            firstIndex = index;
            counterAtFirstDrain = w.StimulusCounter();
            // The loaded result's spikes are gone: only the drained epoch's are in the store.
            otherSpikesAtFirstDrain = 0;
            for (int c = 0; c < kElectrodes; ++c) {
                for (int i = 0; i < w.GetSpikes().GetSpikeCount(c); ++i) {
                    otherSpikesAtFirstDrain += w.GetSpikes().GetEpocheIndex(c, i) != index ? 1 : 0;
                }
            }
        }
    };
    Control("command=logclear");
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(firstIndex, 0);  // the reloaded epochs are drained first
    EXPECT_GE(counterAtFirstDrain, done);
    EXPECT_EQ(otherSpikesAtFirstDrain, 0);
    EXPECT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
    EXPECT_EQ(EpochFileSize("continue"), kPresentations * kEpochBytes);
    ExpectContinuedPresentations(w.StimSequence(), stopped, done, QueuedPresentations());

    prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDNO);
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    EXPECT_TRUE(std::filesystem::exists(ResultFolder("continue") + "result_0002.xml"));
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_FALSE(w.Action("btnRun")->isEnabled());
}

// A stopped run reviewed (its epochs read back from the file, with or without detecting their spikes again)
// and then continued: every epoch's spikes are stored once, in the store and in the saved result.
TEST_F(ComposedRunTest, AReviewedStoppedRunContinuesWithEachSpikeStoredOnce) {
    struct Case {
        const char* review;
        std::function<void(TformQuandor&)> click;
    };
    const Case cases[] = {
        {"reload epoches", [](TformQuandor& w) { w.btnReloadEpochesClick(); }},
        {"rescan spikes",
         [this](TformQuandor& w) {
             prompter->ExpectButton(platform::PromptKind::Question, "rescan all spikes", platform::IDYES);
             w.btnRescanSpikesClick();
         }},
    };
    TformQuandor& w = Open();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.review);
        const std::string folder = "review" + std::to_string(++run);
        LoadForRun(w, folder);
        CollectGroundTruth(w);
        RunStoppedAfter(w, 5);
        ASSERT_EQ(w.GetState(), 8) << Failures();
        c.click(w);
        w.btnRunClick();
        w.RunWaitEnded = nullptr;
        ASSERT_EQ(w.GetState(), 8) << Failures();
        ASSERT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
        const int spikes = ExpectSpikesMatchGroundTruth(w, kPresentations);
        ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        ASSERT_TRUE(w.LoadResult(ResultFolder(folder) + "result_0001.xml")) << Failures();
        EXPECT_EQ(w.GetSpikes().GetSpikeCount(0) + w.GetSpikes().GetSpikeCount(1), spikes);
    }
}

// A saved result whose epoch file ends in an incomplete epoch (a copy cut short) is continued behind its
// whole epochs: the tail is cut off with a message, and every continued epoch reads back at its own place.
TEST_F(ComposedRunTest, AnEpochFileWithAnIncompleteTailIsContinuedBehindItsWholeEpochs) {
    const std::uintmax_t tails[] = {3, kEpochBytes - 4};
    TformQuandor& w = Open();
    int run = 0;
    for (const std::uintmax_t tail : tails) {
        SCOPED_TRACE(std::to_string(tail) + " bytes");
        const std::string folder = "tail" + std::to_string(++run);
        if (run > 1) {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        LoadForRun(w, folder);
        RunStoppedAfter(w, 10);
        const int done = common::CountXMLEpoches(w.Document(), true);
        ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        const std::string file = ResultFolder(folder) + "epoches.pcm";
        {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            const std::vector<char> bytes(tail, '\x7f');
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(w.LoadResult(ResultFolder(folder) + "result_0001.xml")) << Failures();
        prompter->Expect(platform::PromptKind::Message,
                         "The epoch file ended in " + std::to_string(tail) + " bytes of an incomplete epoch");
        w.btnRunClick();
        ASSERT_EQ(w.GetState(), 8) << Failures();
        ASSERT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
        EXPECT_EQ(EpochFileSize(folder), kPresentations * kEpochBytes);
        std::vector<float> samples(kPresentations * kEpochBytes / sizeof(float));
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float))));
        const auto continued = samples.begin() + static_cast<std::ptrdiff_t>(done * kEpochBytes / sizeof(float));
        EXPECT_TRUE(std::all_of(continued, samples.end(), [](float x) { return std::isfinite(x) && std::fabs(x) < 10; }));
    }
}

// A result whose folder's epoch file went on after it was saved (a continued run saved under a new index, or
// one the user discarded) reads back its own epochs. Run refuses it while a newer saved result relies on the
// epochs past them, and otherwise cuts the discarded epochs off and continues behind its own.
TEST_F(ComposedRunTest, AnOlderResultWhoseEpochFileWentOnReadsBackItsOwnEpochs) {
    struct Case {
        const char* name;
        bool saveContinued;  // the continued run is saved under a new index, else discarded
    };
    const Case cases[] = {{"continued run saved under a new index", true}, {"continued run discarded", false}};
    TformQuandor& w = Open();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "older" + std::to_string(++run);
        if (run > 1) {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        LoadForRun(w, folder);
        RunStoppedAfter(w, 5);
        const int done = common::CountXMLEpoches(w.Document(), true);
        ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        // The saved result continues; its reloaded epochs are drained first.
        RunStoppedAfter(w, done + 3);
        ASSERT_EQ(w.GetState(), 8) << Failures();
        const int continued = common::CountXMLEpoches(w.Document(), true);
        ASSERT_GT(continued, done);
        ASSERT_LT(continued, kPresentations);
        if (c.saveContinued) {
            prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDNO);
            ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        } else {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        ASSERT_TRUE(w.LoadResult(ResultFolder(folder) + "result_0001.xml")) << Failures();
        ASSERT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(continued) * kEpochBytes);

        w.Action("btnReloadEpoches")->trigger();
        ASSERT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(w.GetEpoches().GetEpocheCount(), done);
        ASSERT_NE(w.GetEpoches().GetEpoche(-1), nullptr);
        EXPECT_EQ(w.GetEpoches().GetEpoche(-1)->EpocheIndex, done - 1);

        if (c.saveContinued) {
            prompter->Expect(platform::PromptKind::Error,
                             "This result marks " + std::to_string(done) +
                                 " epochs done, but the result 'result_0002.xml' of its folder relies on the epochs "
                                 "recorded after them");
            w.Action("btnRun")->trigger();
            EXPECT_EQ(w.GetState(), 2);
            EXPECT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(continued) * kEpochBytes);
            ASSERT_TRUE(w.LoadResult(ResultFolder(folder) + "result_0002.xml")) << Failures();
        } else {
            prompter->Expect(platform::PromptKind::Message, "The epoch file held " + std::to_string(continued - done) +
                                                                " epochs past the " + std::to_string(done) +
                                                                " of this result");
        }
        w.Action("btnRun")->trigger();
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(w.GetState(), 8);
        EXPECT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
        EXPECT_EQ(EpochFileSize(folder), kPresentations * kEpochBytes);
    }
}

// A continued run marks only its own epochs done: the entries of the epochs recorded before keep the
// thresholds stored with them, here those of a threshold changed during the first run.
TEST_F(ComposedRunTest, AContinuedRunKeepsTheStoredThresholdsOfTheEpochsRecordedBefore) {
    const auto thresholdTexts = [](common::MeasurementDocument& doc, int count) {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) {
            texts.emplace_back(doc.EpocheNodes()[static_cast<std::size_t>(i)].child("Thresholds").text().get());
        }
        return texts;
    };
    TformQuandor& w = Open();
    LoadForRun(w, "thresholds");
    int drained = 0;
    w.EpocheDrained = [&](int) {
        if (++drained == 3) {
            w.SetThreshold(0, w.GetThreshold(0) + 0.05, true);
        } else if (drained == 6) {
            w.btnStopClick();
        }
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    const int done = common::CountXMLEpoches(w.Document(), true);
    const std::vector<std::string> stored = thresholdTexts(w.Document(), done);
    ASSERT_GE(done, 6);
    ASSERT_NE(stored.front(), stored.back());

    ASSERT_TRUE(w.LoadResult(ResultFolder("thresholds") + "result_0001.xml")) << Failures();
    w.Action("btnRun")->trigger();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
    EXPECT_EQ(thresholdTexts(w.Document(), done), stored);
}

// One row per stop position and whether the run was paused there: the epochs in the file are exactly
// the Done entries, and the state is that of a paused (7) or stopped (8) run; continuing records the rest.
// At the click a cut epoch waits to be drained and, on a disk that takes nothing until the program waits
// for it, further ones are still on their way to the file: the end of the run must write, count and drain
// them before it marks them done and sets the counter the continued run starts from. After every step the
// file holds exactly the Done epochs and the counter equals them.
TEST_F(ComposedRunTest, PauseStopAndContinueKeepDoneEqualToTheEpochFile) {
    struct Case {
        int stopAfter;  // drained epochs before the click
        bool pause;     // Pause, else Stop
    };
    const Case cases[] = {{1, false}, {10, false}, {23, false}, {24, false},
                          {1, true},  {10, true},  {23, true},  {24, true}};
    TformQuandor& w = Open();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stopAfter) + (c.pause ? " pause" : " stop"));
        const std::string folder = "table" + std::to_string(++run);
        if (run > 1) {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        auto expectFileEqualsDone = [&](const char* step) {
            SCOPED_TRACE(step);
            const int done = common::CountXMLEpoches(w.Document(), true);
            EXPECT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(done) * kEpochBytes);
            EXPECT_EQ(w.StimulusCounter(), done);  // where a continued run begins
            return done;
        };
        LoadForRun(w, folder);
        Control("command=logclear");
        int drained = 0;
        bool onItsWay = false;
        w.EpocheDrained = [&](int index) {
            if (++drained == c.stopAfter) {
                // The click comes while a cut epoch waits to be drained: stopping must still drain it.
                AwaitUndrainedEpoch(w, index + 1);
                onItsWay = AwaitEpochOnItsWay(w);
                if (c.pause) {
                    w.btnPauseClick();
                } else {
                    w.btnStopClick();
                }
            }
        };
        w.btnRunClick();
        w.EpocheDrained = nullptr;
        if (c.stopAfter < 20) {
            EXPECT_TRUE(onItsWay);
        }
        const int done = expectFileEqualsDone("the click");
        EXPECT_GE(done, c.stopAfter);
        if (c.stopAfter == kPresentations) {
            // The output may have ended before the click: paused with nothing left, or ended.
            if (w.GetState() == 7) {
                w.btnPauseClick();  // continuing reads nothing past the sequence
            }
            EXPECT_EQ(done, kPresentations);
        } else {
            EXPECT_EQ(w.GetState(), c.pause ? 7 : 8);
            if (c.pause) {
                w.btnStopClick();
            }
        }
        EXPECT_EQ(w.GetState(), 8);
        EXPECT_EQ(expectFileEqualsDone("stopped"), done);
        w.GetEpoches().GetWriter().Hold(false);
        const std::vector<std::string> stopped = QueuedPresentations();
        // Run continues the rest in the same files.
        Control("command=logclear");
        w.btnRunClick();
        EXPECT_EQ(w.GetState(), 8);
        EXPECT_EQ(expectFileEqualsDone("continued"), kPresentations);
        ExpectContinuedPresentations(w.StimSequence(), stopped, done, QueuedPresentations());
        EXPECT_FALSE(w.Action("btnRun")->isEnabled());
    }
}

// Pause, then Pause again: the run continues in a new engine set-up, and every epoch holds the spikes of
// its own presentation, none doubled or missing.
TEST_F(MeasurementRunTest, PauseTwiceContinuesTheRunInsideTheClick) {
    TformQuandor& w = Start();
    LoadForRun(w, "pause");
    CollectGroundTruth(w);
    int drained = 0;
    std::vector<int> statesAtClick;
    w.EpocheDrained = [&](int) {
        if (++drained == 5) {
            w.btnPauseClick();
            statesAtClick.push_back(w.GetState());
        }
    };
    w.btnRunClick();
    EXPECT_EQ(w.GetState(), 7);
    w.EpocheDrained = nullptr;
    w.btnPauseClick();
    EXPECT_EQ(w.GetState(), 8);
    EXPECT_EQ(statesAtClick, std::vector<int>{7});
    EXPECT_EQ(common::CountXMLEpoches(w.Document(), true), kPresentations);
    EXPECT_EQ(EpochFileSize("pause"), kPresentations * kEpochBytes);
    const std::vector<pugi::xml_node>& entries = w.Document().EpocheNodes();
    for (int k = 0; k < kPresentations; ++k) {
        EXPECT_EQ(entries[static_cast<std::size_t>(k)].child("StimIndex").text().as_int(),
                  w.StimSequence()[static_cast<std::size_t>(k)] + 1);
    }
    ASSERT_EQ(truth.size(), 2u);
    EXPECT_GE(truth[0].endEpoch, 5);
    EXPECT_GT(ExpectSpikesMatchGroundTruth(w, kPresentations), 100);
}

// (c) Faults on the engine threads stop the run with their message in state 8, and every epoch in the
// file is Done.
TEST_F(MeasurementRunTest, EngineThreadFaultsStopTheRunWithEveryRecordedEpochDone) {
    struct Case {
        const char* fault;
        const char* message;  // "" for a run that passes
    };
    const Case cases[] = {
        {"trigjitter=5", ""},
        // The distances alternate 12006 and 11994: the engine may have played the next before the GUI
        // thread shows the error.
        {"trigjitter=6", "A trigger error occurred (jitter: expected/measured distance: 12000/1"},
        {"trigmissfirst=1",
         "The first trigger could not be found (error 2) . The measurement was stopped! Please check your hardware!"},
        {"trigmisshalf=1",
         "The first trigger could not be found (error 1) . The measurement was stopped! Please check your hardware!"},
        {"xrun=300", ""},
        {"xrun=300,600", "A buffer underrun error occurred. The measurement was stopped! Check your hardware! (xruns "
                         "of the audio server: 2, blocks late from the engine: 0)"},
    };
    TformQuandor& w = Start();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        if (run > 0) {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        const std::string folder = "fault" + std::to_string(++run);
        LoadForRun(w, folder);
        ASSERT_TRUE(Control("command=fault;clear=1"));
        ASSERT_TRUE(Control(std::string("command=fault;") + c.fault));
        if (*c.message != 0) {
            prompter->Expect(platform::PromptKind::Error, c.message);
        }
        w.btnRunClick();
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(w.GetState(), 8);
        const int done = common::CountXMLEpoches(w.Document(), true);
        EXPECT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(done) * kEpochBytes);
        if (*c.message == 0) {
            EXPECT_EQ(done, kPresentations);
        } else {
            EXPECT_LT(done, kPresentations);
        }
    }
    Control("command=fault;clear=1");
}

// A run in a folder made from the sub-path query; loading another template without saving offers to
// delete that folder, and Yes removes it with its raw data.
TEST_F(MeasurementRunTest, UnsavedRunInANewResultFolderIsDeletedOnRequest) {
    TformQuandor& w = Start();
    ASSERT_TRUE(w.LoadTemplate(templates + "demo.xml")) << Failures();
    platform::ScriptedAnswer answer;
    answer.text = "animal/cell";
    prompter->Expect(platform::PromptKind::Input, "Please enter a subdirectory for the results", answer);
    w.btnRunClick();
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(ReadSetting("Settings", "LastSubPath"), "animal/cell");
    const std::string folder = tree.root.Path() + "Results/animal/cell_0001/";
    EXPECT_EQ(w.ResultPath, folder);
    EXPECT_EQ(std::filesystem::file_size(folder + "epoches.pcm"), kPresentations * kEpochBytes);

    prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                           platform::IDNO);
    prompter->ExpectButton(platform::PromptKind::Question, "Delete directory and raw data of unsaved measurement?",
                           platform::IDYES);
    ASSERT_TRUE(w.LoadTemplate(templates + "demo.xml")) << Failures();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(tree.root.Path() + "Results/animal/"));
}

// Appending a stimulus and a level row to a saved result: new entries and presentations, then a Run
// records only those.
TEST_F(ComposedRunTest, AppendedStimuliAndLevelsAreRecordedByTheNextRun) {
    WriteTone(templates + "tone_3000.wav", {3000});
    const std::string appended = templates + "append.xml";
    {
        std::ofstream out(appended);
        out << "<Vorlix><Settings><Level>[90 85]</Level></Settings><Stimuli><Stimulus><Name>Tone 3 kHz</Name>"
               "<FileName>tone_3000.wav</FileName><RMS>[-9.03089986991944]</RMS><Frequency>3000</Frequency>"
               "<Kind>tone</Kind></Stimulus></Stimuli></Vorlix>";
    }
    const std::string empty = templates + "empty.xml";
    {
        std::ofstream out(empty);
        out << "<Vorlix><Settings/></Vorlix>";
    }
    TformQuandor& w = Open();
    LoadForRun(w, "append");
    Control("command=logclear");
    w.btnRunClick();
    const std::vector<std::string> firstRun = QueuedPresentations();
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    ASSERT_EQ(w.GetState(), 2);

    prompter->Expect(platform::PromptKind::Error, "No new levels or stimuli found to be appended.");
    EXPECT_FALSE(w.AppendMeasurement(empty));
    ASSERT_TRUE(w.LoadResult(ResultFolder("append") + "result_0001.xml"));
    ASSERT_TRUE(w.AppendMeasurement(appended)) << Failures();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_TRUE(w.IsModified());
    const pugi::xml_node root = w.Document().Root();
    EXPECT_EQ(std::distance(root.child("AllStimuli").children().begin(), root.child("AllStimuli").children().end()), 20);
    for (pugi::xml_node parameter : root.child("Parameters").children("Parameter")) {
        if (std::string(parameter.child("Name").text().get()) == "Level") {
            EXPECT_STREQ(parameter.child("Level").text().get(), "[40 40;60 55;80 70;90 85]");
        }
    }
    const std::vector<pugi::xml_node>& entries = w.Document().EpocheNodes();
    ASSERT_EQ(entries.size(), 40u);
    // The stimulus pass adds 3 entries (the new stimulus at the old levels), the level pass 5 (the new
    // level for every stimulus), each twice.
    const int passes[] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    const int repetitions[] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(entries[static_cast<std::size_t>(24 + k)].child("RepetitionIndex").text().as_int(), repetitions[k]);
    }
    ASSERT_EQ(w.StimSequence().size(), 40u);
    // Each repetition of the appended presentations holds every new entry (12 .. 19) once, no old one.
    std::map<int, std::vector<int>> byRepetition;
    for (std::size_t k = 24; k < 40; ++k) {
        byRepetition[entries[k].child("RepetitionIndex").text().as_int()].push_back(w.StimSequence()[k]);
    }
    for (auto& [repetition, stimuli] : byRepetition) {
        std::sort(stimuli.begin(), stimuli.end());
        EXPECT_EQ(stimuli, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19})) << "repetition " << repetition;
    }

    prompter->Expect(platform::PromptKind::Error, "Please save current measurement before appending data!");
    EXPECT_FALSE(w.AppendMeasurement(appended));

    Control("command=logclear");
    w.btnRunClick();
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(common::CountXMLEpoches(w.Document(), true), 40);
    EXPECT_EQ(EpochFileSize("append"), 40 * kEpochBytes);

    // The Simulation played the whole sequence; each pass and repetition of the appended run played every
    // new entry once: buffers no old entry had, none twice, the same in both repetitions.
    const std::vector<std::string> appendedRun = QueuedPresentations();
    std::vector<std::string> queued = firstRun;
    queued.insert(queued.end(), appendedRun.begin(), appendedRun.end());
    ExpectPresentationsOfRows(w.StimSequence(), queued);
    ASSERT_EQ(appendedRun.size(), 16u);
    const std::set<std::string> old(firstRun.begin(), firstRun.end());
    // Played entries by pass, then repetition.
    std::map<int, std::map<int, std::set<std::string>>> played;
    for (std::size_t k = 0; k < appendedRun.size(); ++k) {
        EXPECT_EQ(old.count(appendedRun[k]), 0u) << "appended presentation " << k << " plays an old entry";
        const bool once = played[passes[k]][repetitions[k]].insert(appendedRun[k]).second;
        EXPECT_TRUE(once) << "appended presentation " << k << " plays an entry of its pass and repetition again";
    }
    const std::size_t newEntries[] = {0, 3, 5};
    for (int pass : {1, 2}) {
        EXPECT_EQ(played[pass][1].size(), newEntries[pass]) << "pass " << pass;
        EXPECT_EQ(played[pass][1], played[pass][2]) << "pass " << pass;
    }
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// (d) File safety: a failed overwrite keeps the old document and the marker, a failed MAT export keeps
// the written document and the marker, a failed epoch-file write stops the run with every written epoch Done.
TEST_F(MeasurementRunTest, FailedWritesKeepWhatWasSavedAndTheMarker) {
    TformQuandor& w = Start();
    LoadForRun(w, "safety");
    w.btnRunClick();
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    const std::string saved = ResultFolder("safety") + "result_0001.xml";
    const std::string before = FileText(saved);

    w.SetModified(true, false);
    ASSERT_TRUE(w.IsModified());
    prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDYES);
    prompter->Expect(platform::PromptKind::Error, "Cannot write '" + saved + "'");
    {
        platform::test::FileSizeLimit limit(1000);
        w.Action("btnSave")->trigger();
    }
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(FileText(saved), before);
    EXPECT_TRUE(w.IsModified());

    // A field name MATLAB cannot hold fails the MAT export after the document was written.
    w.Document().Root().child("Settings").append_child("a-b").text().set("not a MATLAB name");
    prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDYES);
    prompter->Expect(platform::PromptKind::Error, "error calling mxCreateStructArray");
    w.Action("btnSave")->trigger();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_NE(FileText(saved).find("not a MATLAB name"), std::string::npos);
    EXPECT_TRUE(w.IsModified());

    prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                           platform::IDNO);
    LoadForRun(w, "full");
    prompter->Expect(platform::PromptKind::Error, "Cannot write to file \"" + ResultFolder("full") +
                                                      "epoches.pcm\". File too large. The run was stopped; the "
                                                      "epochs recorded up to there are kept.");
    {
        platform::test::FileSizeLimit limit(5 * kEpochBytes + 100);
        w.btnRunClick();
    }
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(w.GetState(), 8);
    const int done = common::CountXMLEpoches(w.Document(), true);
    EXPECT_EQ(done, static_cast<int>(EpochFileSize("full") / kEpochBytes));
    EXPECT_GE(done, 5);
}

// (a) Refusals at load: the error box names the absolute file and the message; nothing stays loaded.
TEST_F(MeasurementRunTest, RefusedTemplatesReachTheErrorBoxWithTheirFile) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> changes;
        const char* message;
    };
    const Case cases[] = {
        {{{"SampleRate", ""}}, "'SampleRate' missing or invalid in 'Settings'"},
        {{{"SampleRate", "0"}}, "'SampleRate' missing or invalid in 'Settings'"},
        {{{"PreStimulus", "0.2"}, {"EpocheLength", "0.15"}}, "'PreStimulus' must not exceed 'EpocheLength'"},
        {{{"Thresholds", "[0.3;0.25]"}}, "invalid number of Thresholds found in settings"},
        {{{"OutputChannels", "[1 1]"}}, "'OutputChannels' contains doublette integer value"},
        {{{"OutputChannels", "[]"}}, "No 'OutputChannels' specified"},
        {{{"PreStimulus", "-0.1"}}, "'PreStimulus' must not be negative"},
        {{{"StimulusRepetition", "0"}}, "'StimulusRepetition' must be at least 1"},
        {{{"SampleRateDevider", "0.5"}}, "'SampleRateDevider' missing or invalid in 'Settings'"},
        {{{"SampleRateDevider", "2.5"}}, "'SampleRateDevider' missing or invalid in 'Settings'"},
        {{{"OutputChannels", "[0 1]"}}, "Invalid 'OutputChannels' specified (channel indices start at 1)"},
        {{{"EpocheLength", "1e-6"}, {"PreStimulus", "0"}}, "'EpocheLength' must hold at least one sample"},
    };
    TformQuandor& w = Start();
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = templates + "bad" + std::to_string(++n) + ".xml";
        WriteTemplate(file, c.changes);
        prompter->Expect(platform::PromptKind::Error, file + ": " + c.message);
        EXPECT_FALSE(w.LoadTemplate(file)) << c.message;
        EXPECT_EQ(w.GetState(), 0);
    }
    const std::string foreign = templates + "foreign.xml";
    std::ofstream(foreign) << "<Foo><Settings/></Foo>";
    prompter->Expect(platform::PromptKind::Error, foreign + ": '" + foreign + "' is not a Vorlix file");
    EXPECT_FALSE(w.LoadTemplate(foreign));
    const std::string missing = templates + "missing.xml";
    prompter->Expect(platform::PromptKind::Error, missing + ": File '" + missing + "' not found");
    EXPECT_FALSE(w.LoadTemplate(missing));
}

}  // namespace
}  // namespace vorlix::app::test
