// The stimulus set: parameters, AllStimuli built from the level matrix, sound-file checks, appending.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ModelFixtures.h"
#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/TQDStimuli.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// Builds one Parameter element from its name; `more` is appended verbatim after the Name, so
// callers can add Unit, Level or String children.
std::string Param(const std::string& name, const std::string& more = "") {
    return "<Parameter><Name>" + name + "</Name>" + more + "</Parameter>";
}

// Wraps the level matrix text in a Level parameter with unit dB. As the tests read it, ';'
// separates rows and a blank separates columns, so "[60 65;70 75]" is two rows of two output
// columns.
std::string LevelParam(const std::string& matrix) {
    return Param("Level", "<Unit>dB</Unit><Level>" + matrix + "</Level>");
}

std::string Stim(const std::string& name, const std::string& file, const std::string& more = "") {
    return "<Stimulus><Name>" + name + "</Name><FileName>" + file + "</FileName>" + more + "</Stimulus>";
}

// The Settings element stays empty; each test supplies only the Parameters and Stimuli content.
std::string Doc(const std::string& parameters, const std::string& stimuli) {
    return "<Vorlix><Settings/><Parameters>" + parameters + "</Parameters><Stimuli>" + stimuli + "</Stimuli></Vorlix>";
}

// Replaces every occurrence of `from`. The search resumes after the inserted text, so a `to` that
// contains `from` cannot be matched again. For example, "%F%F" with "/t/" becomes "/t//t/".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class Stimuli : public ::testing::Test {
protected:
    // The first argument of Sine is the frame count. a.wav has 4410 frames at 44.1 kHz, exactly
    // 0.1 s. long.wav has one frame more. s.wav has two channels, and r48.wav has a different rate
    // from the expected one.
    void SetUp() override {
        test::WriteSound(folder / "a.wav", {test::Sine(4410, 44100, 0.5)}, 44100);
        test::WriteSound(folder / "b.wav", {test::Sine(100, 44100, 0.25)}, 44100);
        test::WriteSound(folder / "s.wav", {test::Sine(100, 44100, 0.5), test::Sine(100, 44100, 0.1)}, 44100);
        test::WriteSound(folder / "r48.wav", {test::Sine(100, 48000, 0.5)}, 48000);
        test::WriteSound(folder / "long.wav", {test::Sine(4411, 44100, 0.5)}, 44100);
        // This is the rate every sound file must have; r48.wav is refused against it.
        stimuli.SampleRate = 44100;
    }
    // Loads the document text (with %F standing for the test folder) as a template of that many outputs.
    void Load(const std::string& text, int outputs = 1, int mode = 0, double maxSeconds = 0.1) {
        // The placeholder is replaced before parsing so that paths in the text point into the
        // temporary folder.
        doc.LoadFromString(Replace(text, "%F", folder.Path()));
        // Relative FileName values must be made absolute against the folder before LoadFromXML
        // reads them. Note that LoadFromXML takes maxSeconds before outputs, unlike Load.
        ExpandStimulusFileNames(doc.Root(), folder.Path());
        stimuli.LoadFromXML(doc.Root(), maxSeconds, outputs, mode);
    }
    // Turns the folder path in the message back into %F, so expected messages do not depend on
    // where the temporary folder lives. A load that throws nothing yields "(no error)".
    std::string LoadMessage(const std::string& text, int outputs = 1) {
        return Replace(test::MessageOf([&] { Load(text, outputs); }), folder.Path(), "%F");
    }
    // Lists each generated AllStimuli entry as "Name value" for one level column, in document
    // order.
    std::vector<std::string> Entries(const char* child = "Level_1") {
        std::vector<std::string> entries;
        for (pugi::xml_node s : FindChild(doc.Root(), "AllStimuli").children()) {
            entries.push_back(GetXMLChildValue(s, "Name") + " " + GetXMLChildValue(s, child));
        }
        return entries;
    }

    // Every test in the fixture shares these three members; Messages resets the stimulus set
    // between its cases.
    platform::test::TempFolder folder;
    MeasurementDocument doc;
    TQDStimuli stimuli;
};

// With 3 level rows and 2 stimuli, 6 entries result. Each row is paired with every stimulus before
// the next row starts.
TEST_F(Stimuli, AllStimuliVaryTheLevelRowSlowest) {
    // The comment node between the two stimuli yields no entry.
    Load(Doc(LevelParam("[60;70;80]") + Param("Freq"),
             Stim("A", "a.wav", "<Freq>1000</Freq>") + "<!--note-->" + Stim("B", "b.wav", "<Freq>2000</Freq>")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A 60", "B 60", "A 70", "B 70", "A 80", "B 80"}));
    ASSERT_EQ(stimuli.Stimuli.size(), 6u);
    // Entry 3 is row 1 (level 70) paired with the second stimulus B.
    EXPECT_EQ(stimuli.Stimuli[3].Name, "B");
    EXPECT_EQ(stimuli.Stimuli[3].Index, 3);
    EXPECT_EQ(stimuli.Stimuli[3].FileName, (folder / "b.wav"));
    // 100 is the frame count written for b.wav.
    EXPECT_EQ(stimuli.Stimuli[3].SampleCount, 100);
    // Values follow the registry order: Level_1 first, then Freq.
    EXPECT_EQ(stimuli.Stimuli[3].Values, (std::vector<double>{70, 2000}));
    EXPECT_EQ(stimuli.LevelColumns, 1);
    // There is one audio entry per distinct sound file, not one per generated entry.
    EXPECT_EQ(stimuli.AudioData.size(), 2u);
    // Neither stimulus has an RMS element.
    EXPECT_TRUE(stimuli.RMSMissing);
    // Only elements are copied; the entry holds Name, FileName, Freq and Level_1.
    EXPECT_EQ(ElementChildCount(FindChild(FindChild(doc.Root(), "AllStimuli"), "Stimulus")), 4);
    // The template's own Stimuli keep the absolute name written by ExpandStimulusFileNames.
    EXPECT_EQ(GetXMLChildValue(FindChild(FindChild(doc.Root(), "Stimuli"), "Stimulus"), "FileName"),
              (folder / "a.wav"));
}

TEST_F(Stimuli, OneLevelColumnPerOutput) {
    // Two outputs with a two-column matrix give one Level_N parameter per column. The mono a.wav
    // is accepted beside the stereo s.wav.
    Load(Doc(LevelParam("[60 65;70 75]"), Stim("A", "a.wav") + Stim("B", "s.wav")), 2);
    const int first = stimuli.Parameters.IndexOf("Level_1");
    const int second = stimuli.Parameters.IndexOf("Level_2");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // Column 1 of the matrix, read down its rows, gives {60, 70}; column 2 gives {65, 75}.
    EXPECT_EQ(stimuli.Parameters.Values[static_cast<std::size_t>(first)], (std::vector<double>{60, 70}));
    EXPECT_EQ(stimuli.Parameters.Values[static_cast<std::size_t>(second)], (std::vector<double>{65, 75}));
    // The split columns keep the Level parameter's unit.
    EXPECT_EQ(stimuli.Parameters.Units[static_cast<std::size_t>(second)], "dB");
    EXPECT_EQ(Entries("Level_2"), (std::vector<std::string>{"A 65", "B 65", "A 75", "B 75"}));
    EXPECT_EQ(stimuli.LevelColumns, 2);
}

TEST_F(Stimuli, TextParametersAndNames) {
    // A String parameter stores distinct texts in first-seen order and stores each stimulus's
    // index into that list as its number. So x, y, x yields {0, 1, 0}.
    Load(Doc(LevelParam("[60]") + Param("Kind", "<String>1</String>"),
             Stim("A", "a.wav", "<Kind>x</Kind>") + Stim("B", "a.wav", "<Kind>y</Kind>") +
                 "<Stimulus><FileName>a.wav</FileName><Kind>x</Kind></Stimulus>"));
    const auto kind = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Kind"));
    EXPECT_EQ(stimuli.Parameters.TextValues[kind], (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(stimuli.Parameters.Values[kind], (std::vector<double>{0, 1}));
    std::vector<double> values;
    for (const TQDStimulus& s : stimuli.Stimuli) values.push_back(s.Values[kind]);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(stimuli.Stimuli[2].Texts[kind], "x");
    // The stimulus without a Name is named after its 1-based position, here 3.
    EXPECT_EQ(stimuli.Stimuli[2].Name, "3");
}

TEST_F(Stimuli, ParameterNamesWithBlanksAreReadUnderTheirElementNames) {
    // No element can be named with a blank: the values sit under the names with '_', as written.
    Load(Doc(LevelParam("[60]") + Param("Center Freq") + Param("Ear side", "<String>1</String>"),
             Stim("A", "a.wav", "<Center_Freq>1000</Center_Freq><Ear_side>left</Ear_side>") +
                 Stim("B", "a.wav", "<Center_Freq>2000</Center_Freq><Ear_side>right</Ear_side>")));
    // The registry keeps the blank in the name; only the stimulus element uses '_'.
    const auto freq = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Center Freq"));
    const auto side = static_cast<std::size_t>(stimuli.Parameters.IndexOf("Ear side"));
    ASSERT_EQ(stimuli.Stimuli.size(), 2u);
    EXPECT_EQ(stimuli.Stimuli[1].Values[freq], 2000);
    EXPECT_EQ(stimuli.Stimuli[1].Texts[side], "right");
    EXPECT_EQ(stimuli.Parameters.TextValues[side], (std::vector<std::string>{"left", "right"}));
}

TEST_F(Stimuli, SoundFileChannelsAndLength) {
    struct Case {
        const char* file;
        int outputs;
        bool accepted;
    };
    // A mono file passes for any output count. A two-channel file passes only with exactly 2
    // outputs. The 4411-frame file exceeds the default 0.1 s limit.
    const Case cases[] = {{"a.wav", 1, true},  {"a.wav", 3, true},  {"s.wav", 2, true},
                          {"s.wav", 1, false}, {"s.wav", 3, false}, {"long.wav", 1, false}};
    for (const Case& c : cases) {
        const std::string message = LoadMessage(Doc(LevelParam("[60]"), Stim("A", c.file)), c.outputs);
        // On a mismatch, the file, the output count and the message are printed.
        EXPECT_EQ(message == "(no error)", c.accepted) << c.file << " " << c.outputs << ": " << message;
    }
    // 4410 frames at 44.1 kHz are exactly the 0.1 s that EpocheLength 0.35 - PreStimulus 0.25 leave.
    EXPECT_NO_THROW(Load(Doc(LevelParam("[60]"), Stim("A", "a.wav")), 1, 0, 0.35 - 0.25));
}

TEST_F(Stimuli, SameSoundFileIsLoadedOnceWithTheFirstRms) {
    // Both stimuli name a.wav, so only the first stimulus's RMS is kept: -20, not -30.
    Load(Doc(LevelParam("[60]"), Stim("A", "a.wav", "<RMS>[-20]</RMS>") + Stim("B", "a.wav", "<RMS>[-30]</RMS>")));
    ASSERT_EQ(stimuli.AudioData.size(), 1u);
    EXPECT_EQ(stimuli.AudioData[0].RmsUsed, std::vector<double>{-20});
    EXPECT_FALSE(stimuli.RMSMissing);
    EXPECT_EQ(stimuli.FindAudioData(folder / "a.wav"), &stimuli.AudioData[0]);
    // The look-up compares paths exactly; a name differing only in case finds nothing.
    EXPECT_EQ(stimuli.FindAudioData(folder / "A.wav"), nullptr);
}

TEST_F(Stimuli, ReviewModeLeavesSoundFilesAlone) {
    // After the template load the document holds AllStimuli, so the saved text can be read again
    // in modes that need it.
    Load(Doc(LevelParam("[60]"), Stim("A", "a.wav")));
    // Removing the sound file shows which modes open sound files.
    std::filesystem::remove(folder / "a.wav");
    const std::string result = doc.SaveToString(false);
    for (int mode : {0, 2, 1}) {
        // Each mode starts from the same saved text rather than from the previous mode's document.
        doc.LoadFromString(result);
        const std::string message = test::MessageOf([&] { stimuli.LoadFromXML(doc.Root(), 0.1, 1, mode); });
        // Mode 1 only reads the entries: no sound data is loaded and SampleCount stays 0. Modes 0
        // and 2 report the missing file with the 1-based subnode number.
        if (mode == 1) {
            EXPECT_EQ(message, "(no error)");
            EXPECT_EQ(stimuli.Stimuli.at(0).SampleCount, 0);
            EXPECT_TRUE(stimuli.AudioData.empty());
        } else {
            EXPECT_EQ(message,
                      "Sound file '" + (folder / "a.wav") + "' not found specified in Stimulus 'A', subnode 1");
        }
    }
}

TEST(StimulusFileNames, ResolvedAgainstTheDocumentFolder) {
    MeasurementDocument doc;
    // The cases cover a relative name, a relative name with a backslash, a drive path, a UNC path,
    // a POSIX absolute path, the name "x", a stimulus without FileName, and a trailing comment.
    doc.LoadFromString("<Vorlix><Stimuli>" + Stim("A", "a.wav") + Stim("B", "sub\\b.wav") + Stim("C", "C:\\c.wav") +
                       Stim("D", "\\\\server\\d.wav") + Stim("E", "/abs/e.wav") + Stim("F", "x") +
                       "<Stimulus><Name>G</Name></Stimulus><!--c--></Stimuli></Vorlix>");
    ExpandStimulusFileNames(doc.Root(), "/m/");
    std::vector<std::string> names;
    // children("Stimulus") skips the comment, so seven names are collected.
    for (pugi::xml_node s : FindChild(doc.Root(), "Stimuli").children("Stimulus"))
        names.push_back(GetXMLChildValue(s, "FileName"));
    // Only relative names are joined with the folder, and their backslashes become '/'. Drive, UNC
    // and absolute names stay as written, and the missing FileName reads as empty.
    EXPECT_EQ(names, (std::vector<std::string>{"/m/a.wav", "/m/sub/b.wav", "C:\\c.wav", "\\\\server\\d.wav",
                                               "/abs/e.wav", "x", ""}));
    doc.LoadFromString("<Vorlix><Stimuli><Stim/></Stimuli></Vorlix>");
    // An element other than Stimulus under Stimuli is refused with a VxError.
    EXPECT_THROW(ExpandStimulusFileNames(doc.Root(), "/m/"), platform::VxError);
}

TEST_F(Stimuli, AddedLevelRows) {
    Load(Doc(LevelParam("[60]"), Stim("A", "a.wav") + Stim("B", "b.wav")));
    // AddLevels takes one list of levels per channel; {{80}} is one channel with one new level.
    stimuli.AddLevels(doc.Root(), {{80}});
    // The new row's entries follow all existing ones, again one per stimulus in stimulus order.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A 60", "B 60", "A 80", "B 80"}));
}

TEST_F(Stimuli, OneColumnAppendedToPerOutputLevelsFillsEveryColumn) {
    const std::string text = Doc(LevelParam("[40 40;60 55]"), Stim("A", "a.wav"));
    Load(text, 2);
    // A single channel added to two output columns fills both columns of the new row with 90.
    stimuli.AddLevels(doc.Root(), {{90}});
    EXPECT_EQ(Entries("Level_1").back(), "A 90");
    EXPECT_EQ(Entries("Level_2").back(), "A 90");
    // The loader extends the level text by full rows; reading the result again keeps both columns.
    pugi::xml_node level = FindChild(FindChild(FindChild(doc.Root(), "Parameters"), "Parameter"), "Level");
    // The Level text is written as it stands after the append, with three full rows of two
    // columns.
    SetXMLChildValue(level.parent(), "Level", "[40 40;60 55;90 90]");
    // Mode 2 reads the existing AllStimuli back: 3 rows for 1 stimulus give 3 stimuli, and the
    // last one has 90 in both level columns.
    stimuli.LoadFromXML(doc.Root(), 0.1, 2, 2);
    ASSERT_EQ(stimuli.Stimuli.size(), 3u);
    EXPECT_EQ(stimuli.Stimuli[2].Values, (std::vector<double>{90, 90}));
}

TEST_F(Stimuli, AppendedStimuliGetEveryLevelRow) {
    Load(Doc(LevelParam("[60;70]"), Stim("A", "a.wav")));
    MeasurementDocument second;
    // The comment inside the new stimulus is not an element, so it adds nothing.
    second.LoadFromString("<Other><Stimuli>" + Stim("N", (folder / "b.wav"), "<!--c-->") + "</Stimuli></Other>");
    stimuli.ExpandStimuliByLevels(doc.Root(), second.Root());
    // The new stimulus gets one entry per existing level row, placed after the old entries, rather
    // than being interleaved by row.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A 60", "A 70", "N 60", "N 70"}));
    // The appended stimulus is also added to the template's own Stimuli list.
    EXPECT_EQ(ElementChildCount(FindChild(doc.Root(), "Stimuli")), 2);
}

// Every message of the stimulus set, one row per situation.
TEST_F(Stimuli, Messages) {
    const std::string level = LevelParam("[60]");
    const std::string a = Stim("A", "a.wav");
    struct Case {
        std::function<void()> action;
        std::string message;
    };
    // Each case only captures its document text; the load runs later inside the checking loop.
    auto load = [this](std::string text, int outputs = 1, int mode = 0) {
        return [this, text, outputs, mode] { Load(text, outputs, mode); };
    };
    // Appends the stimuli of a second document to a loaded template.
    auto append = [this, level, a](std::string second) {
        return [this, level, a, second] {
            Load(Doc(level, a));
            MeasurementDocument other;
            other.LoadFromString(second);
            stimuli.ExpandStimuliByLevels(doc.Root(), other.Root());
        };
    };
    const Case cases[] = {
        {load("<Vorlix><Stimuli/></Vorlix>"), "Parameters missing"},
        {load("<Vorlix><Parameters>" + level + "</Parameters></Vorlix>"), "Stimuli missing"},
        {load(Doc(level, a), 1, 2), "AllStimuli missing"},
        {load(Doc("<!--none-->", a)), "no Parameter nodes found"},
        {load(Doc(level + "<Param/>", a)), "Invalid subnode name in Parameters"},
        {load(Doc(level + "<Parameter><Unit>Hz</Unit></Parameter>", a)), "Name of parameter 2 missing"},
        {load(Doc(Param("Freq") + Param("freq") + level, a)), "Parameter doublette detected: freq"},
        {load(Doc(Param("Level"), a)), "'Level' values missing in 'Level' parameter"},
        {load(Doc(LevelParam("[]"), a)), "'Level' does not contain valid lavels in 'Level' parameter"},
        {load(Doc(LevelParam("[60 65 70]"), a)),
         "'Level' must contain either exactly one column or one column for each used output channel"},
        {load(Doc(LevelParam("[60;inf]"), a)), "'Level' contains invalid value (not a double)"},
        {load(Doc(LevelParam("[60  70]"), a)), "'Level' contains invalid value (not a double)"},
        {load(Doc(LevelParam("[60 1;70]"), a), 2), "'Level' contains rows with different number of values: 60 1;70"},
        {load(Doc(Param("level", "<Level>[60]</Level>"), a)), "Parameter 'Level' missing"},
        {load(Doc(level + Param("Level_2"), a)), "Invalid parameter name 'Level_2'"},
        {load(Doc(level + Param("2nd"), a)), "Invalid parameter name '2nd'"},
        {load(Doc(level + Param("a&lt;b"), a)), "Invalid parameter name 'a<b'"},
        {load(Doc(level, "<!--none-->")), "no Stimulus nodes found"},
        {load(Doc(level, "<Stim/>")), "Invalid subnode name in Stimuli: Stim"},
        {load(Doc(level, Stim("A", "x"))), "FileName missing in stimulus 'A', subnode 1"},
        {load(Doc(level, a + Stim("", "missing.wav"))),
         "Sound file '%Fmissing.wav' not found specified in Stimulus '2', subnode 2"},
        {load(Doc(level, Stim("A", "r48.wav"))),
         "Sound file '%Fr48.wav' has SampleRate 48000 (expected SampleRate: 44100)"},
        {load(Doc(level, Stim("A", "s.wav")), 3), "Sound file '%Fs.wav' has 2 channels (expected channels: 3)"},
        {load(Doc(level, Stim("A", "long.wav"))),
         "Sound file '%Flong.wav' too long: 0.100022675736961 seconds (maximum allowed seconds: 0.1 ( == EpocheLength "
         "- PreStimulus))"},
        {load(Doc(level, Stim("A", "s.wav", "<RMS>[-20]</RMS>")), 2), "invalid number of RMS found in for stimulus"},
        {load(Doc(level, Stim("A", "a.wav", "<RMS>[-20 x]</RMS>"))), "'RMS' contains invalid value (not a double)"},
        {load(Doc(level, Stim("A", "a.wav", "<RMS>[0]</RMS>"))), "Invalid RMS for a signal detected (value >= 0.0)"},
        {load(Doc(level + Param("Freq"), a)), "Parameter Freq missing or not a float for stimulus A"},
        {load(Doc(level + Param("Freq"), Stim("A", "a.wav", "<Freq>nan</Freq>"))),
         "Parameter Freq missing or not a float for stimulus A"},
        {[this] { stimuli.ReadAllStimuli(FindChild(doc.Root(), "Stimuli"), 1, 0); },
         "cannot add stimuli: no parameters available"},
        {[this] {
             doc.LoadFromString("<Vorlix><AllStimuli><Stim/></AllStimuli></Vorlix>");
             // Level_1 is registered by hand so the "no parameters" check passes and the subnode
             // check is reached.
             stimuli.Parameters.RegisterParameter("Level_1", "", false, false);
             stimuli.ReadAllStimuli(FindChild(doc.Root(), "AllStimuli"), 1, 0);
         },
         "Invalid subnode name in Stimuli Stim"},
        {[this] {
             doc.LoadFromString("<Vorlix><Stimuli>" + Stim("A", "a.wav") + "</Stimuli><AllStimuli/></Vorlix>");
             stimuli.Parameters.RegisterParameter("Level_1", "", false, false);
             // Level_1 is registered without values, so no row exists to pair the stimulus with. A
             // null node stands in as the second document.
             stimuli.ExpandStimuliByLevels(doc.Root(), pugi::xml_node());
         },
         "Parameter values for 'Level' empty!"},
        {append("<X><Stimuli/></X>"), "no new Stimulus nodes found"},
        {append("<X><Stimuli><New/></Stimuli></X>"), "Invalid subnode name in new Stimuli New"},
        {[this] {
             Load(Doc(LevelParam("[60 65]"), Stim("A", "a.wav")), 2);
             // Three channels are given, which matches neither 1 nor the 2 outputs.
             stimuli.AddLevels(doc.Root(), {{80}, {80}, {80}});
         },
         "levels to add must have either one channel or number of channels of result (2)"},
        {[this] {
             Load(Doc(LevelParam("[60]"), Stim("A", "a.wav")));
             // One channel is given that holds no level.
             stimuli.AddLevels(doc.Root(), {{}});
         },
         "No levels to add: nothing to do!"},
        {[this, level, a] {
             std::vector<double> samples = test::Sine(100, 44100, 0.5);
             // Index 2 is reported as frame 3, and the second channel as channel 2, since the
             // message counts from 1.
             samples[2] = std::numeric_limits<double>::quiet_NaN();
             test::WriteSound(folder / "nan.wav", {test::Sine(100, 44100, 0.5), samples}, 44100);
             Load(Doc(level, a + Stim("N", "nan.wav")), 2);
         },
         "Sound file '%Fnan.wav' of stimulus 'N' holds a sample that is not a finite number (channel 2, frame 3)"},
        // Plans that no lab runs are refused before the document grows by them.
        {[this, level, a] {
             // 1 stimulus times 2e9 repetitions is far over the limit of 100000.
             stimuli.StimulusRepetition = 2000000000;
             Load(Doc(level, a));
         },
         "Too many presentations: 1 stimuli x 2000000000 repetitions (at most 100000 presentations per measurement)"},
        {[this, a] {
             std::string rows = "[60";
             // 50001 rows times 2 stimuli gives the 100002 stimuli in the message.
             for (int i = 0; i < 50000; ++i) rows += ";70";
             Load(Doc(LevelParam(rows + "]"), a + Stim("B", "b.wav")));
         },
         "Too many presentations: 100002 stimuli x 1 repetitions (at most 100000 presentations per measurement)"},
        {[this, level, a] {
             Load(Doc(level, a + Stim("B", "b.wav")));
             // One channel with 50000 levels adds 50000 rows. Together with the existing row and 2
             // stimuli, that gives 100002.
             stimuli.AddLevels(doc.Root(), {std::vector<double>(50000, 80.0)});
         },
         "Too many presentations: 100002 stimuli x 1 repetitions (at most 100000 presentations per measurement)"},
        {[this, level, a] {
             stimuli.StimulusRepetition = 4;
             Load(Doc(LevelParam("[60;70]"), a));
             MeasurementDocument other;
             std::string added;
             // The 12500 appended stimuli times 2 rows, plus the 2 existing entries, make 25002
             // stimuli. Times 4 repetitions that is 100008, over the limit.
             for (int i = 0; i < 12500; ++i) added += Stim("N", "b.wav");
             other.LoadFromString("<X><Stimuli>" + added + "</Stimuli></X>");
             stimuli.ExpandStimuliByLevels(doc.Root(), other.Root());
         },
         "Too many presentations: 25002 stimuli x 4 repetitions (at most 100000 presentations per measurement)"},
    };
    for (const Case& c : cases) {
        // The fixture's stimulus set is shared by all cases, so its contents and repetition count
        // are reset before each one.
        stimuli.Clear();
        stimuli.StimulusRepetition = 1;
        EXPECT_EQ(Replace(test::MessageOf(c.action), folder.Path(), "%F"), c.message);
    }
}

// What a template load leaves: its error, or the document as saved, the stimulus list and the registry.
std::string LoadOutcome(MeasurementDocument& doc, TQDStimuli& stimuli, const std::string& folder,
                        const std::function<void()>& load) {
    // MessageOf returns "(no error)" when the load throws nothing; that text then starts the
    // outcome.
    std::string outcome = test::MessageOf(load);
    if (outcome != "(no error)") return Replace(outcome, folder, "%F");  // a failed load's document is dropped
    // Builds any children that were deferred, so a deferred load is saved with the same entries as
    // a full read.
    doc.CompleteDeferred();
    // Both save variants are recorded, so the two loads must agree in each of them.
    outcome += doc.SaveToString(false) + "\n" + doc.SaveToString(true);
    for (const TQDStimulus& s : stimuli.Stimuli) {
        outcome += s.Name + "|" + s.FileName + "|" + std::to_string(s.Index) + "|" + std::to_string(s.SampleCount);
        // Each parameter value is paired with its text, which is how text parameters are compared.
        for (std::size_t p = 0; p < s.Values.size(); ++p) outcome += "|" + DoubleToStr(s.Values[p]) + "=" + s.Texts[p];
        outcome += "\n";
    }
    for (std::size_t p = 0; p < stimuli.Parameters.Values.size(); ++p) {
        outcome += stimuli.Parameters.Names[p] + ":" + FormatDoubleList(stimuli.Parameters.Values[p]);
        for (const std::string& text : stimuli.Parameters.TextValues[p]) outcome += " '" + text + "'";
        outcome += "\n";
    }
    // Ends with the audio count and the RMS flag, so differences in sound loading show up too.
    outcome += std::to_string(stimuli.AudioData.size()) + (stimuli.RMSMissing ? " rms missing" : "");
    return Replace(outcome, folder, "%F");
}

// A template read without building its entries (they are built when needed) leaves the same document,
// stimulus list and registry as the full read, and fails with the same message.
TEST_F(Stimuli, DeferredEntriesMatchTheFullRead) {
    const std::string level = LevelParam("[60;70]");
    const struct {
        std::string text;
        int outputs;
    } cases[] = {
        {Doc(level + Param("Freq") + Param("Kind", "<String>1</String>"),
             Stim("A", "%F/a.wav", "<Freq>1000</Freq><Kind>x</Kind><RMS>[-20]</RMS>") + "<!--note-->" +
                 Stim("B", "%F/b.wav", "<Freq>2e3</Freq><Kind>y &amp; z</Kind>")),
         1},
        // The stimulus's own level is replaced in place, the sound file's name made plain, other
        // elements, attributes and mixed content copied as the entries copy them.
        {Doc(level + Param("Freq"), "<Stimulus a=\"1\"><Level_1>5</Level_1><Name>A</Name><FileName>%F/./a.wav</FileName>"
                                    "<Freq>1</Freq><Note>n<b/>m</Note><Empty/></Stimulus>"),
         1},
        {Doc(LevelParam("[60 61;70 71;80 81]") + Param("Freq"),
             Stim("S", "%F/s.wav", "<Freq>1</Freq>") + Stim("T", "%F/a.wav", "<Freq>1</Freq>")),
         2},
        // A parameter named as the sound file takes the name that reading makes.
        {Doc(level + Param("FileName", "<String>1</String>"), Stim("A", "%F/x/../a.wav")), 1},
        {Doc(level, Stim("A", "%F/a.wav") + "<Stimulos/>"), 1},
        {Doc(level, Stim("A", "%F/missing.wav")), 1},
        {Doc(level + Param("Freq"), Stim("A", "%F/a.wav", "<Freq>x</Freq>")), 1},
        {Doc(LevelParam("[]"), Stim("A", "%F/a.wav")), 1},
        {Doc(level, ""), 1},
    };
    // Each case is loaded twice into fresh objects, once deferred and once fully, and the two
    // outcomes must be identical.
    for (const auto& c : cases) {
        const std::string text = Replace(c.text, "%F", folder.Path());
        auto outcome = [&](bool deferred) {
            MeasurementDocument loaded;
            TQDStimuli read;
            // A fresh stimulus set needs the expected rate, just as the fixture sets it.
            read.SampleRate = 44100;
            return LoadOutcome(loaded, read, folder.Path(), [&] {
                loaded.LoadFromString(text);
                if (deferred) {
                    // LoadTemplate's result is handed to the document, which builds those children
                    // later in CompleteDeferred.
                    loaded.DeferChildren(read.LoadTemplate(loaded.Root(), 0.1, c.outputs));
                } else {
                    // The full read uses the template mode, so both paths start from the same kind
                    // of load.
                    read.LoadFromXML(loaded.Root(), 0.1, c.outputs, TQDStimuli::kModeTemplate);
                }
            });
        };
        // On a mismatch the case text is printed.
        EXPECT_EQ(outcome(true), outcome(false)) << c.text;
    }
}

// A plan of exactly the most presentations loads; the text and number look-ups keep the first index.
TEST_F(Stimuli, TheLargestPlanLoads) {
    std::string rows = "[60";
    // Levels cycle through 60, 61 and 62 across 25000 rows. The last row, i = 24999, has i % 3 = 0
    // and so level 60.
    for (int i = 1; i < 25000; ++i) rows += ";" + std::to_string(60 + i % 3);
    // 25000 rows times 2 stimuli gives 50000 stimuli; times 2 repetitions that is exactly 100000
    // presentations.
    stimuli.StimulusRepetition = 2;
    Load(Doc(LevelParam(rows + "]") + Param("Kind", "<String>1</String>"),
             Stim("A", "a.wav", "<Kind>x</Kind>") + Stim("B", "b.wav", "<Kind>y</Kind>")));
    ASSERT_EQ(stimuli.Stimuli.size(), 50000u);
    EXPECT_EQ(stimuli.Parameters.TextValues[1], (std::vector<std::string>{"x", "y"}));
    // The last entry is the final row (60) with B, whose text y has index 1.
    EXPECT_EQ(stimuli.Stimuli[49999].Values, (std::vector<double>{60, 1}));
    EXPECT_EQ(stimuli.Parameters.Values[0].size(), 25000u);  // the level matrix's rows, duplicates kept
    EXPECT_EQ(stimuli.AudioData.size(), 2u);
    // b.wav is the second distinct file, so its audio data sits at index 1.
    EXPECT_EQ(stimuli.FindAudioData(folder / "b.wav"), &stimuli.AudioData[1]);
}

}  // namespace
}  // namespace vorlix::common
