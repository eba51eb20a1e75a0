// Loading a document into the model with its refusals, and a result completed, saved and read back.
#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/model/SelectionsXml.h"
#include "common/model/SpikesXml.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"

namespace vorlix::common {
namespace {

using test::MessageOf;

// Template measurement used by most tests: 48 kHz, divider 1, two repetitions, 0.15 s epochs with
// 0.02 s pre-stimulus, 0.25 s repetition period, two output and two input channels with one
// threshold each, a Level parameter of three rows by two columns, and two stimulus files. The
// leading comment and the Comment setting are there so the tests can check that saving keeps them.
const char* const kTemplate =
    "<?xml version=\"1.0\"?><Vorlix><!--experimenter's note--><Settings><SampleRate>48000</SampleRate>"
    "<SampleRateDevider>1</SampleRateDevider><StimulusRepetition>2</StimulusRepetition><RandomMode>1</RandomMode>"
    "<EpocheLength>0.15</EpocheLength><PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.25</RepetitionPeriod>"
    "<SpikeLength>2.5</SpikeLength><PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold>"
    "<Thresholds>[0.3 0.25]</Thresholds><OutputChannels>[1 2]</OutputChannels><InputChannels>[1 2]</InputChannels>"
    "<Comment>kept as it is</Comment></Settings><Parameters><Parameter><Name>Level</Name><Unit>dB</Unit>"
    "<Level>[40 40;60 55;80 70]</Level></Parameter><Parameter><Name>Freq</Name><Unit>Hz</Unit></Parameter>"
    "</Parameters><Stimuli><Stimulus><Name>A</Name><FileName>a.wav</FileName><RMS>[-10]</RMS><Freq>1000</Freq>"
    "</Stimulus><Stimulus><Name>B</Name><FileName>b.wav</FileName><Freq>2000</Freq></Stimulus></Stimuli></Vorlix>";

// Overwrites one child of Settings. The refusal cases pass an empty value to stand for a missing
// setting.
void SetSetting(pugi::xml_node root, const char* name, const char* value) {
    SetXMLChildValue(FindChild(root, "Settings"), name, value);
}

// 2 channels x 7200 samples with threshold crossings at the given positions of each channel.
test::FakeEpoch Epoch(int index, int stim, int repetition, const std::vector<std::vector<int>>& onsets) {
    // Each channel holds 0.15 s at 48 kHz, so 0.15 * 48000 = 7200 samples, matching the
    // EpochSamples the template yields.
    vvd data(2, std::vector<double>(7200, 0.0));
    // Channels without an onset list stay zero. Every onset plus 9 must stay below 7200.
    for (std::size_t c = 0; c < onsets.size(); ++c) {
        for (int at : onsets[c]) {
            // A falling ramp of ten samples: 0.5, 0.46, ... 0.14. It starts above both thresholds
            // (0.3 and 0.25), so each onset gives exactly one crossing.
            for (int k = 0; k < 10; ++k) data[c][static_cast<std::size_t>(at + k)] = 0.5 - 0.04 * k;
        }
    }
    // The thresholds repeat the template's, so the detector sees the same values the document
    // stores.
    test::FakeEpoch epoch(data, {0.3, 0.25});
    epoch.epoche = index;
    epoch.stim = stim;
    epoch.repetition = repetition;
    return epoch;
}

// Cluster, parameter-window and PSTH selections handed to CompleteResultDocument, so the saved
// result has something to read back under Clusters, ParameterWindows and PSTH.
ResultSelections Selections() {
    ResultSelections selections;
    // One cluster window over two channels, where only channel 1 is active.
    ClusterWindowSelection cluster{"Peak1", "PeakToPeak", std::vector<ClusterChannelSelection>(2)};
    cluster.Channels[1].Active = true;
    // The third value is checked back as Y0 = -0.2 after the round trip.
    cluster.Channels[1].Selections[2] = {0.1, 0.4, -0.2, 0.25, true};
    selections.Clusters = {cluster};
    selections.ParameterWindows = {{"Freq", "Level_1"}, {"Level_2", "Response"}};
    // One entry per channel, each a pair: Signal first, Noise second. The readback checks channel
    // 0's Signal X1 of 25.5 and channel 1's active Noise.
    selections.PSTH = {{{5, 25.5, true}, {100, 140, false}}, {{0, 10, false}, {1, 2, true}}};
    return selections;
}

// Every test gets a fresh temporary folder with the sound files, a document, and empty spike and
// stimulus models.
class ResultDocument : public ::testing::Test {
protected:
    // Files a.wav and b.wav each last 4800 / 48000 = 0.1 s, inside the 0.13 s the template allows.
    // b.wav has two channels. long.wav lasts 0.14 s and r44.wav is sampled at 44.1 kHz; these two
    // exist only to be refused.
    void SetUp() override {
        test::WriteSound(folder / "a.wav", {test::Sine(4800, 48000, 0.5)}, 48000);
        test::WriteSound(folder / "b.wav", {test::Sine(4800, 48000, 0.5), test::Sine(4800, 48000, 0.2)}, 48000);
        test::WriteSound(folder / "long.wav", {test::Sine(6720, 48000, 0.5)}, 48000);
        test::WriteSound(folder / "r44.wav", {test::Sine(4410, 44100, 0.5)}, 44100);
    }

    // Parses the template, applies an optional edit to its root, and then loads it as a template
    // into the fixture's spikes and stimuli. The edit runs before the file names are expanded, so
    // edited file names also resolve in the test folder.
    LoadedMeasurement LoadTemplate(const std::function<void(pugi::xml_node)>& change = {}) {
        doc.LoadFromString(kTemplate);
        if (change) change(doc.Root());
        // Joins the bare file names with the folder path. This is why refusal messages show the
        // folder directly in front of the file name.
        ExpandStimulusFileNames(doc.Root(), folder.Path());
        // The path t.xml is used only for messages, as in the "not a Vorlix file" case.
        return LoadMeasurementModel(doc, (folder / "t.xml"), kLoadTemplate, 1, spikes, stimuli);
    }

    // A recorded result of 12 presentations with spikes, completed and written to result_0001.xml.
    std::string MakeResult() {
        // The sequence holds each of the six stimuli twice, matching StimulusRepetition 2.
        const LoadedMeasurement loaded = LoadTemplate();
        sequence = {0, 1, 2, 3, 4, 5, 3, 0, 5, 1, 4, 2};
        // The call fills repetitions. The same vector then feeds the fake epochs and is later
        // compared with the reloaded RepetitionSequence.
        AddXMLEpoches(doc, sequence, nullptr, repetitions);
        // Each epoch gives channel 0 two crossings (at 1000 + i and at 4000) and channel 1 one
        // crossing (at 2000). Twelve epochs therefore give 12 * 3 = 36 spikes. The onset that
        // moves with i keeps spike positions distinct between epochs.
        for (int i = 0; i < 12; ++i) {
            SetXMLEpocheDone(doc, i, true, {0.3, 0.25});
            spikes.DetectSpikes(Epoch(i, sequence[i], repetitions[i], {{1000 + i, 4000}, {2000}}));
        }
        // This single cluster assignment is why the saved Spikes list holds exactly one element,
        // with SpikeGroup 1, and the rest go to NonSelectedSpikes.
        spikes.SetCluster(0, 1, 0);
        // Completion must come after all epochs are marked done and all spikes are detected,
        // because it writes the settings and selections that the save depends on.
        CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, {0.3, 0.25}, Selections());
        const std::string file = folder / "result_0001.xml";
        SaveResultDocument(doc, file, false, spikes, stimuli);
        return file;
    }

    platform::test::TempFolder folder;
    MeasurementDocument doc;
    TQDSpikes spikes;
    TQDStimuli stimuli;
    std::vector<int> sequence;
    std::vector<int> repetitions;
};

// The derived sample counts follow from the 48 kHz rate: a 0.25 s period gives 12000 samples, a
// 2.5 ms spike gives 120, and a 0.5 ms pre-threshold gives 24. Three level rows times two stimulus
// files give six stimuli. A template carries no stimulus sequence yet.
TEST_F(ResultDocument, TemplateFillsTheModel) {
    const LoadedMeasurement loaded = LoadTemplate();
    const MeasurementSettings& s = loaded.Settings;
    EXPECT_EQ(s.EpochSamples, 7200);
    EXPECT_EQ(s.RepetitionPeriodSamples, 12000);
    EXPECT_EQ(s.OutputPositions, (std::vector<int>{0, 1}));
    EXPECT_EQ(s.Thresholds, (std::vector<double>{0.3, 0.25}));
    EXPECT_EQ(spikes.GetSpikeLengthSamples(), 120);
    EXPECT_EQ(spikes.GetPreSamples(), 24);
    EXPECT_EQ(spikes.GetChannelCount(), 2);
    EXPECT_EQ(stimuli.Stimuli.size(), 6u);
    EXPECT_EQ(stimuli.StimulusRepetition, 2);
    EXPECT_EQ(stimuli.RandomMode, 1);
    EXPECT_TRUE(loaded.StimSequence.empty());
}

// Each case edits one part of the template and expects the exact text of the VxError that loading
// throws.
TEST_F(ResultDocument, LoadRefusesBadDocumentsWithTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(pugi::xml_node)> change;
        std::string message;  // "%F" stands for the test folder
    };
    auto setting = [](const char* name, const char* value) {
        return [=](pugi::xml_node root) { SetSetting(root, name, value); };
    };
    // Builds an edit that walks to the given stimulus (counted from 0) and replaces its file name.
    auto file = [](int stimulus, const char* name) {
        return [=](pugi::xml_node root) {
            pugi::xml_node s = FindChild(root, "Stimuli").first_child();
            for (int i = 0; i < stimulus; ++i) s = s.next_sibling();
            SetXMLChildValue(s, "FileName", name);
        };
    };
    // Fractional, zero and non-numeric dividers all give this same message.
    const std::string invalidDivider = "'SampleRateDevider' missing or invalid in 'Settings'";
    const Case cases[] = {
        {"no SampleRate", [](pugi::xml_node root) { RemoveChildren(FindChild(root, "Settings"), "SampleRate"); },
         "'SampleRate' missing or invalid in 'Settings'"},
        {"SampleRate 0", setting("SampleRate", "0"), "'SampleRate' missing or invalid in 'Settings'"},
        {"SampleRate -48000", setting("SampleRate", "-48000"), "'SampleRate' missing or invalid in 'Settings'"},
        {"SampleRate nan", setting("SampleRate", "nan"), "'SampleRate' missing or invalid in 'Settings'"},
        {"divider 0.5", setting("SampleRateDevider", "0.5"), invalidDivider},
        {"divider 2.5", setting("SampleRateDevider", "2.5"), invalidDivider},
        {"divider 0", setting("SampleRateDevider", "0"), invalidDivider},
        {"divider x", setting("SampleRateDevider", "x"), invalidDivider},
        {"StimulusRepetition 0", setting("StimulusRepetition", "0"), "'StimulusRepetition' must be at least 1"},
        {"no EpocheLength", setting("EpocheLength", ""), "'EpocheLength' missing or invalid in 'Settings'"},
        {"PreStimulus x", setting("PreStimulus", "x"), "'PreStimulus' missing or invalid in 'Settings'"},
        {"no RepetitionPeriod", setting("RepetitionPeriod", ""), "'RepetitionPeriod' missing or invalid in 'Settings'"},
        {"PreStimulus 0.2", setting("PreStimulus", "0.2"), "'PreStimulus' must not exceed 'EpocheLength'"},
        {"PreStimulus -0.1", setting("PreStimulus", "-0.1"), "'PreStimulus' must not be negative"},
        {"EpocheLength 0.3", setting("EpocheLength", "0.3"), "'EpocheLength' must not exceed 'RepetitionPeriod'"},
        {"EpocheLength 1e-6",
         [](pugi::xml_node root) {
             // 1E-6 s at 48 kHz is 0.048 samples, less than one. PreStimulus is set to 0 so the
             // pre-stimulus check, which comes earlier, does not fire first.
             SetSetting(root, "EpocheLength", "1E-6");
             SetSetting(root, "PreStimulus", "0");
         },
         "'EpocheLength' must hold at least one sample"},
        {"RepetitionPeriod 1e9", setting("RepetitionPeriod", "1E9"),
         "'RepetitionPeriod' missing or invalid in 'Settings'"},
        {"Thresholds in rows", setting("Thresholds", "[0.3;0.25]"), "invalid number of Thresholds found in settings"},
        {"three Thresholds", setting("Thresholds", "[0.3 0.25 0.1]"), "invalid number of Thresholds found in settings"},
        {"Level of three columns",
         [](pugi::xml_node root) {
             // With two output channels, Level may only have one or two columns, so a row of three
             // is refused.
             SetXMLChildValue(FindChild(FindChild(root, "Parameters"), "Parameter"), "Level", "[40 40 40]");
         },
         "'Level' must contain either exactly one column or one column for each used output channel"},
        {"OutputChannels [1 1]", setting("OutputChannels", "[1 1]"), "'OutputChannels' contains doublette integer value"},
        {"OutputChannels []", setting("OutputChannels", "[]"), "No 'OutputChannels' specified"},
        {"no OutputChannels", setting("OutputChannels", ""), "No 'OutputChannels' specified"},
        {"OutputChannels [0 1]", setting("OutputChannels", "[0 1]"),
         "Invalid 'OutputChannels' specified (channel indices start at 1)"},
        {"InputChannels [0]", setting("InputChannels", "[0]"),
         "Invalid 'InputChannels' specified (channel indices start at 1)"},
        {"InputChannels [-1 2]", setting("InputChannels", "[-1 2]"),
         "'InputChannels' contains invalid integer value (must be >= 0)"},
        {"0.14 s sound", file(0, "long.wav"),
         "Sound file '%Flong.wav' too long: 0.14 seconds (maximum allowed seconds: 0.13 ( == EpocheLength - "
         "PreStimulus))"},
        {"44.1 kHz sound", file(1, "r44.wav"),
         "Sound file '%Fr44.wav' has SampleRate 44100 (expected SampleRate: 48000)"},
        {"root Foo", [](pugi::xml_node root) { root.set_name("Foo"); }, "'%Ft.xml' is not a Vorlix file"},
        {"no Settings", [](pugi::xml_node root) { root.remove_child("Settings"); }, "Settings missing"},
    };
    // Every case starts from a fresh parse of the template inside LoadTemplate, so edits never
    // pile up.
    for (const Case& c : cases) {
        // An action that does not throw yields "(no error)", so a missing refusal shows up as a
        // readable mismatch.
        std::string message = MessageOf([&] { LoadTemplate(c.change); });
        // Swaps the folder path for %F, so the expected texts do not depend on where the temporary
        // folder lies.
        if (const std::size_t at = message.find(folder.Path()); at != std::string::npos) {
            message.replace(at, folder.Path().size(), "%F");
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// Saves a complete result, then reads it back in result mode into new models. It compares
// sequences, spikes, settings, the leading comment and every selection kind.
TEST_F(ResultDocument, SavedResultReadsBackWhole) {
    const std::string file = MakeResult();
    const int stored = spikes.GetSpikeCount(0) + spikes.GetSpikeCount(1);
    // 36 is the 12 epochs times three crossings produced by MakeResult.
    ASSERT_EQ(stored, 36);

    MeasurementDocument reloaded;
    reloaded.Load(file);
    TQDSpikes readSpikes;
    TQDStimuli readStimuli;
    const LoadedMeasurement loaded = LoadMeasurementModel(reloaded, file, kLoadResult, 1, readSpikes, readStimuli);
    EXPECT_EQ(loaded.StimSequence, sequence);
    EXPECT_EQ(loaded.RepetitionSequence, repetitions);
    ASSERT_EQ(readSpikes.GetSpikeCount(0) + readSpikes.GetSpikeCount(1), stored);
    // Compares one spike's samples to confirm the waveform data survives, not only the spike
    // count.
    EXPECT_EQ(readSpikes.GetSpikeData(1, 0), spikes.GetSpikeData(1, 0));
    EXPECT_EQ(CountXMLEpoches(reloaded, true), 12);

    const pugi::xml_node settings = FindChild(reloaded.Root(), "Settings");
    const std::pair<const char*, const char*> values[] = {
        {"EpocheLengthSamples", "7200"}, {"SpikeLengthSamples", "120"}, {"SpikeLength", "2.5"},
        {"PreThreshold", "0.5"},         {"Thresholds", "[0.3 0.25]"},  {"Comment", "kept as it is"}};
    for (const auto& [name, value] : values) EXPECT_EQ(GetXMLChildValue(settings, name), value) << name;
    // The template's comment before Settings has to stay the root's first child.
    EXPECT_EQ(reloaded.Root().first_child().type(), pugi::node_comment);

    const pugi::xml_node result = FindChild(reloaded.Root(), "Result");
    // Only the one clustered spike goes under Spikes.
    ASSERT_EQ(ElementChildCount(FindChild(result, "Spikes")), 1);
    EXPECT_EQ(GetXMLChildValue(FindChild(FindChild(result, "Spikes"), "Spike"), "SpikeGroup"), "1");
    const std::vector<StoredClusterWindow> clusters = ReadClusters(result);
    ASSERT_EQ(clusters.size(), 1u);
    std::vector<ClusterChannelSelection> channels(2);
    // Stored cluster channels are applied onto a two-channel selection list, as the loader would
    // do.
    ApplyStoredClusterChannels(clusters[0], channels);
    EXPECT_TRUE(channels[1].Active);
    EXPECT_DOUBLE_EQ(channels[1].Selections[2].Y0, -0.2);
    EXPECT_EQ(ReadParameterWindows(result).size(), 2u);
    std::vector<PSTHChannelSelection> psth(2);
    // The 2 is the channel count the stored PSTH entries are applied to.
    ApplyStoredPSTH(ReadPSTH(result), 2, psth);
    EXPECT_DOUBLE_EQ(psth[0].Signal.X1, 25.5);
    EXPECT_TRUE(psth[1].Noise.Active);
}

// A result is saved, reloaded into the same document, completed again and written as text. The
// order of Result's children must stay fixed, and Settings must not gain the appended values
// twice.
TEST_F(ResultDocument, SavingTwiceKeepsTheOrderUnderResult) {
    const std::string file = MakeResult();
    doc.Load(file);  // as the main window reloads a result after saving it
    const LoadedMeasurement loaded = LoadMeasurementModel(doc, file, kLoadResult, 1, spikes, stimuli);
    CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, {0.3, 0.25}, Selections());
    MeasurementDocument saved;
    // Parses the streamed text, so the check sees what a second save would write.
    saved.LoadFromString(ResultDocumentText(doc, false, spikes, stimuli));
    std::vector<std::string> names;
    for (const pugi::xml_node& child : FindChild(saved.Root(), "Result").children()) names.push_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Epoches", "StimulusSequence", "Clusters", "ParameterWindows", "PSTH",
                                               "Spikes", "NonSelectedSpikes"}));
    // Cluster numbers come back only through the cluster windows, so every reloaded spike is unselected.
    EXPECT_EQ(ElementChildCount(FindChild(FindChild(saved.Root(), "Result"), "Spikes")), 0);
    // All 36 spikes of MakeResult come back under NonSelectedSpikes.
    EXPECT_EQ(ElementChildCount(FindChild(FindChild(saved.Root(), "Result"), "NonSelectedSpikes")), 36);
    // The four values of a saving are appended once, in this order, after the template's own children.
    std::vector<std::string> settings;
    // Reads the live document, not the parsed text, so it checks that completing a second time did
    // not append the values again.
    for (const pugi::xml_node& child : FindChild(doc.Root(), "Settings").children()) settings.push_back(child.name());
    EXPECT_EQ(std::vector<std::string>(settings.end() - 3, settings.end()),
              (std::vector<std::string>{"Comment", "EpocheLengthSamples", "SpikeLengthSamples"}));
}

// A result loaded with its spike lists held back as text reads, saves and reports faults as the
// whole tree does; once the lists are replaced, the tree's lists count.
TEST_F(ResultDocument, HeldSpikeListsActAsTheTree) {
    // whole is the reference: the same file loaded with its spike lists in the tree.
    const std::string file = MakeResult();
    std::string text;
    MeasurementDocument whole;
    whole.Load(file);
    TQDSpikes expected;
    TQDStimuli expectedStimuli;
    const LoadedMeasurement loaded = LoadMeasurementModel(whole, file, kLoadResult, 1, expected, expectedStimuli);
    {
        MeasurementDocument held;
        // With held lists the spike elements stay out of the tree, so NonSelectedSpikes appears
        // empty, yet the model still receives every spike.
        held.Load(file, MeasurementDocument::HeldLists::Spikes);
        EXPECT_EQ(ElementChildCount(FindChild(FindChild(held.Root(), "Result"), "NonSelectedSpikes")), 0);
        TQDSpikes read;
        TQDStimuli readStimuli;
        LoadMeasurementModel(held, file, kLoadResult, 1, read, readStimuli);
        // Both channels are compared spike by spike, including each spike's epoch index.
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(read.GetSpikeCount(c), expected.GetSpikeCount(c));
            for (int i = 0; i < read.GetSpikeCount(c); ++i) {
                EXPECT_EQ(read.GetSpikeData(c, i), expected.GetSpikeData(c, i));
                EXPECT_EQ(read.GetEpocheIndex(c, i), expected.GetEpocheIndex(c, i));
            }
        }
        // A save that streams nothing into the lists writes them as they were read (line ends as in
        // the file, which a parse makes the tree's again).
        MeasurementDocument again;
        // SaveToString of the held document writes the held text back. Parsing it once more makes
        // its line ends the tree's, so it can be compared byte for byte with the whole document's
        // save.
        again.LoadFromString(held.SaveToString(false));
        EXPECT_EQ(again.SaveToString(false), whole.SaveToString(false));
        // Completed for saving, the lists are the tree's new, empty ones.
        CompleteResultDocument(held, read, loaded.Settings.EpochSamples, {0.3, 0.25}, {});
        // Counts the pieces still held for the list; none remain once completion has replaced it.
        int pieces = 0;
        held.ForEachListPiece("NonSelectedSpikes", [&](std::span<const pugi::xml_node>) { ++pieces; });
        EXPECT_EQ(pieces, 0);
        // SaveToString writes only the tree, whose new lists are empty, so no spike element
        // appears.
        EXPECT_EQ(held.SaveToString(false).find("<Spike>"), std::string::npos);
    }
    // A fault inside a list is reported when the list is read, as a load of the whole tree reports it.
    text = whole.SaveToString(false);
    // Turns the first SpikeTime tag into malformed XML (an unquoted attribute value) inside a
    // spike list.
    text.replace(text.find("<SpikeTime>"), 11, "<SpikeTime a=1>");
    MeasurementDocument damaged;
    // The damaged text is only parsed here; the fault inside the held list must not surface until
    // the model is loaded.
    damaged.LoadFromString(text, MeasurementDocument::HeldLists::Spikes);
    TQDSpikes read;
    TQDStimuli readStimuli;
    const std::string message = MessageOf([&] { LoadMeasurementModel(damaged, "r.xml", kLoadResult, 1, read, readStimuli); });
    // Both paths must give the same message, so a user sees the same error whichever way the file
    // is opened.
    EXPECT_EQ(message, MessageOf([&] { whole.LoadFromString(text); }));
}

// The spikes are written straight into the file; the text must be the one pugixml writes for the same
// spikes held in the tree, raw and indented, with attributes, comments and escaped texts around them.
TEST_F(ResultDocument, StreamedSpikesGiveTheTextOfTheTree) {
    // Attributes, a comment and texts that need escaping are added around the spike lists, so the
    // streamed writer has to reproduce pugixml's escaping and layout on both sides of them.
    MakeResult();
    pugi::xml_node root = doc.Root();
    root.append_attribute("note") = "a<b & \"c\"";
    pugi::xml_node result = FindChild(root, "Result");
    result.append_attribute("id") = "7";
    result.insert_child_before(pugi::node_comment, FindChild(result, "Spikes")).set_value(" spikes follow ");
    SetXMLChildValue(FindChild(root, "Settings"), "Comment", "x < y & z");
    // Both layouts are checked, since indentation changes the whitespace the writer has to emit
    // around the streamed lists.
    for (const bool indented : {false, true}) {
        const std::string streamed = ResultDocumentText(doc, indented, spikes, stimuli);
        MeasurementDocument tree;
        tree.LoadFromString(streamed);
        // The tree parsed from the stream already holds the spikes; writing them again into its
        // Result makes it the tree form the stream must equal.
        WriteSpikesToXML(FindChild(tree.Root(), "Result"), spikes, stimuli, true);
        // Writing the tree again puts the spikes where the streamed text has them.
        EXPECT_EQ(streamed, tree.SaveToString(indented)) << "indented " << indented;
    }
    // Without spikes both elements are written empty, as in the tree.
    TQDSpikes none;
    // Two channels with no spikes: the streamed text must equal a plain tree save.
    none.SetChannelCount(2);
    EXPECT_EQ(ResultDocumentText(doc, false, none, stimuli), doc.SaveToString(false));
    // After MakeResult the document's own tree keeps both lists empty; the spikes exist only in
    // streamed output.
    EXPECT_NE(doc.SaveToString(false).find("<Spikes/><NonSelectedSpikes/>"), std::string::npos);
}

// Each incomplete document names the first missing node, checked in the order Settings, Result,
// Epoches.
TEST_F(ResultDocument, SavingRefusesAnIncompleteDocument) {
    const std::pair<const char*, const char*> cases[] = {
        {"<Vorlix><Result><Epoches/></Result></Vorlix>", "Settings node unexpectedly missing"},
        {"<Vorlix><Settings/></Vorlix>", "Result node unexpectedly missing"},
        {"<Vorlix><Settings/><Result/></Vorlix>", "Epoche node unexpectedly missing"},
    };
    for (const auto& [text, message] : cases) {
        doc.LoadFromString(text);
        EXPECT_EQ(MessageOf([&] { CompleteResultDocument(doc, spikes, 1, {}, {}); }), message);
    }
    std::vector<std::string> waits;
    // A minimal complete document. The wait callback records every progress text.
    doc.LoadFromString("<Vorlix><Settings><SaveSpikeParams>0</SaveSpikeParams></Settings><Result><Epoches/></Result>"
                       "</Vorlix>");
    const auto wait = [&](const std::string& text) { waits.push_back(text); };
    // Completing reports three dots, and writing the text reports two. The fixture's spikes have
    // no channels, so no further texts follow.
    CompleteResultDocument(doc, spikes, 1, {}, {}, wait);
    ResultDocumentText(doc, false, spikes, stimuli, wait);
    EXPECT_EQ(waits, (std::vector<std::string>{"Saving result, please wait...", "Saving result, please wait.."}));
}

// The wait text grows by one dot before every hundredth channel, from two dots up to ten, then starts at one.
TEST_F(ResultDocument, SavingShowsADotMorePerHundredChannels) {
    // 1001 channels give eleven texts from the writer (2, 3 ... 10, 1, 2), after the three-dot
    // text from completion.
    TQDSpikes many;
    many.SetChannelCount(1001);
    std::vector<std::size_t> dots;
    doc.LoadFromString("<Vorlix><Settings/><Result><Epoches/></Result></Vorlix>");
    const auto wait = [&](const std::string& text) {
        // The text must start with the fixed prefix; rfind from position 0 tests only that prefix.
        EXPECT_EQ(text.rfind("Saving result, please wait", 0), 0u) << text;
        // The count of trailing dots.
        dots.push_back(text.size() - text.find_last_not_of('.') - 1);
    };
    CompleteResultDocument(doc, many, 1, {}, {}, wait);
    ResultDocumentText(doc, false, many, stimuli, wait);
    EXPECT_EQ(dots, (std::vector<std::size_t>{3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
}

TEST_F(ResultDocument, LoadRefusesDamagedResults) {
    // Every case edits a fresh parse of the same saved file, so the cases stay independent.
    const std::string saved = test::ReadFile(MakeResult());
    struct Case {
        const char* what;
        std::function<void(pugi::xml_node)> change;
        std::string message;
    };
    auto spikeIndex = [](const char* value) {
        return [=](pugi::xml_node root) {
            // Edits the first unselected spike. StimIndex is counted from 1, so 0 and 7 (one past
            // the six stimuli) are both out of range.
            SetXMLChildValue(FindChild(FindChild(FindChild(root, "Result"), "NonSelectedSpikes"), "Spike"), "StimIndex",
                             value);
        };
    };
    auto sequenceText = [](const char* text) {
        return [=](pugi::xml_node root) { SetXMLChildValue(FindChild(root, "Result"), "StimulusSequence", text); };
    };
    const Case cases[] = {
        {"spike StimIndex 0", spikeIndex("0"), "'StimIndex' out of range in result"},
        {"spike StimIndex count + 1", spikeIndex("7"), "'StimIndex' out of range in result"},
        {"sequence entry 0", sequenceText("[0 2 3 4 5 6 4 1 6 2 5 3]"), "'StimulusSequence' out of range in result"},
        {"sequence entry 7", sequenceText("[7 2 3 4 5 6 4 1 6 2 5 3]"), "'StimulusSequence' out of range in result"},
        {"sequence too short", sequenceText("[1 2 3]"),
         "RepetitionSequence and StimSequence unexpectedly have different size"},
        {"RepetitionIndex 0",
         [](pugi::xml_node root) {
             // RepetitionIndex is also counted from 1, so 0 is out of range.
             SetXMLChildValue(FindChild(FindChild(FindChild(root, "Result"), "Epoches"), "Epoche"), "RepetitionIndex",
                              "0");
         },
         "'RepetitionIndex' out of range in result"},
        {"EpocheLengthSamples 7198", [](pugi::xml_node root) { SetSetting(root, "EpocheLengthSamples", "7198"); },
         "'EpocheLengthSamples' does not match 'EpocheLength' in 'Settings'"},
        {"no Result", [](pugi::xml_node root) { root.remove_child("Result"); }, "Vorlix file contains no result"},
    };
    for (const Case& c : cases) {
        doc.LoadFromString(saved);
        c.change(doc.Root());
        EXPECT_EQ(MessageOf([&] { LoadMeasurementModel(doc, "r.xml", kLoadResult, 1, spikes, stimuli); }), c.message)
            << c.what;
    }
}

// In result mode the stored sample counts are kept as long as they lie close to the computed ones.
TEST_F(ResultDocument, StoredResultsKeepTheirSampleCountsAndDivider) {
    const std::string saved = test::ReadFile(MakeResult());
    doc.LoadFromString(saved);
    SetSetting(doc.Root(), "EpocheLengthSamples", "7199");
    // 7199 is one below the computed 7200 and is kept as stored.
    EXPECT_EQ(LoadMeasurementModel(doc, "r.xml", kLoadResult, 1, spikes, stimuli).Settings.EpochSamples, 7199);
    // A divider that a template refuses still opens a stored result.
    doc.LoadFromString(saved);
    // Without the stored counts the load derives them from the divided rate.
    RemoveChildren(FindChild(doc.Root(), "Settings"), "EpocheLengthSamples");
    RemoveChildren(FindChild(doc.Root(), "Settings"), "SpikeLengthSamples");
    RemoveChildren(FindChild(doc.Root(), "Result"), "Spikes");
    RemoveChildren(FindChild(doc.Root(), "Result"), "NonSelectedSpikes");
    SetSetting(doc.Root(), "SampleRateDevider", "2.5");
    const LoadedMeasurement loaded = LoadMeasurementModel(doc, "r.xml", kLoadResult, 1, spikes, stimuli);
    // 48000 / 2.5 = 19200, and 0.15 s * 19200 = 2880 samples.
    EXPECT_DOUBLE_EQ(loaded.Settings.SpikeSampleRate(), 19200);
    EXPECT_EQ(loaded.Settings.EpochSamples, 2880);

    // 0.35 s at 44.1 kHz is 15435 samples; a result of a build that truncated stored 15434.
    doc.LoadFromString("<Settings><SampleRate>44100</SampleRate><EpocheLength>0.35</EpocheLength>"
                       "<PreStimulus>0</PreStimulus><RepetitionPeriod>0.5</RepetitionPeriod>"
                       "<OutputChannels>[1]</OutputChannels><InputChannels>[1]</InputChannels></Settings>");
    // With false, the count is computed from the seconds. With true, a stored EpocheLengthSamples
    // is taken instead.
    EXPECT_EQ(ReadMeasurementSettings(doc.Root(), false, 1).EpochSamples, 15435);
    SetXMLChildValue(doc.Root(), "EpocheLengthSamples", "15434");
    EXPECT_EQ(ReadMeasurementSettings(doc.Root(), true, 1).EpochSamples, 15434);
    EXPECT_EQ(ReadMeasurementSettings(doc.Root(), false, 1).EpochSamples, 15435);
}

// Level rows appended from another document keep one value for each output column, and the stimuli
// and sequence grow to match.
TEST_F(ResultDocument, AppendedLevelRowsStayFullRows) {
    LoadTemplate();
    sequence = {0, 1, 2, 3, 4, 5};
    AddXMLEpoches(doc, sequence, nullptr, repetitions);
    const pugi::xml_node level = FindChild(FindChild(FindChild(doc.Root(), "Parameters"), "Parameter"), "Level");
    MeasurementDocument appended;
    appended.LoadFromString("<Any><Settings><Level>[90 85]</Level></Settings></Any>");
    // Two columns are returned, one for each output channel, and the row 90 85 is appended as a
    // whole row.
    EXPECT_EQ(AppendLevelRows(doc.Root(), appended.Root(), 2, 2).size(), 2u);
    EXPECT_EQ(ElementText(level), "[40 40;60 55;80 70;90 85]");

    // One column on a result of two level columns: the value serves both outputs, and the result reloads.
    appended.LoadFromString("<Any><Settings><Level>[95;100]</Level></Settings></Any>");
    // A one-column input of two rows is widened, so each value fills both columns.
    const vved columns = AppendLevelRows(doc.Root(), appended.Root(), 2, 2);
    EXPECT_EQ(ElementText(level), "[40 40;60 55;80 70;90 85;95 95;100 100]");
    // Two new level rows times two files add four stimuli, giving ten.
    stimuli.AddLevels(doc.Root(), columns);
    const std::vector<int> added{6, 7, 9};
    sequence.insert(sequence.end(), added.begin(), added.end());
    // The added positions are written 1-based, so 6, 7 and 9 appear as 7, 8 and 10.
    AppendStimulusSequence(doc.Root(), added);
    EXPECT_EQ(GetXMLChildValue(FindChild(doc.Root(), "Result"), "StimulusSequence"), "[1 2 3 4 5 6 7 8 10]");
    const std::vector<int> addedRepetitions{0, 0, 0};
    // The added repetitions are passed in here, whereas earlier calls let AddXMLEpoches fill them
    // in.
    AddXMLEpoches(doc, sequence, &addedRepetitions, repetitions);
    LoadMeasurementModel(doc, "r.xml", kLoadReread, 1, spikes, stimuli);
    ASSERT_EQ(stimuli.Stimuli.size(), 10u);
    // The last stimulus joins the last level row (100 100) with file B's Freq 2000.
    EXPECT_EQ(stimuli.Stimuli[9].Values, (std::vector<double>{100, 100, 2000}));

    appended.LoadFromString("<Any><Stimuli/></Any>");
    // An appended document without a Level setting adds nothing and throws nothing.
    EXPECT_TRUE(AppendLevelRows(doc.Root(), appended.Root(), 2, 2).empty());
    const std::pair<const char*, const char*> refused[] = {
        {"[]", "'Level' does not contain valid lavels in 'Level' parameter"},
        {"[90 85 80]", "'Level' must contain either exactly one column or one column for each used output channel"},
        {"[90 85;80]", "'Level' contains rows with different number of values: 90 85;80"},
    };
    for (const auto& [text, message] : refused) {
        appended.LoadFromString(std::string("<Any><Settings><Level>") + text + "</Level></Settings></Any>");
        EXPECT_EQ(MessageOf([&] { AppendLevelRows(doc.Root(), appended.Root(), 2, 2); }), message) << text;
    }
    appended.LoadFromString("<Any><Settings><Level>[90]</Level></Settings></Any>");
    // Any child of Parameters other than Parameter makes the append fail.
    FindChild(doc.Root(), "Parameters").append_child("Other");
    EXPECT_EQ(MessageOf([&] { AppendLevelRows(doc.Root(), appended.Root(), 2, 2); }),
              "Invalid subnode name in Parameters");
    // A document whose parameters lack Level cannot take level rows.
    doc.LoadFromString("<Vorlix><Parameters><Parameter><Name>Freq</Name></Parameter></Parameters></Vorlix>");
    EXPECT_EQ(MessageOf([&] { AppendLevelRows(doc.Root(), appended.Root(), 2, 2); }),
              "Level parameter not found in current measurement");
}

TEST(ChannelPositions, LargestPositionMustBeAvailable) {
    // Positions are 0-based against a count of 4, so 3 is the largest allowed. The message reports
    // indices 1-based, as they are typed.
    EXPECT_NO_THROW(CheckChannelPositions({0, 3}, 4, "OutputChannels"));
    EXPECT_EQ(MessageOf([] { CheckChannelPositions({0, 4}, 4, "InputChannels"); }),
              "Invalid 'InputChannels' specified (maximum available channel index is 4)");
}

// The spike length as typed in milliseconds, 1 us to 20 ms, at four rates: a spike detected with it is saved
// and read back sample for sample. Rounding can go wrong only where a length lies next to a whole or half
// sample: every microsecond on either side of each of those is checked, and a sampled sweep covers the rest.
TEST(SpikeLengthRoundTrip, EveryLengthBesideASampleEdgeAndASweepAtEveryRate) {
    // One stimulus with one Level parameter, so that written spikes can refer to a stimulus.
    TQDStimuli stimuli;
    stimuli.Parameters.RegisterParameter("Level_1", "dB", false, false);
    stimuli.Stimuli.emplace_back("A", "/a.wav", 0, std::vector<double>{60}, std::vector<std::string>{""});
    MeasurementDocument doc;
    // 20000 us is the 20 ms upper end of the lengths tried.
    constexpr int kLongestUs = 20000;
    constexpr int kSweepStep = 97;  // prime: the sweep meets every phase against the sample grid
    int checked = 0;
    for (double rate : {25000.0, 44100.0, 48000.0, 50000.0}) {
        std::set<int> lengths;
        for (int us = 1; us <= kLongestUs; us += kSweepStep) {
            lengths.insert(us);
        }
        // Walks every half-sample boundary at this rate. At 48 kHz a half sample is 0.5 * 1e6 /
        // 48000 ≈ 10.42 us, so 10 and 11 us are added. The loop runs one microsecond past the
        // range so the last boundary's lower neighbour is included too.
        for (double half = 0.5; half * 1e6 / rate <= kLongestUs + 1; half += 0.5) {
            const double edge = half * 1e6 / rate;
            for (int us : {static_cast<int>(std::floor(edge)), static_cast<int>(std::ceil(edge))}) {
                if (us >= 1 && us <= kLongestUs) {
                    lengths.insert(us);
                }
            }
        }
        for (int us : lengths) {
            // The length is typed in milliseconds, as a user would enter it, and goes through
            // DoubleToStr just as a document would hold it.
            doc.LoadFromString("<Vorlix><Settings><SpikeLength>" + DoubleToStr(us / 1000.0) +
                               "</SpikeLength></Settings><Result/></Vorlix>");
            pugi::xml_node settings = FindChild(doc.Root(), "Settings");
            TQDSpikes saved;
            ReadSpikeWindow(settings, saved);
            saved.SetSampleRate(rate, 1);
            const int samples = saved.GetSpikeLengthSamples();
            // Lengths shorter than one sample give no window and are skipped.
            if (samples == 0) continue;
            // One channel of samples + 1 values, all 1.0 against threshold 0.5, which gives
            // exactly one spike whose window fits the data.
            saved.DetectSpikes(test::FakeEpoch({std::vector<double>(static_cast<std::size_t>(samples) + 1, 1.0)}, {0.5}));
            // Stores the spike window, including its sample count, before the spikes are written
            // and the document is reparsed.
            WriteSpikeWindow(settings, saved);
            WriteSpikesToXML(FindChild(doc.Root(), "Result"), saved, stimuli, false);
            doc.LoadFromString(doc.SaveToString(false));
            settings = FindChild(doc.Root(), "Settings");
            TQDSpikes loaded;
            ReadSpikeWindow(settings, loaded);
            loaded.SetSampleRate(rate, 1);
            // Aligns the reloaded sample count with the stored one before reading, so a length
            // that rounds differently from milliseconds still reads the saved spike.
            AlignSpikeLengthSamples(settings, loaded);
            ASSERT_NO_THROW(loaded.ReadSpikesFromXML(FindChild(FindChild(doc.Root(), "Result"), "NonSelectedSpikes"),
                                                     {1, 1, 1, 1 << 20}))
                << rate << " Hz " << us << " us";
            ASSERT_EQ(loaded.GetSpikeCount(0), 1);
            ASSERT_EQ(loaded.GetSpikeData(0, 0), saved.GetSpikeData(0, 0)) << rate << " Hz " << us << " us";
            ++checked;
        }
    }
    // Makes sure the sweep and edge sets really covered thousands of lengths, and did not mostly
    // skip them.
    EXPECT_GT(checked, 8000);
}

}  // namespace
}  // namespace vorlix::common
