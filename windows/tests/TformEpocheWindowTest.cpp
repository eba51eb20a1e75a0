// The epoch window and its strips against a recording main window: zoom, averaging, hand-over of short
// epochs, evaluation button, thresholds by mouse and dialog, review re-detection and clip lamps.
#include "windows/TformEpocheWindow.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QCheckBox>

#include <memory>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "engine/tests/EngineFakes.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformEpoches.h"
#include "windows/TformSelectChannels.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/DialogDriver.h"
#include "windows/tests/FakeEpocheHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

constexpr int kSamples = 480;

using test::FakeEpocheHost;
using test::Threshold;

class EpocheWindowTest : public ::testing::Test {
protected:
    QApplication& app = platform::test::App();

    void SetUp() override {
        host.spikes.SetSampleRate(48000, 1);
        host.spikes.SetSpikeWindow(0.0001, 0.0, 0.0005);
        // 480 samples at 48000 Hz give 480 / 48000 = 0.01 s, so the epoch length the engine
        // reports matches the sample count of every epoch the fixture builds.
        host.epoches.EpocheLength = kSamples / 48000.0;
    }

    // The window with n strips of n channels, laid out at a fixed size.
    TformEpocheWindow& Make(int strips) {
        // The spike store and the epoch store are sized before the window is built, and
        // host.window is set so the fake host can reach the window it serves.
        host.spikes.SetChannelCount(strips);
        host.epoches.SetSize(strips, kSamples);
        window = std::make_unique<TformEpocheWindow>(nullptr, placement, host, nullptr);
        host.window = window.get();
        window->resize(600, 900);
        window->CreateStrips(strips);
        for (int i = 0; i < strips; ++i) {
            // Each chart gets a fixed size and a relayout so that plotRect has real geometry and
            // PlotPoint and ValueAt map pixels to values.
            window->Strip(i).Chart().resize(500, 180);
            window->Strip(i).Chart().relayout();
        }
        return *window;
    }

    // An epoch of the given channels whose samples are drawn from the generator.
    std::unique_ptr<engine::TQDEpoche> Epoch(int channels, std::mt19937& random) {
        // Every channel carries a threshold of 0.5, and samples are uniform in [-1, 1), so a fixed
        // seed gives the same epoch each run.
        auto epoch = std::make_unique<engine::TQDEpoche>(channels, kSamples, 0, 0, std::vector<double>(channels, 0.5), "");
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (auto& channel : epoch->Data) {
            for (double& x : channel) x = value(random);
        }
        return epoch;
    }

    static void Mouse(QWidget& chart, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers) {
        // Press and release carry the left button as the event button, while a move carries none.
        // The held buttons stay left until the release, as during a real drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), chart.mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
        QApplication::sendEvent(&chart, &event);
    }

    // yShare counts from the plot's top edge. The tests expect a share of 0.25 to read about 0.5,
    // 0.125 about 0.75 and 0.375 about 0.25, so the left axis runs from 1 at the top to -1 at the
    // bottom.
    static QPoint PlotPoint(TformEpoches& strip, double yShare) {
        const QRect plot = strip.Chart().model().plotRect();
        return {plot.center().x(), plot.top() + static_cast<int>(plot.height() * yShare)};
    }

    static double ValueAt(TformEpoches& strip, QPoint at) {
        // The value is read back through the chart's own pixel mapping, so assertions compare
        // exact stored values rather than the nominal share.
        return strip.Chart().model().valueAt(platform::chart::LeftAxis, at.y());
    }

    FakeEpocheHost host;
    test::RecordingPlacement placement;
    std::unique_ptr<TformEpocheWindow> window;
};

TEST_F(EpocheWindowTest, ZoomStepsKeepTheMinimumAndTheLastHeightIsWrittenAtDestruction) {
    struct Row {
        int height;
        bool zoomIn;
        int expected;
    };
    // Zooming in multiplies the height by 1.1 and zooming out divides by it, truncated and held at
    // 100 at least. For example, 200 zoomed out gives 181 from 181.8, and 95 zoomed out comes up
    // to 100.
    const Row rows[] = {{105, false, 100}, {100, true, 110}, {200, false, 181}, {95, false, 100}, {1000, true, 1100}};
    for (const Row& row : rows) {
        host.settings.main.WriteInteger("formEpocheWindow", "ChannelHeight", row.height);
        TformEpocheWindow& w = Make(2);
        EXPECT_EQ(w.ChannelHeight(), row.height);
        w.tbtnZoomClick(row.zoomIn);
        EXPECT_EQ(w.ChannelHeight(), row.expected) << row.height;
        // The last strip's height shows that the new height reaches the layout, not just the
        // stored value.
        EXPECT_EQ(w.Strip(1).height(), row.expected);
        // Destroying the window is what writes the height back to the settings.
        window.reset();
        EXPECT_EQ(host.settings.main.ReadInteger("formEpocheWindow", "ChannelHeight", 0), row.expected);
    }
    // Without strips nothing zooms.
    host.settings.main.WriteInteger("formEpocheWindow", "ChannelHeight", 150);
    // With no strips the zoom button is inert and the height read from the settings stays 150.
    TformEpocheWindow& empty = Make(0);
    empty.tbtnZoomOut->click();
    EXPECT_EQ(empty.ChannelHeight(), 150);
}

TEST_F(EpocheWindowTest, AverageDuringARunIsTheMeanClearStartsAfreshAndReviewShowsThePlainEpoch) {
    TformEpocheWindow& w = Make(2);
    TformEpoches& strip = w.Strip(0);
    strip.tbtnAverage->click();
    ASSERT_TRUE(strip.tbtnAverage->isChecked());
    // Averaging only applies while the host reports a running recording.
    host.started = true;
    std::mt19937 random(5);
    std::vector<double> sum(kSamples, 0.0);
    const int k = 7;
    for (int e = 0; e < k; ++e) {
        auto epoch = Epoch(2, random);
        for (int i = 0; i < kSamples; ++i) sum[i] += epoch->Data[0][i];
        w.ShowEpoche(*epoch);
    }
    ASSERT_EQ(strip.EpocheSeries().yValues().size(), static_cast<std::size_t>(kSamples));
    // After 7 epochs each point of the shown series is the running mean of channel 0, within
    // rounding.
    for (int i = 0; i < kSamples; ++i) EXPECT_NEAR(strip.EpocheSeries().yValues()[i], sum[i] / k, 1e-12) << i;
    EXPECT_EQ(strip.Data().AverageCount(), k);

    strip.tbtnClear->click();
    EXPECT_EQ(strip.Data().AverageCount(), 0);
    auto alone = Epoch(2, random);
    // After Clear the count restarts, so one epoch averages to itself.
    w.ShowEpoche(*alone);
    EXPECT_EQ(strip.EpocheSeries().yValues(), alone->Data[0]);

    host.started = false;
    auto review = Epoch(2, random);
    // Once not running, the plain epoch is shown even though averaging is still checked.
    w.ShowEpoche(*review);
    EXPECT_EQ(strip.EpocheSeries().yValues(), review->Data[0]);
    EXPECT_EQ(w.Strip(1).EpocheSeries().yValues(), review->Data[1]);
}

TEST_F(EpocheWindowTest, AnEpochWithFewerChannelsLeavesTheExtraStripsAndHiddenStripsAlone) {
    TformEpocheWindow& w = Make(3);
    std::mt19937 random(9);
    auto full = Epoch(3, random);
    w.ShowEpoche(*full);
    // A hidden strip is skipped, so it keeps the first epoch's data.
    w.Strip(1).hide();
    auto shorter = Epoch(2, random);
    // The two-channel epoch updates only strip 0; strip 2 lies beyond its channels and keeps the
    // old data.
    w.ShowEpoche(*shorter);
    EXPECT_EQ(w.Strip(0).EpocheSeries().yValues(), shorter->Data[0]);
    EXPECT_EQ(w.Strip(1).EpocheSeries().yValues(), full->Data[1]);
    EXPECT_EQ(w.Strip(2).EpocheSeries().yValues(), full->Data[2]);
}

TEST_F(EpocheWindowTest, ExactlyOneStripIsTheEvaluationStripAndReleasingLeavesItPressed) {
    TformEpocheWindow& w = Make(3);
    EXPECT_TRUE(w.Strip(0).tbtnEvalActive->isChecked());
    // Choosing strip 2 unchecks strip 0 and reports the channel to the host once.
    w.Strip(2).tbtnEvalActive->click();
    EXPECT_EQ(w.EvaluationChannel, 2);
    EXPECT_EQ(host.evaluation, std::vector<int>{2});
    EXPECT_FALSE(w.Strip(0).tbtnEvalActive->isChecked());
    // Clicking the pressed button again would uncheck a plain checkable button. Here it stays
    // pressed, and the host hears nothing new.
    w.Strip(2).tbtnEvalActive->click();
    EXPECT_TRUE(w.Strip(2).tbtnEvalActive->isChecked());
    EXPECT_EQ(host.evaluation, std::vector<int>{2});
    EXPECT_EQ(w.EvaluationChannel, 2);
}

TEST_F(EpocheWindowTest, CtrlClickOpensTheThresholdDialogAndSetsNothingFromTheMouse) {
    TformEpocheWindow& w = Make(2);
    TformEpoches& strip = w.Strip(1);
    host.epoches.SetThreshold(1, 0.25);
    const QPoint at = PlotPoint(strip, 0.3);
    struct Row {
        Qt::KeyboardModifiers modifiers;
        bool ok;
    };
    for (const Row row : {Row{Qt::ControlModifier, false}, Row{Qt::ControlModifier | Qt::ShiftModifier, false},
                          Row{Qt::ControlModifier | Qt::ShiftModifier, true}}) {
        host.thresholds.clear();
        QString caption;
        QString unit;
        QString shownValue;
        // The modal handler is installed before the press that opens the dialog, because the press
        // blocks until the dialog closes.
        test::WhileModal([&] {
            caption = host.setParameters.lbl1->text();
            unit = host.setParameters.lbU1->text();
            shownValue = host.setParameters.led1->text();
            if (row.ok) {
                host.setParameters.led1->setText("0.4");
                host.setParameters.btnOk->click();
            } else {
                host.setParameters.reject();
            }
        });
        // Ctrl takes precedence over Shift: with both held the dialog opens and no threshold is
        // taken from the mouse position.
        Mouse(strip.Chart(), QEvent::MouseButtonPress, at, row.modifiers);
        Mouse(strip.Chart(), QEvent::MouseButtonRelease, at, row.modifiers);
        EXPECT_EQ(caption, "Threshold");
        EXPECT_EQ(unit, "rel.");
        EXPECT_EQ(shownValue, "0.25");
        if (row.ok) {
            EXPECT_EQ(host.thresholds, (std::vector<Threshold>{{1, 0.4, true}}));
            EXPECT_DOUBLE_EQ(strip.ThresholdLine(), 0.4);
            // Restores the stored threshold so a further row would again see 0.25 offered in the
            // dialog.
            host.epoches.SetThreshold(1, 0.25);
        } else {
            EXPECT_TRUE(host.thresholds.empty());
        }
    }
}

TEST_F(EpocheWindowTest, ShiftDragStoresTheThresholdUnderTheMouseAndPlainClicksDoNothing) {
    TformEpocheWindow& w = Make(2);
    TformEpoches& strip = w.Strip(1);
    const QPoint at = PlotPoint(strip, 0.25);
    // Without Shift a click neither stores a threshold nor marks the document modified.
    Mouse(strip.Chart(), QEvent::MouseButtonPress, at, Qt::NoModifier);
    Mouse(strip.Chart(), QEvent::MouseButtonRelease, at, Qt::NoModifier);
    EXPECT_TRUE(host.thresholds.empty());
    EXPECT_EQ(host.modifiedCalls, 0);

    Mouse(strip.Chart(), QEvent::MouseButtonPress, at, Qt::ShiftModifier);
    Mouse(strip.Chart(), QEvent::MouseButtonRelease, at, Qt::ShiftModifier);
    // A quarter of the way down the plot reads about 0.5 on the axis.
    const double value = ValueAt(strip, at);
    EXPECT_NEAR(value, 0.5, 0.02);
    EXPECT_EQ(host.thresholds, (std::vector<Threshold>{{1, value, true}}));
    EXPECT_DOUBLE_EQ(strip.ThresholdLine(), value);
    EXPECT_EQ(host.modifiedCalls, 1);
}

TEST_F(EpocheWindowTest, ReviewDragDetectsTheShownEpochAgainWithTheFinalValue) {
    platform::test::TempFolder folder;
    TformEpocheWindow& w = Make(2);
    host.epoches.SetResultPath(folder.Path());
    // The result path and files are set up before any epoch is added.
    host.epoches.CreateFiles(false);
    // Channel 0 holds peaks of 0.3, 0.6 and 0.9 (high enough to be found only above lower thresholds);
    // channel 1 one peak of 0.8.
    std::vector<common::vaf> buffers(2, common::vaf(kSamples, 0.0f));
    buffers[0][100] = 0.3f;
    buffers[0][200] = 0.6f;
    buffers[0][300] = 0.9f;
    buffers[1][150] = 0.8f;
    // The same buffers are added twice as epochs 0 and 1.
    host.epoches.AddEpoche(buffers, {0.5, 0.5}, 0, 0);
    host.epoches.AddEpoche(buffers, {0.5, 0.5}, 0, 0);
    engine::TQDEpoche& epoch = *host.epoches.GetEpoche(1);
    host.spikes.DetectSpikes(*host.epoches.GetEpoche(0));
    host.spikes.DetectSpikes(epoch);
    // At the epochs' threshold of 0.5, channel 0 finds 0.6 and 0.9 in each epoch, giving 2 + 2 = 4
    // spikes.
    ASSERT_EQ(host.spikes.GetSpikeCount(0), 4);
    std::vector<std::pair<int, std::vector<double>>> written;
    w.WriteEpocheThresholds = [&](int index, const std::vector<double>& values) { written.emplace_back(index, values); };
    w.SetReviewControls(true, 1);
    // With per-epoch thresholds checked, a drag writes to the shown epoch through
    // WriteEpocheThresholds.
    w.cbEpocheThreshold->setChecked(true);
    w.scEpoches->setValue(1);
    EXPECT_EQ(host.shown, std::vector<int>{1});
    // The scrollbar value is zero-based and the title is one-based.
    EXPECT_EQ(w.windowTitle(), "Epoches - Index 2");

    TformEpoches& strip = w.Strip(0);
    // Down at 0.5, dragged over 0.75 to a final 0.25: only the final value counts.
    const QPoint down = PlotPoint(strip, 0.25);
    const QPoint over = PlotPoint(strip, 0.125);
    const QPoint up = PlotPoint(strip, 0.375);
    Mouse(strip.Chart(), QEvent::MouseButtonPress, down, Qt::ShiftModifier);
    Mouse(strip.Chart(), QEvent::MouseMove, over, Qt::ShiftModifier);
    // Moving with Shift held writes nothing; only the release commits a value.
    EXPECT_TRUE(written.empty());
    Mouse(strip.Chart(), QEvent::MouseButtonRelease, up, Qt::ShiftModifier);
    const double final = ValueAt(strip, up);
    ASSERT_NEAR(final, 0.25, 0.02);

    EXPECT_DOUBLE_EQ(std::get<1>(host.thresholds.back()), final);
    EXPECT_DOUBLE_EQ(strip.ThresholdLine(), final);
    EXPECT_EQ(written, (std::vector<std::pair<int, std::vector<double>>>{{1, {final, 0.5}}}));
    // Channel 0 gets the final value and channel 1 keeps 0.5.
    EXPECT_EQ(epoch.GetThresholds(), (std::vector<double>{final, 0.5}));
    // Epoch 0 keeps its two spikes, epoch 1 has all three peaks above the final value; channel 1 untouched.
    int inEpoch1 = 0;
    for (int i = 0; i < host.spikes.GetSpikeCount(0); ++i) {
        if (host.spikes.GetEpocheIndex(0, i) == 1) {
            ++inEpoch1;
            EXPECT_DOUBLE_EQ(host.spikes.GetSpikeThreshold(0, i), final);
        }
    }
    // Re-detection replaces only epoch 1's spikes. There 0.3, 0.6 and 0.9 all exceed about 0.25,
    // so channel 0 holds 2 + 3 = 5.
    EXPECT_EQ(host.spikes.GetSpikeCount(0) - inEpoch1, 2);
    EXPECT_EQ(inEpoch1, 3);
    // Channel 1 keeps one 0.8 peak per epoch.
    EXPECT_EQ(host.spikes.GetSpikeCount(1), 2);
    EXPECT_EQ(host.refreshes, 3);
    // After re-detection the same epoch is shown again.
    EXPECT_EQ(host.shown.back(), 1);
    EXPECT_EQ(host.modifiedCalls, 1);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(EpocheWindowTest, ClipTimerShowsTheTakenFlagsPerStrip) {
    TformEpocheWindow& w = Make(3);
    std::vector<std::vector<bool>> pending{{false, true}, {}, {true, false, false}};
    std::size_t next = 0;
    // Each tick takes the next queued flag list, and an empty list once the queue is used up.
    w.TakeClipFlags = [&] { return next < pending.size() ? pending[next++] : std::vector<bool>{}; };
    auto lamps = [&] {
        return std::vector<bool>{w.Strip(0).ClipShown(), w.Strip(1).ClipShown(), w.Strip(2).ClipShown()};
    };
    w.ClipTimerTimer();
    // A list shorter than the strip count turns the uncovered strip's lamp off.
    EXPECT_EQ(lamps(), (std::vector<bool>{false, true, false}));
    w.ClipTimerTimer();
    // An empty list turns every lamp off.
    EXPECT_EQ(lamps(), (std::vector<bool>{false, false, false}));
    w.ClipTimerTimer();
    EXPECT_EQ(lamps(), (std::vector<bool>{true, false, false}));
    // No block recorded since the last tick: the lamps keep what they show.
    w.TakeClipFlags = [] { return std::optional<std::vector<bool>>(); };
    // An empty optional means no new block, so the lamps are left unchanged.
    w.ClipTimerTimer();
    EXPECT_EQ(lamps(), (std::vector<bool>{true, false, false}));
}

TEST_F(EpocheWindowTest, ChannelDialogHidesUncheckedStripsInTheirOrder) {
    TformEpocheWindow& w = Make(3);
    // The handler finds the dialog as a child of the window, with one item per strip in strip
    // order.
    test::WhileModal([&] {
        auto* dialog = w.findChild<TformSelectChannels*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->Count(), 3);
        dialog->clb->item(1)->setCheckState(Qt::Unchecked);
        dialog->btnOk->click();
    });
    // Unchecking item 1 hides only strip 1.
    w.btnChannelsClick();
    EXPECT_FALSE(w.Strip(0).isHidden());
    EXPECT_TRUE(w.Strip(1).isHidden());
    EXPECT_FALSE(w.Strip(2).isHidden());
}

}  // namespace
}  // namespace vorlix::windows
