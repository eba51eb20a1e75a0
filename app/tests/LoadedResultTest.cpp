// A saved measurement taken up again in the program as composed: its level columns, reloading and
// rescanning its epochs, a new spike length, its stored cluster axes, and the refusals of loading,
// appending and starting a run.
#include <algorithm>
#include <sstream>
#include <tuple>

#include "ComposedRunFixture.h"
#include "common/text/Numbers.h"
#include "platform/chart/ChartWidget.h"
#include "windows/TformCluster.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/DialogDriver.h"

#include <QLineEdit>
#include <QPushButton>

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// The numbers of a bracketed list such as "[40 40 -6]", sorted.
std::vector<double> SortedValues(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '[' || c == ']' || c == ';'; }, ' ');
    std::istringstream in(text);
    std::vector<double> values;
    for (double v = 0; in >> v;) values.push_back(v);
    std::sort(values.begin(), values.end());
    return values;
}

// The Thresholds texts of every Epoche of the document in memory.
std::vector<std::string> EpocheThresholds(TformQuandor& w) {
    std::vector<std::string> texts;
    for (pugi::xml_node epoche : w.Document().Root().child("Result").child("Epoches").children("Epoche")) {
        texts.emplace_back(epoche.child("Thresholds").text().get());
    }
    return texts;
}

// Channel, position and threshold of every spike of the store, in store order.
std::vector<std::tuple<int, int, int, double>> SpikeList(TformQuandor& w) {
    std::vector<std::tuple<int, int, int, double>> list;
    const common::TQDSpikes& spikes = w.GetSpikes();
    for (int c = 0; c < spikes.GetChannelCount(); ++c) {
        for (const common::TQDSpike& s : spikes.GetChannelSpikes(c)) {
            list.emplace_back(c, s.EpocheIndex, s.SpikePosition, s.Threshold);
        }
    }
    return list;
}

class LoadedResultTest : public ComposedRunTest {
protected:
    // Runs and saves the demo, loads the result, reads its epochs back with "Reload epoches" and raises
    // the current thresholds above those recorded (0.3 and 0.25); the spikes as recorded.
    std::vector<std::tuple<int, int, int, double>> ReviewWithRaisedThresholds(TformQuandor& w, const std::string& folder) {
        const std::string saved = RunAndSave(w, folder);
        EXPECT_TRUE(w.LoadResult(saved)) << Failures();
        w.Action("btnReloadEpoches")->trigger();
        EXPECT_EQ(w.GetEpoches().GetEpocheCount(), kPresentations);
        const auto recorded = SpikeList(w);
        w.SetThreshold(0, 0.45, false);
        w.SetThreshold(1, 0.35, false);
        return recorded;
    }
};

// A parameter "Level shift" is a level column by its element name Level_shift: the Level list of every
// saved spike holds the same values as that of its Epoche.
TEST_F(LoadedResultTest, SpikesAndEpochesListTheSameLevelColumns) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((templates + "demo.xml").c_str()));
    pugi::xml_node parameter = doc.child("Vorlix").child("Parameters").append_child("Parameter");
    parameter.append_child("Name").text().set("Level shift");
    parameter.append_child("Unit").text().set("dB");
    for (pugi::xml_node stimulus : doc.child("Vorlix").child("Stimuli").children("Stimulus")) {
        stimulus.append_child("Level_shift").text().set("-6");
    }
    ASSERT_TRUE(doc.save_file((templates + "demo.xml").c_str()));
    TformQuandor& w = Open();
    const std::string saved = RunAndSave(w, "levels");

    pugi::xml_document result;
    ASSERT_TRUE(result.load_file(saved.c_str()));
    std::vector<std::string> epocheLevels;
    for (pugi::xml_node epoche : result.child("Vorlix").child("Result").child("Epoches").children("Epoche")) {
        epocheLevels.emplace_back(epoche.child("Level").text().get());
    }
    ASSERT_EQ(epocheLevels.size(), static_cast<std::size_t>(kPresentations));
    int spikes = 0;
    for (const char* list : {"Spikes", "NonSelectedSpikes"}) {
        for (pugi::xml_node spike : result.child("Vorlix").child("Result").child(list).children("Spike")) {
            const int epoche = spike.child("EpocheIndex").text().as_int();
            ASSERT_TRUE(epoche >= 1 && epoche <= kPresentations) << epoche;
            const std::vector<double> levels = SortedValues(spike.child("Level").text().get());
            EXPECT_EQ(levels, SortedValues(epocheLevels[static_cast<std::size_t>(epoche - 1)])) << "spike " << spikes;
            EXPECT_EQ(levels.size(), 3u);
            EXPECT_EQ(std::count(levels.begin(), levels.end(), -6.0), 1);
            EXPECT_FALSE(spike.child("Level_shift"));
            ++spikes;
        }
    }
    EXPECT_GT(spikes, 100);
}

// "Rescan spikes": No changes nothing; Yes writes the current thresholds into every Epoche and detects
// every spike anew with them.
TEST_F(LoadedResultTest, RescanSpikesNoChangesNothingYesWritesTheCurrentThresholds) {
    TformQuandor& w = Open();
    const auto recorded = ReviewWithRaisedThresholds(w, "rescan");
    ASSERT_GT(recorded.size(), 100u);

    struct Case {
        int answer;
        const char* thresholds;
        double channel0;
        double channel1;
    };
    for (const Case& c : {Case{platform::IDNO, "[0.3 0.25]", 0.3, 0.25}, Case{platform::IDYES, "[0.45 0.35]", 0.45, 0.35}}) {
        SCOPED_TRACE(c.thresholds);
        prompter->ExpectButton(PromptKind::Question,
                               "Are you sure, that you want to rescan all spikes with current threshold (all "
                               "individual epoche thresholds will be cleared)?",
                               c.answer);
        w.Action("btnRescanSpikes")->trigger();
        EXPECT_EQ(EpocheThresholds(w), std::vector<std::string>(kPresentations, c.thresholds)) << Failures();
        EXPECT_EQ(w.GetEpoches().GetEpocheCount(), kPresentations);
        const auto spikes = SpikeList(w);
        ASSERT_FALSE(spikes.empty());
        for (const auto& [channel, epoche, position, threshold] : spikes) {
            EXPECT_EQ(threshold, channel == 0 ? c.channel0 : c.channel1) << channel << "/" << epoche << "/" << position;
        }
        if (c.answer == platform::IDNO) {
            EXPECT_EQ(spikes, recorded);
            continue;
        }
        // Every simulated spike crosses the higher thresholds too, later or at the same sample.
        ASSERT_EQ(spikes.size(), recorded.size());
        int later = 0;
        for (std::size_t i = 0; i < spikes.size(); ++i) {
            EXPECT_EQ(std::get<0>(spikes[i]), std::get<0>(recorded[i])) << i;
            EXPECT_EQ(std::get<1>(spikes[i]), std::get<1>(recorded[i])) << i;
            EXPECT_GE(std::get<2>(spikes[i]), std::get<2>(recorded[i])) << i;
            later += std::get<2>(spikes[i]) > std::get<2>(recorded[i]) ? 1 : 0;
        }
        EXPECT_GT(later, 0);
    }
}

// "Adjust Spike-Length" in the number entry: the spikes are detected anew with the new length, each epoch
// with its own thresholds (not the current ones), and the Epoche entries keep theirs.
TEST_F(LoadedResultTest, AdjustSpikeLengthDetectsTheSpikesAnewWithEachEpochsOwnThresholds) {
    TformQuandor& w = Open();
    const auto recorded = ReviewWithRaisedThresholds(w, "length");
    ASSERT_GT(recorded.size(), 100u);

    windows::TformSetParameters& entry = *w.SetParametersDialog;
    QString offered;
    windows::test::WhileModal([&] {
        offered = entry.led1->text();
        entry.led1->setText("1.5");
        entry.btnOk->click();
    });
    w.Action("miAdjustSpikeLength")->trigger();
    EXPECT_EQ(common::StrToDouble(offered.toStdString()), 2.5);
    EXPECT_DOUBLE_EQ(w.GetSpikes().GetSpikeLength(), 0.0015);
    EXPECT_EQ(w.GetSpikes().GetSpikeLengthSamples(), 72);
    EXPECT_EQ(SpikeList(w), recorded);
    for (int c = 0; c < kElectrodes; ++c) {
        for (const common::TQDSpike& s : w.GetSpikes().GetChannelSpikes(c)) {
            EXPECT_EQ(s.Data.size(), 72u);
        }
    }
    EXPECT_EQ(EpocheThresholds(w), std::vector<std::string>(kPresentations, "[0.3 0.25]"));
}

// A stored cluster window's axis bounds are applied each on its own when it is a number.
TEST_F(LoadedResultTest, StoredClusterAxisBoundsApplyEachWhenANumber) {
    TformQuandor& w = Open();
    const std::string saved = RunAndSave(w, "axes");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(saved.c_str()));
    pugi::xml_node clusters = doc.child("Vorlix").child("Result").child("Clusters");
    while (clusters.first_child()) clusters.remove_child(clusters.first_child());
    struct Stored {
        const char* x;
        const char* y;
        const char* bounds[4];  // Xmin, Xmax, Ymin, Ymax
    };
    const Stored stored[] = {{"PeakToPeak", "TrigToPeak", {"100", "none", "200", "900"}},
                             {"TrigToPeak", "PeakToPeak", {"", "700", "300", "x"}}};
    for (const Stored& s : stored) {
        pugi::xml_node cluster = clusters.append_child("Cluster");
        cluster.append_child("X").text().set(s.x);
        cluster.append_child("Y").text().set(s.y);
        const char* names[] = {"Xmin", "Xmax", "Ymin", "Ymax"};
        for (int i = 0; i < 4; ++i) cluster.append_child(names[i]).text().set(s.bounds[i]);
    }
    const std::string edited = ResultFolder("axes") + "result_0002.xml";
    ASSERT_TRUE(doc.save_file(edited.c_str()));
    ASSERT_TRUE(w.LoadResult(edited)) << Failures();

    const std::vector<QWidget*> windows = w.ClusterWindowList();
    ASSERT_EQ(windows.size(), 2u);
    auto range = [&](std::size_t i, platform::chart::AxisId id) {
        const auto& axis = AnalysisWindows::Cluster(windows[i])->Chart().model().axis(id);
        return std::make_pair(axis.minimum(), axis.maximum());
    };
    const common::QDSpikeParameters& parameters = w.GetSpikes().Parameters;
    const double peakToPeakMax = parameters.Max[static_cast<std::size_t>(parameters.IndexOf("PeakToPeak"))];
    const double trigToPeakMin = parameters.Min[static_cast<std::size_t>(parameters.IndexOf("TrigToPeak"))];
    EXPECT_EQ(range(0, platform::chart::BottomAxis), std::make_pair(100.0, peakToPeakMax));
    EXPECT_EQ(range(0, platform::chart::LeftAxis), std::make_pair(200.0, 900.0));
    EXPECT_EQ(range(1, platform::chart::BottomAxis), std::make_pair(trigToPeakMin, 700.0));
    EXPECT_EQ(range(1, platform::chart::LeftAxis), std::make_pair(300.0, peakToPeakMax));
}

// Without thresholds anywhere a template warns and takes 0.4; appending needs a result; a run whose
// result folder cannot be made does not start.
TEST_F(LoadedResultTest, TemplateAndRunRefusalsReachTheUser) {
    const std::string blocker = tree.root.Path() + "blocker";
    std::ofstream(blocker) << "a file";
    WriteSetting("Settings", "ResultPathRoot", blocker + "/Results/");
    WriteTemplate(templates + "unset.xml", {{"Thresholds", ""}});
    TformQuandor& w = Open();

    prompter->Expect(PromptKind::Warning, "At least one threshold was never specified and set to 0.4 as default");
    ASSERT_TRUE(w.LoadTemplate(templates + "unset.xml")) << Failures();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(w.GetThreshold(0), 0.4);
    EXPECT_EQ(w.GetThreshold(1), 0.4);

    prompter->Expect(PromptKind::Error, "Appending data currently not possible!");
    EXPECT_FALSE(w.AppendMeasurement(templates + "demo.xml"));

    platform::ScriptedAnswer subPath;
    subPath.text = "x";
    prompter->Expect(PromptKind::Input, "Please enter a subdirectory for the results", subPath);
    prompter->Expect(PromptKind::Error, "Cannot create result path '" + blocker + "/Results/x_0001'");
    w.Action("btnRun")->trigger();
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_EQ(w.GetState(), 1);
    EXPECT_FALSE(std::filesystem::exists(blocker + "/Results"));
}

// A loaded result refuses an append of a missing file, and "Reload epoches" without the epoch file.
TEST_F(LoadedResultTest, AppendAndReloadRefusalsReachTheUser) {
    TformQuandor& w = Open();
    RunAndSave(w, "refusals");
    ASSERT_EQ(w.GetState(), 2);

    const std::string missing = templates + "missing.xml";
    prompter->Expect(PromptKind::Error, "File to append cannot be found: " + missing);
    EXPECT_FALSE(w.AppendMeasurement(missing));

    const std::string epochFile = ResultFolder("refusals") + "epoches.pcm";
    std::filesystem::rename(epochFile, epochFile + ".away");
    prompter->Expect(PromptKind::Error, "Epoche file '" + epochFile + "' cannot be found");
    w.Action("btnReloadEpoches")->trigger();
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), 0);
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

}  // namespace
}  // namespace vorlix::app::test
