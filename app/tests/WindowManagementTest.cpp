// Window management in MDI and docked mode: layout table, Windows menu, on-demand cluster and
// parameter windows, chart axes. The windows are small windows on the analysis-window base.
#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <map>

#include "AppTestSupport.h"
#include "app/EpocheWindowHooks.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "platform/chart/ChartModel.h"
#include "platform/chart/Series.h"
#include "platform/core/VxError.h"
#include "windows/TformVXUI.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

/// A fixed analysis window on the base.
class TestWindow : public windows::TformVXUI {
public:
    // Hands the main window to the base twice, once by pointer and once by reference, together
    // with the menu item that shows the window; the layout id defaults to empty and the help value
    // to 0.
    TestWindow(TformQuandor& main, QAction* menuItem, const QString& name, std::string layoutId = {}, int help = 0)
        : TformVXUI(&main, main, menuItem, name, std::move(layoutId), help) {}
};

/// An on-demand window that hands itself back to the main window when it is closed.
class ClusterTestWindow : public windows::TformVXUI {
public:
    // The number gives both the object name and the layout id, so the n-th window a hook makes is
    // "Cluster_n", the name the hooks in the tests below read back through objectName; it has no
    // menu item.
    ClusterTestWindow(TformQuandor& main, int number)
        : TformVXUI(&main, main, nullptr, QString("Cluster_%1").arg(number), "Cluster_" + std::to_string(number), 1),
          main_(main) {}
    // Counts the destructions of every instance. It is never reset, so a test compares it with a
    // snapshot taken before the step it checks.
    ~ClusterTestWindow() override { ++destroyed; }
    static inline int destroyed = 0;

protected:
    // Runs the base's closing first, then hands the window to the main window and ignores the
    // event, so Qt itself neither hides nor closes it; its release is left to the main window.
    void closeEvent(QCloseEvent* event) override {
        FormClose();
        main_.CloseClusterWindow(*this);
        event->ignore();
    }

private:
    // The main window must outlive this window, since closeEvent calls back into it.
    TformQuandor& main_;
};

// Runs each test twice, with the parameter true for MDI mode and false for docked mode.
class WindowManagementTest : public MainWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // The mode setting is written before Make(), since the first test expects the new main window
    // to report exactly that mode.
    TformQuandor& MakeShown() {
        WriteSetting("Settings", "MDI", GetParam() ? "1" : "0");
        TformQuandor& w = Make();
        w.resize(1200, 900);
        w.show();
        return w;
    }
    // Each call makes a fresh window on the same "formPSTH" section, so a new window picks up what
    // the previous one saved when it closed or was destroyed.
    std::unique_ptr<TestWindow> MakePSTH(TformQuandor& w) {
        return std::make_unique<TestWindow>(w, w.Action("miPSTH"), "formPSTH");
    }
    std::string Read(const std::string& key) { return ReadSetting("formPSTH", key); }
};

// With no saved layout, the frame is 400 × 400 at the origin inside the mode's child area ("mdi"
// or "scb"), it is visible, and its menu item is checked.
TEST_P(WindowManagementTest, AFreshInstallPlacesTheWindowAtTheOriginWithFourHundredSquareVisible) {
    TformQuandor& w = MakeShown();
    EXPECT_EQ(w.Mode(), GetParam() ? TformQuandor::WindowMode::MDI : TformQuandor::WindowMode::Docked);
    auto psth = MakePSTH(w);
    auto* sub = qobject_cast<QMdiSubWindow*>(w.FrameOf(*psth));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), w.ChildArea());
    EXPECT_EQ(w.ChildArea()->objectName(), GetParam() ? "mdi" : "scb");
    EXPECT_EQ(sub->geometry(), QRect(0, 0, 400, 400));
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(w.Action("miPSTH")->isChecked());
}

// Closing stores the frame's geometry, clamped to the area, and unchecks the menu item; triggering
// the item shows the frame again with the stored geometry.
TEST_P(WindowManagementTest, SavedLayoutKeys) {
    TformQuandor& w = MakeShown();
    auto psth = MakePSTH(w);
    QWidget* frame = w.FrameOf(*psth);

    frame->setGeometry(-20, -30, 300, 200);  // dragged out of the area: stored at 0
    psth->close();
    EXPECT_EQ(Read("Left"), "0");
    EXPECT_EQ(Read("Top"), "0");
    EXPECT_EQ(Read("Width"), "300");
    EXPECT_EQ(Read("Height"), "200");
    EXPECT_FALSE(w.Action("miPSTH")->isChecked());
    EXPECT_FALSE(frame->isVisible());

    w.Action("miPSTH")->trigger();  // shown again where it was saved
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 300, 200));
    frame->setGeometry(10, 20, 310, 210);
    psth->close();
    EXPECT_EQ(Read("Left"), "10");

    // Maximised or minimised at closing: only "Visible" changes.
    for (bool maximise : {true, false}) {
        w.Action("miPSTH")->trigger();
        auto* sub = qobject_cast<QMdiSubWindow*>(frame);
        maximise ? sub->showMaximized() : sub->showMinimized();
        WriteSetting("formPSTH", "Visible", "7");
        psth->close();
        EXPECT_EQ(Read("Left"), "10");
        EXPECT_EQ(Read("Top"), "20");
        EXPECT_EQ(Read("Width"), "310");
        EXPECT_EQ(Read("Height"), "210");
        EXPECT_EQ(Read("Visible"), "1");
        // Back to the normal state, so the next pass starts from an unmaximised frame.
        sub->showNormal();
    }

    // A collapsed window writes nothing.
    w.Action("miPSTH")->trigger();
    frame->setGeometry(10, 20, 310, 210);
    // A height of 9 makes the window collapsed. The 7 marker and the old height of 210 surviving
    // the close show that nothing was written.
    psth->setFixedHeight(9);
    WriteSetting("formPSTH", "Visible", "7");
    psth->close();
    EXPECT_EQ(Read("Visible"), "7");
    EXPECT_EQ(Read("Height"), "210");
}

// Each cycle's window is destroyed at the end of the loop body, which saves the layout. The
// geometry is set only in cycle 0, so cycles 1 to 4 must restore it from the settings.
TEST_P(WindowManagementTest, FiveOpenCloseCyclesKeepTheGeometry) {
    TformQuandor& w = MakeShown();
    QRect first;
    for (int cycle = 0; cycle < 5; ++cycle) {
        auto psth = MakePSTH(w);
        QWidget* frame = w.FrameOf(*psth);
        if (cycle == 0) {
            frame->setGeometry(37, 41, 333, 222);
            first = frame->geometry();
        }
        EXPECT_EQ(frame->geometry(), first) << "cycle " << cycle;
        EXPECT_TRUE(frame->isVisible()) << "cycle " << cycle;
    }
    EXPECT_EQ(Read("Left"), "37");
    EXPECT_EQ(Read("Width"), "333");
    EXPECT_EQ(Read("Visible"), "1");
}

// "abc" and "1e3" are not taken as numbers, so the window falls back to the default 400 × 400 at
// the origin. The [Defaults] "Cluster." prefix sets the cluster window's width, but the window is
// still shown despite Cluster.Visible = 0.
TEST_P(WindowManagementTest, UnparsableValuesAndDefaultsOfTheClusterPrefix) {
    WriteSetting("formPSTH", "Left", "abc");
    WriteSetting("formPSTH", "Width", "1e3");
    WriteSetting("Defaults", "Cluster.Width", "300");
    WriteSetting("Defaults", "Cluster.Visible", "0");
    TformQuandor& w = MakeShown();
    auto psth = MakePSTH(w);
    EXPECT_EQ(w.FrameOf(*psth)->geometry(), QRect(0, 0, 400, 400));

    // n lives in the mutable lambda, so the first window made is Cluster_1.
    w.Hooks().createClusterWindow = [n = 0](TformQuandor& main, int, int, int) mutable -> QWidget* {
        return new ClusterTestWindow(main, ++n);
    };
    w.CreateClusterWindow(0, 1, 2);
    ASSERT_EQ(w.ClusterWindowList().size(), 1u);
    QWidget* frame = w.FrameOf(*w.ClusterWindowList().front());
    EXPECT_EQ(frame->width(), 300);
    EXPECT_TRUE(frame->isVisible());
}

// An axis takes saved values only as a min/max pair: with only XMin saved, neither axis changes.
// Saving the left axis writes YMin and YMax, and XMax still reads 3.25.
TEST_P(WindowManagementTest, AxisPairsApplyOnlyWhenBothValuesParse) {
    TformQuandor& w = MakeShown();
    platform::chart::ChartModel chart;
    chart.axis(platform::chart::BottomAxis).setRange(1, 2);
    chart.axis(platform::chart::LeftAxis).setRange(-1, 1);
    WriteSetting("formPSTH", "XMin", "0.5");
    w.LoadChartAxes("formPSTH", chart, true, true);
    EXPECT_EQ(chart.axis(platform::chart::BottomAxis).minimum(), 1);
    EXPECT_EQ(chart.axis(platform::chart::LeftAxis).maximum(), 1);
    WriteSetting("formPSTH", "XMax", "3.25");
    w.LoadChartAxes("formPSTH", chart, true, true);
    EXPECT_EQ(chart.axis(platform::chart::BottomAxis).minimum(), 0.5);
    EXPECT_EQ(chart.axis(platform::chart::BottomAxis).maximum(), 3.25);
    chart.axis(platform::chart::LeftAxis).setRange(-0.125, 0.75);
    w.SaveChartAxes("formPSTH", chart, true, false);
    EXPECT_EQ(Read("YMin"), "-0.125");
    EXPECT_EQ(Read("YMax"), "0.75");
    EXPECT_EQ(Read("XMax"), "3.25");
}

// Names the two instances "MDI" and "Docked" instead of the default indices.
INSTANTIATE_TEST_SUITE_P(Modes, WindowManagementTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "MDI" : "Docked"; });

// The hooks record each created cluster window's first two arguments in created. They answer
// parameter selections from the answers queue, front first, and an empty queue counts as a cancel.
class OnDemandWindowTest : public MainWindowTest {
protected:
    TformQuandor& MakeShown() {
        TformQuandor& w = Make();
        w.show();
        w.Hooks().createClusterWindow = [this](TformQuandor& main, int x, int y, int) -> QWidget* {
            created.emplace_back(x, y);
            return new ClusterTestWindow(main, static_cast<int>(created.size()));
        };
        // Returning nullopt once answers run out makes the dialog look cancelled.
        w.Hooks().selectParameters = [this](const std::vector<std::string>&,
                                            bool) -> std::optional<std::pair<int, int>> {
            if (answers.empty()) {
                return std::nullopt;
            }
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        return w;
    }
    std::vector<std::pair<int, int>> created;
    std::vector<std::pair<int, int>> answers;
};

// The second click gets (1, 2) again. That pair already exists, so it is refused with an error and
// the user is asked once more; (2, 1), the same parameters with the axes swapped, is accepted as a
// new window. The third click is cancelled, so it adds nothing.
TEST_F(OnDemandWindowTest, ADuplicateClusterPairIsRefusedAndAskedAgainExchangedAxesAreAnotherWindow) {
    TformQuandor& w = MakeShown();
    answers = {{1, 2}};
    w.Action("btnCluster")->setEnabled(true);
    w.btnClusterClick();
    answers = {{1, 2}, {2, 1}};
    prompter->Expect(PromptKind::Error, "A Cluster window with this parameter combination already exists");
    w.btnClusterClick();
    EXPECT_EQ(created, (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
    answers = {};
    w.btnClusterClick();  // cancelled
    EXPECT_EQ(w.ClusterWindowList().size(), 2u);
}

// The rethrow inside the try lets EXPECT_THROW see the exception after its message has been
// checked. (0, 1) also throws on the main window made here.
TEST_F(OnDemandWindowTest, InvalidParameterIndicesThrow) {
    TformQuandor& w = MakeShown();
    EXPECT_THROW(
        {
            try {
                w.CreateParamWindow(-1, 0);
            } catch (const platform::VxError& error) {
                EXPECT_STREQ(error.what(), "invalid param indices passed for creating param window");
                throw;
            }
        },
        platform::VxError);
    EXPECT_THROW(w.CreateParamWindow(0, 1), platform::VxError);
}

TEST_F(OnDemandWindowTest, AClusterWindowClosedFromItsOwnHandlerInANestedLoopIsReleasedAfterwards) {
    TformQuandor& w = MakeShown();
    // The hook set in MakeShown makes ClusterTestWindows 1 and 2.
    w.CreateClusterWindow(0, 1, 2);
    w.CreateClusterWindow(1, 2, 2);
    ASSERT_EQ(w.ClusterWindowList().size(), 2u);
    // QPointer turns null once the widget is deleted, which shows the moment of release.
    QPointer<QWidget> first = w.ClusterWindowList().front();
    const int destroyedBefore = ClusterTestWindow::destroyed;

    // The close runs two event loops deep. The window must survive its own closeEvent and is
    // released only by deferred deletion.
    QEventLoop outer;
    QTimer::singleShot(0, &outer, [&] {
        QEventLoop inner;
        QTimer::singleShot(0, &inner, [&] {
            first->close();
            EXPECT_FALSE(first.isNull());  // still alive inside its close handling
            inner.quit();
        });
        inner.exec();
        outer.quit();
    });
    outer.exec();
    // Only after the pending DeferredDelete events run is the first window gone: destroyed exactly
    // once and taken off the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(ClusterTestWindow::destroyed, destroyedBefore + 1);
    EXPECT_EQ(w.ClusterWindowList().size(), 1u);

    // ClearMeasurement releases the remaining cluster window the same deferred way and leaves the
    // state at 0.
    w.ClearMeasurement();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.ClusterWindowList().empty());
    EXPECT_EQ(ClusterTestWindow::destroyed, destroyedBefore + 2);
    EXPECT_EQ(w.GetState(), 0);
}

TEST_F(OnDemandWindowTest, EvaluationChannelActiveWindowAndClusterAxes) {
    TformQuandor& w = MakeShown();
    std::map<QWidget*, int> channels;
    std::vector<std::string> calls;
    using Range = std::optional<std::pair<double, double>>;
    std::map<QWidget*, std::pair<Range, Range>> axes;
    bool adjustAll = false;
    ChildWindowHooks& hooks = w.Hooks();
    // operator[] yields 0 for a window never shown, so a new window starts on channel 0.
    hooks.clusterChannel = [&](QWidget& window) { return channels[&window]; };
    hooks.clusterShowChannel = [&](QWidget& window, int channel) {
        channels[&window] = channel;
        calls.push_back("show " + window.objectName().toStdString() + " " + std::to_string(channel));
    };
    hooks.showAnalysisChannel = [&](int channel) { calls.push_back("analysis " + std::to_string(channel)); };
    hooks.clusterSetActive = [&](QWidget& window, bool on) {
        calls.push_back("active " + window.objectName().toStdString() + " " + (on ? "1" : "0"));
    };
    // For channel c the strip range is (-0.5 - c, 1.5): channel 0 gives (-0.5, 1.5) and channel 1
    // gives (-1.5, 1.5), the Y ranges expected below.
    hooks.stripRange = [](int channel) -> Range { return std::make_pair(-0.5 - channel, 1.5); };
    hooks.clusterSetAxes = [&](QWidget& window, Range x, Range y) { axes[&window] = {x, y}; };
    hooks.adjustAllAxes = [&] { return adjustAll; };

    w.CreateClusterWindow(0, 1, 2);  // TotalAmp over Peak1, shows channel 0
    w.SetEvaluationChannel(1);
    w.CreateClusterWindow(5, 2, 2);  // PeakToPeak over Peak2, shows channel 1
    const std::vector<QWidget*> windows = w.ClusterWindowList();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(w.EvaluationChannel(), 1);
    // Cluster_1 is shown on channel 0 when created. Setting the evaluation channel to 1 switches
    // it and the analysis windows to channel 1, and Cluster_2 is then created on channel 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"show Cluster_1 0", "show Cluster_1 1", "analysis 1", "show Cluster_2 1"}));
    // Only the first window gets an X range, (0, 2); the second window's X range stays empty.
    EXPECT_EQ(axes[windows[0]], std::make_pair(Range({0.0, 2.0}), Range({-0.5, 1.5})));
    EXPECT_EQ(axes[windows[1]], std::make_pair(Range(), Range({-1.5, 1.5})));

    // Cluster_1 is moved back to channel 0. UpdateClusterAxes(1) then touches only the windows
    // showing channel 1, unless adjustAllAxes returns true, in which case it touches both.
    channels[windows[0]] = 0;
    axes.clear();
    w.UpdateClusterAxes(1);
    EXPECT_EQ(axes.size(), 1u);
    EXPECT_TRUE(axes.count(windows[1]));
    adjustAll = true;
    w.UpdateClusterAxes(1);
    EXPECT_EQ(axes.size(), 2u);

    calls.clear();
    // Making Cluster_2 active first deactivates Cluster_1.
    w.SetActiveClusterWindow(*windows[1]);
    EXPECT_EQ(calls, (std::vector<std::string>{"active Cluster_1 0", "active Cluster_2 1"}));
}

// The registered epoch window lights the strips of clipping electrodes only: the trigger input, first in
// the input row, has no strip, a clip of an earlier block is still shown at the next timer tick, and the
// lamps change only after a recorded block.
TEST_F(OnDemandWindowTest, EpocheWindowClipLampsFollowElectrodesAndKeepEveryBlocksClip) {
    TformQuandor& w = Make();
    RegisterEpocheWindow(w);
    w.CreateChildWindows();
    auto* epoches = w.findChild<windows::TformEpocheWindow*>();
    ASSERT_NE(epoches, nullptr);
    w.Hooks().prepareWindows(2);
    ASSERT_EQ(epoches->StripCount(), 2);
    engine::QDRNVHWChannels used;
    // Input tracks: 0 trigger, 1 and 2 electrodes. Strip 0 lamps for track 1 and strip 1 for track
    // 2.
    for (int type : {engine::ctTrigger, engine::ctElectrode, engine::ctElectrode}) {
        used.AddChannel({"in", used.GetCount(engine::RowInputs), type, false}, engine::RowInputs);
    }
    w.GetClipFlags().SetChannels(used);
    // One recorded block: sample 0 of the track is raised to full scale when clipping is given.
    auto record = [&](int clippingTrack) {
        // Three tracks of 16 samples at 0.25. Only the clipping track's first sample reaches 1.0.
        std::vector<std::vector<float>> tracks(3, std::vector<float>(16, 0.25f));
        if (clippingTrack >= 0) tracks[static_cast<std::size_t>(clippingTrack)][0] = 1.0f;
        std::vector<float*> data;
        for (auto& track : tracks) data.push_back(track.data());
        w.GetClipFlags().Record({3, 16, data.data()});
    };
    auto lamps = [&] { return std::make_pair(epoches->Strip(0).ClipShown(), epoches->Strip(1).ClipShown()); };
    struct Row {
        std::vector<int> blocks;  // the clipping track of each block before the tick (-1: none)
        std::pair<bool, bool> shown;
    };
    // The rows build on each other: each one records its blocks after the previous row's tick.
    const Row rows[] = {
        {{0}, {false, false}},      // the trigger input at full scale
        {{-1, 1}, {true, false}},   // a clip in the second of two blocks
        {{2, -1}, {false, true}},   // a clip in the first of two blocks
        {{}, {false, true}},        // no block since the last tick: the lamps keep what they show
        {{-1}, {false, false}},     // a block without a clip
    };
    for (const Row& row : rows) {
        for (int track : row.blocks) record(track);
        // The tick shows the clips recorded since the previous tick. A clip in any block lights
        // the lamp, not only a clip in the last block.
        epoches->ClipTimerTimer();
        EXPECT_EQ(lamps(), row.shown) << row.blocks.size();
    }
}

}  // namespace
}  // namespace vorlix::app::test
