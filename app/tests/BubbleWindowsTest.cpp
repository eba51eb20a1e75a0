// Parameter windows and the search through the real main window, engine and Simulation driver: a tuning
// measurement counted into bubbles with vector strength, and a search played row by row from its plot.
#include <QTableWidget>

#include "MeasurementRunFixture.h"
#include "TuningTemplate.h"
#include "app/AnalysisWindows.h"
#include "app/BubbleWindows.h"
#include "common/model/TQDSpikes.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "windows/TformBubbleData.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformCluster.h"
#include "windows/TformPSTH.h"
#include "windows/TformStimuli.h"
#include "windows/TformVectorStrength.h"
#include "windows/tests/ChartMouse.h"

namespace vorlix::app::test {
namespace {

// The exact text of the exception that btnSearchClick throws when the chosen pair is refused for
// search.
constexpr const char* kDoublettes =
    "Parameter combination cannot be used for search stimulus selection, because a parameter contains doublette values";

// Writes the tuning tones into templates before each test. windows_ keeps the analysis windows
// that were registered while the main window started.
class BubbleWindowsTest : public MeasurementRunTest {
protected:
    void SetUp() override {
        MeasurementRunTest::SetUp();
        WriteTuningTones(templates);
    }

    void WriteTuningTemplate(const std::string& name, const std::string& levels, bool index) {
        test::WriteTuningTemplate(templates, name, levels, index);
    }

    TformQuandor& StartWithWindows() {
        // Registering inside the Start callback makes the analysis windows exist before the test
        // drives the main window.
        TformQuandor& w = Start([this](TformQuandor& main) { windows_ = AnalysisWindows::Register(main); });
        w.resize(1400, 1000);
        return w;
    }

    // Loads the template the way a command line would, through a measure command with a result
    // path. The caller's checks then require state 1.
    void Load(TformQuandor& w, const std::string& name, const std::string& folder) {
        std::filesystem::create_directories(ResultFolder(folder));
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + name, "resultpath=" + folder});
        ASSERT_EQ(w.GetState(), 1) << Failures();
    }

    int Parameter(TformQuandor& w, const std::string& name) { return w.GetStimuli().Parameters.IndexOf(name); }

    // Replaces the selection hook, so every request for an axis pair returns (x, y) without
    // showing a dialog.
    void ChooseParameters(TformQuandor& w, int x, int y) {
        w.Hooks().selectParameters = [x, y](const std::vector<std::string>&, bool) {
            return std::optional<std::pair<int, int>>(std::make_pair(x, y));
        };
    }

    // Reads the engine log into a 1 << 22 = 4194304 byte buffer. It gives "" when simControl is
    // missing or does not return 1.
    std::string Log() {
        std::vector<char> buffer(1 << 22);
        if (simControl == nullptr || simControl("command=log", buffer.data(), static_cast<int>(buffer.size())) != 1) {
            return {};
        }
        return buffer.data();
    }

    // Processes events until the condition holds (false after the timeout).
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    // Relayouts first, so that the bubble's data coordinates are mapped to pixels with the chart's
    // current geometry. It then sends a left press and release at that pixel.
    void ClickBubble(windows::TformBubblePlot& plot, int b) {
        plot.Chart().relayout();
        const QPointF at = windows::test::PixelOf(plot.Chart(), plot.Grid().BubbleX[static_cast<std::size_t>(b)],
                                                  plot.Grid().BubbleY[static_cast<std::size_t>(b)]);
        windows::test::SendMouse(plot.Chart(), QEvent::MouseButtonPress, at.toPoint(), Qt::LeftButton, Qt::LeftButton);
        windows::test::SendMouse(plot.Chart(), QEvent::MouseButtonRelease, at.toPoint(), Qt::LeftButton, Qt::NoButton);
    }

    BubbleWindows& Bubbles() { return *windows_->bubbleWindows; }

    std::shared_ptr<AnalysisWindows> windows_;
};

TEST_F(BubbleWindowsTest, SearchPlaysRowsFromThePlotAndTheListAndStopsClean) {
    WriteTuningTemplate("tuning.xml", "[25;50;60;70]", true);
    WriteTuningTemplate("search.xml", "[70]", true);
    TformQuandor& w = StartWithWindows();

    // Frequency and index name each tone at every level row: the message and no engine set-up.
    Load(w, "tuning.xml", "tuning");
    ChooseParameters(w, Parameter(w, "Frequency"), Parameter(w, "Index"));
    Control("command=logclear");
    try {
        w.btnSearchClick();
        // This line is reached only when no exception is thrown.
        ADD_FAILURE() << "no doublette refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kDoublettes);
    }
    EXPECT_EQ(Log().find("command=init"), std::string::npos);
    EXPECT_EQ(w.GetState(), 1);

    Load(w, "search.xml", "search");
    const int frequency = Parameter(w, "Frequency");
    const int index = Parameter(w, "Index");
    ChooseParameters(w, frequency, index);
    w.btnSearchClick();
    // The search runs in state 5. Stopping it brings the state back to 1.
    ASSERT_EQ(w.GetState(), 5) << Failures();
    QPointer<windows::TformBubblePlot> plot = Bubbles().SearchPlot;
    ASSERT_FALSE(plot.isNull());
    EXPECT_TRUE(plot->IsSearch());
    EXPECT_EQ(plot->FormId(), "formSearchParam");
    // The grid is 4 x 4. Only the marked bubble has the value 1.0 and the other 15 have -1.0. Row
    // r sits at bubble r * 4 + r, so row 2 is bubble 10 and row 3 is bubble 15, while bubble 1 has
    // no row.
    EXPECT_EQ(plot->Grid().Count(), 16);
    EXPECT_EQ(plot->Marked(), 0);
    EXPECT_EQ(plot->Values()[0], 1.0);
    EXPECT_EQ(std::count(plot->Values().begin(), plot->Values().end(), -1.0), 15);
    EXPECT_EQ(windows_->formStimuli->SelectedRow(), 0);
    // Waits for epochs to arrive, so that the click below lands on a search that is already
    // running.
    ASSERT_TRUE(WaitFor([&] { return w.GetEpoches().GetEpocheCount() > 0; })) << Failures();

    // The bubble of row 2 (4000 Hz, index 3): pause, clear, the tracks loaded, resume.
    const int row2 = 2 * 4 + 2;
    Control("command=logclear");
    std::vector<int> drainedStimuli;
    // Keeps the earlier hook and calls it first, so the windows still see each drained epoch while
    // the stimulus index is recorded.
    w.Hooks().showDrainedEpoche = [&, before = w.Hooks().showDrainedEpoche](const engine::TQDEpoche& epoche) {
        if (before) before(epoche);
        drainedStimuli.push_back(epoche.GetStimIndex());
    };
    ClickBubble(*plot, row2);
    EXPECT_EQ(plot->Marked(), row2);
    const std::string log = Log();
    // Each search starts at the position of the one before. This proves the order pause, clear,
    // load, resume, not just that the commands appear.
    const std::size_t pause = log.find("command=pause;value=1");
    const std::size_t clear = log.find("command=cleardata", pause);
    const std::size_t load = log.find("command=loadmem", clear);
    const std::size_t resume = log.find("command=pause;value=0", load);
    EXPECT_NE(pause, std::string::npos) << log;
    EXPECT_NE(clear, std::string::npos) << log;
    EXPECT_NE(load, std::string::npos) << log;
    EXPECT_NE(resume, std::string::npos) << log;
    // ForcedStimulus takes the row of the clicked bubble, 2 here.
    EXPECT_EQ(w.ForcedStimulus.load(), 2);
    ASSERT_TRUE(WaitFor([&] { return drainedStimuli.size() >= 3; })) << Failures();
    // An epoch cut while the row changed may still carry the old row; the ones after it carry row 2.
    for (std::size_t i = 1; i < drainedStimuli.size(); ++i) EXPECT_EQ(drainedStimuli[i], 2) << i;
    EXPECT_FALSE(w.IsModified());

    // A bubble without a row sends nothing; a row chosen in the list marks its bubble.
    Control("command=logclear");
    ClickBubble(*plot, 1);
    EXPECT_EQ(Log().find("command=pause"), std::string::npos);
    EXPECT_EQ(plot->Marked(), row2);
    // Choosing row 3 in the list marks bubble 3 * 4 + 3 = 15 and forces row 3. The plot and the
    // list stay enabled during the search.
    windows_->formStimuli->lv->setCurrentCell(3, 0);
    EXPECT_EQ(plot->Marked(), 3 * 4 + 3);
    EXPECT_EQ(w.ForcedStimulus.load(), 3);
    EXPECT_TRUE(plot->Chart().isEnabled());
    EXPECT_TRUE(windows_->formStimuli->lv->isEnabled());

    // Stopping ends the search. It empties the epochs and spikes, resets ForcedStimulus to -1 and
    // clears the search plot pointer, and the widget goes with the deferred deletes.
    w.btnStopClick();
    EXPECT_EQ(w.GetState(), 1);
    EXPECT_TRUE(Bubbles().SearchPlot.isNull());
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), 0);
    EXPECT_EQ(w.GetSpikes().GetSpikeCount(0), 0);
    EXPECT_EQ(w.ForcedStimulus.load(), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plot.isNull());

    // A run after the search, stopped, saved and continued, labels its epochs from the sequence.
    int drained = 0;
    // Stops the run from inside the drain hook once the third epoch has arrived.
    w.EpocheDrained = [&](int) {
        if (++drained == 3) w.btnStopClick();
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    // Saves the partial result with Yes and then continues it to state 8. The epochs in the
    // document must then count up to 20.
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    int n = 0;
    // Epoch n carries StimIndex n % 4 + 1, so 0 gives 1, 3 gives 4 and 4 gives 1 again. The labels
    // follow the sequence, not the search rows used before.
    for (pugi::xml_node epoche : w.Document().Root().child("Result").child("Epoches").children("Epoche")) {
        EXPECT_EQ(epoche.child("StimIndex").text().as_int(), n % 4 + 1) << n;
        ++n;
    }
    EXPECT_EQ(n, 20);
}

// Four electrodes with their characteristic frequencies; every spike selected through the cluster window.
TEST_F(BubbleWindowsTest, TuningCountsAndVectorStrengthPerElectrode) {
    WriteTuningTemplate("tuning.xml", "[25;50;60;70]", false);
    WriteSetting("Settings", "SelectAllOnNoSelection", "1");
    TformQuandor& w = StartWithWindows();
    Load(w, "tuning.xml", "tuning");
    windows_->AfterLoad(4);  // the PSTH window keeps a signal window per electrode
    const int frequency = Parameter(w, "Frequency");
    const int level = Parameter(w, "Level_1");
    w.CreateParamWindow(frequency, level);
    ASSERT_EQ(w.ParamWindowList().size(), 1u);
    windows::TformBubblePlot* plot = BubbleWindows::Plot(w.ParamWindowList()[0]);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->FormId(), "Param_Frequency_Level_1");
    w.CreateClusterWindow(0, 1, 4);
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    windows::TformPSTH& psth = *windows_->formPSTH;
    // Stores the same selection, from 25.0 to 175.0, for each of the four channels before channel
    // 0 is shown.
    for (int channel = 0; channel < 4; ++channel) psth.Selections().Store(channel, false, {25.0, 175.0, true});
    psth.ShowChannel(0, true);

    // Bubble of (f, level): f index x 4 + level index (25, 50, 60, 70).
    w.SetEvaluationChannel(0);
    ASSERT_EQ(plot->Channel(), 0);
    const std::vector<double>& values = plot->Values();
    // Bubble 0 is 1000 Hz at 25, with no counts. The counts then rise with level up to bubble 3 at
    // 70, which must lie between 125 and 160.
    EXPECT_EQ(values[0], 0.0);
    EXPECT_LT(values[1], values[2]);
    EXPECT_LT(values[2], values[3]);
    EXPECT_GE(values[3], 5 * 25);
    EXPECT_LE(values[3], 5 * 32);
    // At 1000 Hz and 70 on electrode 1 the phases must lock strongly: vector strength at least 0.9
    // and a Rayleigh p below 0.05.
    const windows::TBubbleData& at70 = plot->Data().Bubbles[3];
    EXPECT_GE(at70.VectorStrength, 0.9);
    EXPECT_LT(at70.RayleighP, 0.05);
    plot->show();
    plot->Chart().relayout();
    ClickBubble(*plot, 3);
    windows::TformVectorStrength& vs = *Bubbles().formVectorStrength;
    EXPECT_TRUE(vs.isVisible());
    // Clicking bubble 3 opens the vector-strength window. Its series has four points, starting at
    // 1000 Hz.
    ASSERT_EQ(vs.VectorStrengths().count(), 4u);
    EXPECT_EQ(vs.VectorStrengths().xValues()[0], 1000.0);
    EXPECT_EQ(vs.VectorStrengths().pointStyle(0), platform::chart::PointStyle::Circle);

    // The cluster selection switched on for electrode 4 selects all of its spikes.
    w.SetEvaluationChannel(3);
    windows::TformCluster* cluster = AnalysisWindows::Cluster(w.ClusterWindowList()[0]);
    ASSERT_NE(cluster, nullptr);
    cluster->SetSelectionActive(true);
    ASSERT_EQ(plot->Channel(), 3);
    // On electrode 4, bubble 3 * 4 + 3 = 15 must hold at least five phases but a vector strength
    // of at most 0.3.
    const windows::TBubbleData& at8000 = plot->Data().Bubbles[3 * 4 + 3];
    EXPECT_GE(at8000.Phases.size(), 5u);
    EXPECT_LE(at8000.VectorStrength, 0.3);

    // The parameter windows are saved by their parameter names and come back with the result; an entry
    // naming a parameter the result does not have is skipped.
    w.CreateParamWindow(frequency, w.GetStimuli().Parameters.Count());
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    const std::string saved = ResultFolder("tuning") + "result_0001.xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(saved.c_str()));
    pugi::xml_node stored = doc.child("Vorlix").child("Result").child("ParameterWindows");
    std::vector<std::string> pairs;
    for (pugi::xml_node entry : stored.children("ParameterWindow")) {
        pairs.push_back(std::string(entry.child("X").text().get()) + "/" + entry.child("Y").text().get());
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"Frequency/Level_1", "Frequency/Response"}));
    // Adds an entry whose Y names no parameter of the result. The reload must skip it and keep the
    // two saved windows in their order.
    pugi::xml_node unknown = stored.append_child("ParameterWindow");
    unknown.append_child("X").text().set("Frequency");
    unknown.append_child("Y").text().set("Gone");
    ASSERT_TRUE(doc.save_file(saved.c_str()));
    ASSERT_TRUE(w.LoadResult(saved)) << Failures();
    std::vector<std::string> reopened;
    for (QWidget* window : w.ParamWindowList()) reopened.push_back(BubbleWindows::Plot(window)->FormId());
    EXPECT_EQ(reopened, (std::vector<std::string>{"Param_Frequency_Level_1", "Param_Frequency_Response"}));
}

}  // namespace
}  // namespace vorlix::app::test
