// Epoch bookkeeping in a result: adding entries, marking them done, thresholds, counting, checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/text/XmlTools.h"
#include "platform/core/DebugOutput.h"

namespace vorlix::common {
namespace {

using test::MessageOf;

// 3 stimuli x 2 level rows: AllStimuli entry r * 3 + s.
std::string AllStimuli() {
    // Levels form the outer loop and names the inner one, so entry index = row * 3 + stimulus;
    // each entry's Level_2 is its level minus 5, so row 60 carries 60 and 55. The comment node
    // inside each entry is not copied into the result: the child-name list checked later has no
    // empty name for it.
    std::string text = "<AllStimuli>";
    for (int level : {60, 70}) {
        for (const char* name : {"A", "B", "C"}) {
            text += std::string("<Stimulus><Name>") + name + "</Name><FileName>/s/" + name +
                    ".wav</FileName><!--kept out--><Freq>1000</Freq><Level_1>" + std::to_string(level) +
                    "</Level_1><Level_2>" + std::to_string(level - 5) + "</Level_2></Stimulus>";
        }
    }
    return text + "</AllStimuli>";
}

// Each of the six stimuli appears once in ascending order, then once in descending order. So
// positions 0-5 are the first repetition and 6-11 the second, and position 6 holds stimulus 5
// again.
std::vector<int> TwoRepetitions() { return {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0}; }

// Reads one named child's text from every entry, in the order of doc.EpocheNodes(). A missing
// child comes back as "", which the threshold check near the end relies on.
std::vector<std::string> Column(MeasurementDocument& doc, const char* name) {
    std::vector<std::string> values;
    for (const pugi::xml_node& epoche : doc.EpocheNodes()) values.push_back(GetXMLChildValue(epoche, name));
    return values;
}

class ResultEpoches : public ::testing::Test {
protected:
    // Reloads the whole document on every call, so the entries of an earlier run never leak into
    // the next test. A null append pointer asks AddXMLEpoches for a new run rather than an
    // extension.
    void NewRun(const std::string& result = "") {
        doc.LoadFromString("<Vorlix><Settings/>" + AllStimuli() + result + "</Vorlix>");
        AddXMLEpoches(doc, sequence, nullptr, repetitions);
    }

    MeasurementDocument doc;
    std::vector<int> sequence = TwoRepetitions();
    // Filled by AddXMLEpoches with one zero-based repetition per entry, while the XML's
    // RepetitionIndex is one-based.
    std::vector<int> repetitions;
};

TEST_F(ResultEpoches, NewRunAddsOneEntryPerPresentation) {
    NewRun();
    // ASSERT rather than EXPECT, because the Column lookups below index up to entry 11.
    ASSERT_EQ(CountXMLEpoches(doc, false), 12);
    const std::vector<std::string> six(6, "1");
    std::vector<std::string> expected = six;
    expected.insert(expected.end(), 6, "2");
    EXPECT_EQ(Column(doc, "RepetitionIndex"), expected);
    EXPECT_EQ(repetitions, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Column(doc, "Done"), std::vector<std::string>(12, "0"));
    // StimIndex is one-based: entry 6 presents stimulus 5, so it reads "6".
    EXPECT_EQ(Column(doc, "StimIndex")[6], "6");
    // Level joins the entry's Level_1 and Level_2. Entry 0 is stimulus A of row 60, giving "[60
    // 55]"; entry 6 is stimulus C of row 70, giving "[70 65]".
    EXPECT_EQ(Column(doc, "Level")[0], "[60 55]");
    EXPECT_EQ(Column(doc, "Level")[6], "[70 65]");
    const pugi::xml_node result = FindChild(doc.Root(), "Result");
    // The sequence is stored one-based, so zero-based index 0 is written as 1.
    EXPECT_EQ(GetXMLChildValue(result, "StimulusSequence"), "[1 2 3 4 5 6 6 5 4 3 2 1]");
    EXPECT_STREQ(result.first_child().name(), "Epoches");
    // Children of the AllStimuli entry are copied as elements, in order, before the bookkeeping ones.
    std::vector<std::string> names;
    for (const pugi::xml_node& child : doc.EpocheNodes()[0].children()) names.push_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "FileName", "Freq", "Level_1", "Level_2", "Level", "StimIndex",
                                               "RepetitionIndex", "Done"}));
}

TEST_F(ResultEpoches, NewRunReplacesAnExistingResult) {
    // The old Result holds a done entry plus Spikes and Clusters; a new run must drop all of them
    // rather than merge.
    NewRun("<Result><Epoches><Epoche><Done>1</Done></Epoche></Epoches><Spikes/><Clusters/></Result>");
    const pugi::xml_node result = FindChild(doc.Root(), "Result");
    // After the run only two element children remain under Result, and neither is Spikes.
    EXPECT_EQ(ElementChildCount(result), 2);
    EXPECT_FALSE(FindChild(result, "Spikes"));
    EXPECT_EQ(CountXMLEpoches(doc, false), 12);
    // The old entry with Done 1 is gone, so nothing counts as done.
    EXPECT_EQ(CountXMLEpoches(doc, true), 0);
    // Root keeps Settings, AllStimuli and a single Result, so no second Result was appended.
    EXPECT_EQ(ElementChildCount(doc.Root()), 3);
}

TEST_F(ResultEpoches, AppendingAddsTheNewPresentationsWithTheirRepetitions) {
    NewRun();
    // Four presentations are added after the twelve already stored; only the tail beyond the
    // existing entries counts as new.
    sequence.insert(sequence.end(), {2, 0, 0, 2});
    // One zero-based repetition per new entry: entry 12 gets 0 + 1 = "1", and entry 15 gets 1 + 1
    // = "2".
    const std::vector<int> appended{0, 0, 1, 1};
    AddXMLEpoches(doc, sequence, &appended, repetitions);
    ASSERT_EQ(CountXMLEpoches(doc, false), 16);
    EXPECT_EQ(Column(doc, "RepetitionIndex")[12], "1");
    EXPECT_EQ(Column(doc, "RepetitionIndex")[15], "2");
    // Entry 15 presents stimulus index 2, stored one-based as "3".
    EXPECT_EQ(Column(doc, "StimIndex")[15], "3");
    EXPECT_EQ(repetitions.size(), 16u);
    // The output vector grows to sixteen, and position 14 takes appended[2] = 1.
    EXPECT_EQ(repetitions[14], 1);
    // Appending writes the extended sequence itself.
    EXPECT_EQ(GetXMLChildValue(FindChild(doc.Root(), "Result"), "StimulusSequence"), "[1 2 3 4 5 6 6 5 4 3 2 1]");
}

TEST_F(ResultEpoches, AddingRefusesBadInput) {
    // Cases with append true pass these two repetition indices, so they only fit a sequence
    // exactly two longer than the stored entries.
    const std::vector<int> two{0, 1};
    struct Case {
        std::string document;
        std::vector<int> sequence;
        bool append;
        std::string message;
    };
    // A Result holding one entry: a sequence of length 1 adds nothing, and a sequence of length 4
    // adds three, which disagrees with the two indices passed.
    const std::string withResult = "<Vorlix>" + AllStimuli() + "<Result><Epoches><Epoche/></Epoches></Result></Vorlix>";
    // The third case shows that appending does not create a missing Epoches node. The index
    // messages give the bad index over the stimulus count, and -1 is refused just like 6.
    const Case cases[] = {
        {"<Vorlix>" + AllStimuli() + "</Vorlix>", {0, 1}, true, "Result node cannot be found"},
        {"<Vorlix><Result/></Vorlix>", {0}, false, "AllStimuli node cannot be found"},
        {"<Vorlix>" + AllStimuli() + "<Result/></Vorlix>", {0}, true, "Epoches node cannot be created/found"},
        {"<Vorlix>" + AllStimuli() + "</Vorlix>", {}, false, "no new epoches found"},
        {withResult, {0}, true, "no new epoches found"},
        {withResult, {0, 1, 2, 3}, true, "invalid number of repetition indices passed"},
        {"<Vorlix>" + AllStimuli() + "</Vorlix>", {0, 6}, false, "invalid stimulus index found in stimulus sequence: 6/6"},
        {"<Vorlix>" + AllStimuli() + "</Vorlix>", {-1}, false, "invalid stimulus index found in stimulus sequence: -1/6"},
    };
    for (const Case& c : cases) {
        doc.LoadFromString(c.document);
        // Streaming the document names the failing case, because all cases share one EXPECT line.
        EXPECT_EQ(MessageOf([&] { AddXMLEpoches(doc, c.sequence, c.append ? &two : nullptr, repetitions); }), c.message)
            << c.document;
    }
    // The entry appended before the bad index stays, and the entry list knows it.
    doc.LoadFromString("<Vorlix>" + AllStimuli() + "</Vorlix>");
    // The throw comes after the document was already written to: the count below reports two
    // entries, and the first holds stimulus 0 stored as "1".
    EXPECT_EQ(MessageOf([&] { AddXMLEpoches(doc, {0, 6}, nullptr, repetitions); }),
              "invalid stimulus index found in stimulus sequence: 6/6");
    EXPECT_EQ(CountXMLEpoches(doc, false), 2);
    EXPECT_EQ(GetXMLChildValue(doc.EpocheNodes()[0], "StimIndex"), "1");
}

TEST_F(ResultEpoches, DoneEntriesGetTheThresholdsInForce) {
    NewRun();
    // Marking entry 3 done also stores the thresholds in force, formatted as "[0.3 0.25]"; its
    // neighbour stays open.
    SetXMLEpocheDone(doc, 3, true, {0.3, 0.25});
    EXPECT_EQ(Column(doc, "Done")[3], "1");
    EXPECT_EQ(Column(doc, "Thresholds")[3], "[0.3 0.25]");
    EXPECT_EQ(Column(doc, "Done")[2], "0");
    // The index overload overwrites the stored list, and the node overload accepts an empty list,
    // written as "[]".
    SetXMLEpocheThreshold(doc, 3, {0.5});
    EXPECT_EQ(Column(doc, "Thresholds")[3], "[0.5]");
    SetXMLEpocheThreshold(doc.EpocheNodes()[4], {});
    EXPECT_EQ(Column(doc, "Thresholds")[4], "[]");
    // A null node throws instead of writing, unlike the index overloads, which only log (next
    // test).
    EXPECT_EQ(MessageOf([] { SetXMLEpocheThreshold(pugi::xml_node(), {}); }),
              "invalid node passed to TformQuandor::SetXMLEpocheThreshold");
}

TEST_F(ResultEpoches, MissingEntriesGoToTheDebugOutputOnly) {
    struct Case {
        std::string document;
        int epoch;
        std::string code;
    };
    // Codes seen here: error 1 when Result is missing, 2 when Epoches is missing, 3 for an index
    // out of range, including a negative one.
    const Case cases[] = {
        {"<Vorlix/>", 0, " error 1"},
        {"<Vorlix><Result/></Vorlix>", 0, " error 2"},
        {"<Vorlix><Result><Epoches><Epoche/></Epoches></Result></Vorlix>", 1, " error 3"},
        {"<Vorlix><Result><Epoches><Epoche/></Epoches></Result></Vorlix>", -1, " error 3"},
    };
    for (const Case& c : cases) {
        doc.LoadFromString(c.document);
        // The saved text before and after the calls must match, so a missing entry never creates
        // nodes.
        const std::string before = doc.SaveToString(false);
        // Constructed inside the loop, so each case's captured lines start empty.
        platform::DebugCapture capture;
        EXPECT_NO_THROW(SetXMLEpocheDone(doc, c.epoch, true, {0.1}));
        EXPECT_NO_THROW(SetXMLEpocheThreshold(doc, c.epoch, {0.1}));
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"SetXMLEpocheDone" + c.code,
                                                            "SetXMLEpocheThreshold" + c.code}));
        EXPECT_EQ(doc.SaveToString(false), before);
    }
}

TEST_F(ResultEpoches, EntryListFollowsEveryLoad) {
    NewRun();
    // Loading a new document must rebuild the entry list; otherwise index 1 would still point into
    // the twelve-entry run.
    doc.LoadFromString("<Vorlix><Result><Epoches><Epoche><Done>0</Done></Epoche><Epoche><Done>0</Done></Epoche>"
                       "</Epoches></Result></Vorlix>");
    SetXMLEpocheDone(doc, 1, true, {0.2});
    EXPECT_EQ(Column(doc, "Done"), (std::vector<std::string>{"0", "1"}));
    // A Result replaced behind the document's back is noticed.
    pugi::xml_node root = doc.Root();
    // Editing through pugi bypasses LoadFromString, yet the count must see the single new entry.
    root.remove_child("Result");
    root.append_child("Result").append_child("Epoches").append_child("Epoche");
    EXPECT_EQ(CountXMLEpoches(doc, false), 1);
    // Clear leaves no Result, and both kinds of count return 0 without throwing.
    doc.Clear();
    EXPECT_EQ(CountXMLEpoches(doc, false), 0);
    EXPECT_EQ(CountXMLEpoches(doc, true), 0);
}

TEST_F(ResultEpoches, CountingDoneEntriesStopsAtTheFirstOpenOne) {
    doc.LoadFromString("<Vorlix><Result><Epoches><Epoche><Done>1</Done></Epoche><Epoche><Done>1</Done></Epoche>"
                       "<Epoche><Done>0</Done></Epoche><Epoche><Done>1</Done></Epoche></Epoches></Result></Vorlix>");
    // Done entries are counted only up to the first open one: 1, 1, 0, 1 gives 2, while all four
    // count as entries.
    EXPECT_EQ(CountXMLEpoches(doc, true), 2);
    EXPECT_EQ(CountXMLEpoches(doc, false), 4);
    doc.LoadFromString("<Vorlix><Result><Epoches><Epoche><Done>1</Done></Epoche><Other><Done>1</Done></Other>"
                       "</Epoches></Result></Vorlix>");
    // The done count checks element names and throws on Other; the plain count accepts any child
    // and reports 2.
    EXPECT_EQ(MessageOf([&] { CountXMLEpoches(doc, true); }), "Invalid subnode name detected in Epoches");
    EXPECT_EQ(CountXMLEpoches(doc, false), 2);
    doc.LoadFromString("<Vorlix><Result/></Vorlix>");
    // A Result without Epoches gives 0 done rather than an error.
    EXPECT_EQ(CountXMLEpoches(doc, true), 0);
}

// The count goes on from the entries known to be done: an entry marked open again, a load and a replaced
// Result must each count from where the list really is.
TEST_F(ResultEpoches, CountOfDoneEntriesFollowsEveryMark) {
    const std::string fourOpen = "<Vorlix><Result><Epoches><Epoche><Done>0</Done></Epoche><Epoche><Done>0</Done>"
                                 "</Epoche><Epoche><Done>0</Done></Epoche><Epoche><Done>0</Done></Epoche></Epoches>"
                                 "</Result></Vorlix>";
    doc.LoadFromString(fourOpen);
    struct Step {
        int epoch;
        bool done;
        int counted;
    };
    // Traced: marking 0 gives 1 and marking 1 gives 2. Marking 3 still gives 2, because 2 is open;
    // marking 2 then joins the run through 3, giving 4. Opening 1 drops the count to 1, marking it
    // again gives 4, opening 0 gives 0, and marking 0 again gives 4.
    for (const Step step : {Step{0, true, 1}, {1, true, 2}, {3, true, 2}, {2, true, 4}, {1, false, 1}, {1, true, 4},
                            {0, false, 0}, {0, true, 4}}) {
        SetXMLEpocheDone(doc, step.epoch, step.done, {0.1});
        EXPECT_EQ(CountXMLEpoches(doc, true), step.counted) << "entry " << step.epoch << (step.done ? " done" : " open");
    }
    doc.LoadFromString(fourOpen);
    // The reload starts the count from zero, even though the earlier marks reached 4.
    EXPECT_EQ(CountXMLEpoches(doc, true), 0);
    SetXMLEpocheDone(doc, 0, true, {0.1});
    SetXMLEpocheDone(doc, 1, true, {0.1});
    EXPECT_EQ(CountXMLEpoches(doc, true), 2);
    pugi::xml_node root = doc.Root();
    root.remove_child("Result");
    // The new Result has one open entry, so the 2 counted before must not carry over.
    root.append_child("Result").append_child("Epoches").append_child("Epoche").append_child("Done").text().set("0");
    EXPECT_EQ(CountXMLEpoches(doc, true), 0);
}

TEST_F(ResultEpoches, ThresholdsOfAnEntry) {
    struct Case {
        const char* stored;
        int channels;
        std::vector<double> expected;
        std::string message;
    };
    const Case cases[] = {
        {"[0.2 0.3]", 2, {0.2, 0.3}, ""},
        {" [0.2 0.3] ", 2, {0.2, 0.3}, ""},
        {"[0.2 0.3]", 3, {}, "invalid number of Thresholds found in epoche"},
        {"[0.2;0.3]", 1, {0.2}, ""},
        {"[0.2;0.3]", 2, {}, "invalid number of Thresholds found in epoche"},
        {"[]", 1, {}, "invalid number of Thresholds found in epoche"},
        {"", 1, {}, "epoche threshold missing"},
        {"[0.2 x]", 2, {}, "'Thresholds' contains invalid value (not a double)"},
    };
    for (const Case& c : cases) {
        doc.LoadFromString(std::string("<Epoche><Thresholds>") + c.stored + "</Thresholds></Epoche>");
        if (c.message.empty()) {
            EXPECT_EQ(GetXMLEpocheThresholds(doc.Root(), c.channels), c.expected) << c.stored;
        } else {
            EXPECT_EQ(MessageOf([&] { GetXMLEpocheThresholds(doc.Root(), c.channels); }), c.message) << c.stored;
        }
    }
    EXPECT_EQ(MessageOf([] { GetXMLEpocheThresholds(pugi::xml_node(), 1); }),
              "invalid node passed to TformQuandor::GetXMLEpocheThresholds");
}

TEST_F(ResultEpoches, CheckFillsThresholdsOfOlderDoneEntries) {
    doc.LoadFromString("<Vorlix><Result><Epoches><Epoche><Done>1</Done></Epoche>"
                       "<Epoche><Done>1</Done><Thresholds>[0.1 0.2]</Thresholds></Epoche>"
                       "<Epoche><Done>1</Done><Thresholds> </Thresholds></Epoche>"
                       "<Epoche><Done>0</Done></Epoche></Epoches></Result></Vorlix>");
    // Done entries whose Thresholds is missing or blank get the values passed in. Stored values
    // are kept, and the open entry stays without thresholds ("").
    CheckXMLEpoches(doc, {0.4, 0.5});
    EXPECT_EQ(Column(doc, "Thresholds"), (std::vector<std::string>{"[0.4 0.5]", "[0.1 0.2]", "[0.4 0.5]", ""}));

    // Unlike the index-based setters, the check throws on a missing Result or Epoches, and it also
    // throws on any child not named Epoche.
    const std::pair<const char*, const char*> refused[] = {
        {"<Vorlix/>", "Result node missing"},
        {"<Vorlix><Result/></Vorlix>", "Epoches node missing"},
        {"<Vorlix><Result><Epoches><Epoche/><Spike/></Epoches></Result></Vorlix>",
         "Invalid subnode name detected in Epoches"},
    };
    for (const auto& [text, message] : refused) {
        doc.LoadFromString(text);
        EXPECT_EQ(MessageOf([&] { CheckXMLEpoches(doc, {0.4}); }), message);
    }
}

// The file must hold every done epoch; it may hold more, recorded by a run that went on in the same folder
// after the result was saved.
TEST(EpochFile, DoneEntriesMustBeAmongTheWholeEpochsOfTheFile) {
    const int channels = 2;
    const int samples = 100;
    // Bytes per epoch: 4 bytes per value × 2 channels × 100 samples = 800.
    const std::uint64_t epoch = 4ull * channels * samples;
    // A partial epoch is dropped: 12 × 800 + 796 bytes hold 12 whole epochs.
    EXPECT_EQ(EpochsInFile(12 * epoch + epoch - 4, channels, samples), 12);
    // The same partial tail on 11 epochs leaves 11 whole, fewer than the 12 done, so the check
    // refuses.
    EXPECT_EQ(MessageOf([&] { CheckEpochFileCount(12, 11 * epoch + epoch - 4, channels, samples); }),
              "result XML contains 12 epoches, but audio data 11");
    // A file with more epochs than are done, plus a 7-byte tail, passes.
    EXPECT_NO_THROW(CheckEpochFileCount(10, 12 * epoch + 7, channels, samples));
    EXPECT_NO_THROW(CheckEpochFileCount(12, 12 * epoch + epoch - 4, channels, samples));
    EXPECT_NO_THROW(CheckEpochFileCount(0, 0, channels, samples));
    // Epoch files pass 2 GB.
    EXPECT_EQ(EpochsInFile(3000000 * epoch, channels, samples), 3000000);
}

}  // namespace
}  // namespace vorlix::common
