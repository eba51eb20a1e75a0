// The controls of the analysis windows as the program composes them: the open dialogs' filter, the stimulus
// PSTH's axis and bin-width entries, selection drags at the plot's edge, "Adjust all axis" and the listen
// buttons of the epoch strips.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

#include "ComposedRunFixture.h"
#include "EngineLog.h"
#include "platform/chart/ChartWidget.h"
#include "platform/qt/QtPrompter.h"
#include "windows/TformCluster.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSignalPSTH.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

namespace chart = platform::chart;
using platform::PromptKind;
using windows::test::SendMouse;

class AnalysisControlsTest : public ComposedRunTest {
protected:
    // Shows the window large enough to use and lays its chart out.
    static void Prepare(QWidget& window, chart::ChartWidget& chrt) {
        window.show();
        window.resize(900, 600);
        QApplication::processEvents();
        chrt.relayout();
    }

    // A left click in the middle of a zone of the chart (an axis's label zone).
    static void ClickAt(chart::ChartWidget& chrt, const QRect& zone) {
        SendMouse(chrt, QEvent::MouseButtonPress, zone.center(), Qt::LeftButton, Qt::LeftButton);
        SendMouse(chrt, QEvent::MouseButtonRelease, zone.center(), Qt::LeftButton, Qt::NoButton);
    }

    // Answers the next number entry: the offered texts are kept, then the steps run and Ok is pressed.
    void AnswerEntry(TformQuandor& w, std::function<void(windows::TformSetParameters&)> steps) {
        windows::TformSetParameters& entry = *w.SetParametersDialog;
        windows::test::WhileModal([this, &entry, steps = std::move(steps)] {
            offered = {entry.led1->text().toStdString(), entry.led2->text().toStdString()};
            steps(entry);
            entry.btnOk->click();
        });
    }

    static std::pair<double, double> Range(const chart::ChartWidget& chrt, chart::AxisId id) {
        const chart::Axis& axis = chrt.model().axis(id);
        return {axis.minimum(), axis.maximum()};
    }

    std::pair<std::string, std::string> offered;
};

// The fixed analysis windows are made in their order; docked, the scroll box lists them so.
TEST_F(AnalysisControlsTest, FixedWindowsAreMadeInTheirOrder) {
    WriteSetting("Settings", "MDI", "0");
    WriteSetting("Settings", "FreeWindows", "0");
    TformQuandor& w = Open();
    auto* scb = w.findChild<QMdiArea*>("scb");
    ASSERT_NE(scb, nullptr);
    std::vector<std::string> names;
    for (QMdiSubWindow* sub : scb->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->widget() != nullptr) names.push_back(sub->widget()->objectName().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"formSignalPSTH", "formPSTH", "formSpikes", "formStimuli",
                                               "formEpocheWindow", "formSearchFree", "formBubbleData",
                                               "formVectorStrength"}));
}

// The template and result buttons offer "XML-file|*.xml", which the dialog shows as "XML-file (*.xml)".
TEST_F(AnalysisControlsTest, OpenDialogsOfferTheXmlFileFilter) {
    TformQuandor& w = Open();
    prompter->Expect(PromptKind::OpenFile, "XML-file|*.xml");
    prompter->Expect(PromptKind::OpenFile, "XML-file|*.xml");
    w.Action("btnLoadTemplate")->trigger();
    w.Action("btnLoadResult")->trigger();
    const std::vector<platform::PromptRecord> shown = prompter->Shown();
    ASSERT_EQ(shown.size(), 2u) << Failures();
    for (const platform::PromptRecord& record : shown) {
        EXPECT_EQ(record.text, "XML-file|*.xml");
        EXPECT_EQ(platform::QtPrompter::NameFilters(record.text), std::vector<std::string>{"XML-file (*.xml)"});
    }
}

// The stimulus PSTH's bottom axis opens the range entry (reset 0 .. 150 ms), and its bin-width button the
// number entry.
TEST_F(AnalysisControlsTest, StimulusPSTHAxisRangeAndBinWidthEntries) {
    TformQuandor& w = Open();
    LoadForRun(w, "stimulus-psth");
    windows::TformSignalPSTH& window = *objects->analysisWindows().formSignalPSTH;
    chart::ChartWidget& chrt = window.Chart();
    Prepare(window, chrt);

    AnswerEntry(w, [](windows::TformSetParameters& entry) {
        entry.led1->setText("20");
        entry.led2->setText("80");
    });
    ClickAt(chrt, chrt.model().geometry().bottomZone);
    EXPECT_EQ(Range(chrt, chart::BottomAxis), std::make_pair(20.0, 80.0));
    AnswerEntry(w, [](windows::TformSetParameters& entry) {
        entry.btnReset1->click();
        entry.btnReset2->click();
    });
    ClickAt(chrt, chrt.model().geometry().bottomZone);
    EXPECT_EQ(Range(chrt, chart::BottomAxis), std::make_pair(0.0, 150.0));

    ASSERT_EQ(window.Bins(), 100);
    AnswerEntry(w, [](windows::TformSetParameters& entry) { entry.led1->setText("5"); });
    window.tbtnBinSize->click();
    EXPECT_EQ(offered.first, "1.5");
    EXPECT_EQ(window.Bins(), 30);
    EXPECT_EQ(window.pnlBinSize->text(), "binsize: 5.00 ms");
}

// The PSTH's bin width: one that gives no bins is refused with a message; a chosen one stays through the
// reload of the saved result.
TEST_F(AnalysisControlsTest, PSTHBinWidthOfZeroIsRefusedAloudAndAChosenOneSurvivesSaving) {
    TformQuandor& w = Open();
    LoadForRun(w, "psth-bins");
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    windows::TformPSTH& psth = *objects->analysisWindows().formPSTH;
    const int first = psth.Bins();
    prompter->Expect(PromptKind::Error, "The bin width must be above 0 ms");
    AnswerEntry(w, [](windows::TformSetParameters& entry) { entry.led1->setText("0"); });
    psth.tbtnBinSizeClick();
    EXPECT_EQ(psth.Bins(), first);
    AnswerEntry(w, [](windows::TformSetParameters& entry) { entry.led1->setText("5"); });
    psth.tbtnBinSizeClick();
    const int chosen = psth.Bins();
    ASSERT_NE(chosen, first);
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    EXPECT_EQ(psth.Bins(), chosen);
    EXPECT_TRUE(prompter->AllMet());
}

// A PSTH window or a cluster rectangle dragged past the plot ends at the plot's edge.
TEST_F(AnalysisControlsTest, SelectionDragsEndAtThePlotEdge) {
    TformQuandor& w = Open();
    LoadForRun(w, "drags");

    windows::TformPSTH& psth = *objects->analysisWindows().formPSTH;
    chart::ChartWidget& histogram = psth.Chart();
    Prepare(psth, histogram);
    const QRect plot = histogram.model().plotRect();
    const QPointF from(histogram.model().pixelOf(chart::BottomAxis, 100.0), plot.center().y());
    windows::test::Drag(histogram, from, QPointF(plot.right() + 60, plot.center().y()), Qt::LeftButton);
    const common::TQDPSTHSelection& signal = psth.Selections().Channels.at(0).Signal;
    EXPECT_TRUE(signal.Active);
    EXPECT_NEAR(signal.X0, 100.0, 0.5);
    EXPECT_EQ(signal.X1, 150.0);
    EXPECT_EQ(psth.GetSelections().SignalEnd, 0.15);

    const std::vector<QWidget*> clusters = w.ClusterWindowList();
    ASSERT_EQ(clusters.size(), 1u);
    windows::TformCluster& cluster = *AnalysisWindows::Cluster(clusters.front());
    ASSERT_TRUE(cluster.IsSelectionActive());
    chart::ChartWidget& points = cluster.Chart();
    Prepare(cluster, points);
    const QRect area = points.model().plotRect();
    windows::test::Drag(points, area.center(), QPointF(area.right() + 40, area.bottom() + 40), Qt::LeftButton);
    const common::TQDClusterSelection& drawn = cluster.Selections().at(0).Selections.at(5);
    EXPECT_TRUE(drawn.Active);
    EXPECT_EQ(drawn.X1, Range(points, chart::BottomAxis).second);
    EXPECT_EQ(drawn.Y1, Range(points, chart::LeftAxis).first);
}

// A strip's axis entered with "Adjust all axis" ticked reaches every other strip; unticked only its own.
TEST_F(AnalysisControlsTest, AdjustAllAxisCopiesAStripsRangeToTheOtherStrips) {
    TformQuandor& w = Open();
    LoadForRun(w, "strips");
    windows::TformEpocheWindow& epochs = *w.findChild<windows::TformEpocheWindow*>();
    Prepare(epochs, epochs.Strip(0).Chart());
    ASSERT_EQ(epochs.StripCount(), 2);
    struct Case {
        bool all;
        const char* from;
        const char* to;
    };
    for (const Case& c : {Case{true, "-0.5", "0.7"}, Case{false, "-0.2", "0.3"}}) {
        SCOPED_TRACE(c.all ? "all" : "own");
        epochs.cbAllAxis->setChecked(c.all);
        chart::ChartWidget& first = epochs.Strip(0).Chart();
        chart::ChartWidget& second = epochs.Strip(1).Chart();
        first.relayout();
        const auto secondBefore = std::make_pair(Range(second, chart::LeftAxis), Range(second, chart::BottomAxis));
        AnswerEntry(w, [&c](windows::TformSetParameters& entry) {
            entry.led1->setText(c.from);
            entry.led2->setText(c.to);
        });
        ClickAt(first, first.model().geometry().leftZone);
        AnswerEntry(w, [](windows::TformSetParameters& entry) {
            entry.led1->setText("10");
            entry.led2->setText("90");
        });
        ClickAt(first, first.model().geometry().bottomZone);
        const auto entered = std::make_pair(std::stod(c.from), std::stod(c.to));
        EXPECT_EQ(Range(first, chart::LeftAxis), entered);
        EXPECT_EQ(Range(first, chart::BottomAxis), std::make_pair(10.0, 90.0));
        if (c.all) {
            EXPECT_EQ(Range(second, chart::LeftAxis), entered);
            EXPECT_EQ(Range(second, chart::BottomAxis), std::make_pair(10.0, 90.0));
        } else {
            EXPECT_EQ(std::make_pair(Range(second, chart::LeftAxis), Range(second, chart::BottomAxis)), secondBefore);
        }
    }
}

// During a run one strip at a time listens: pressing another strip's button releases the first; once the
// engine has ended a press is released again.
TEST_F(AnalysisControlsTest, OnlyOneStripListensAndOnlyWhileTheEngineRuns) {
    TformQuandor& w = Open();
    LoadForRun(w, "listen");
    windows::TformEpocheWindow& epochs = *w.findChild<windows::TformEpocheWindow*>();
    QToolButton& first = *epochs.Strip(0).tbnListen;
    QToolButton& second = *epochs.Strip(1).tbnListen;
    std::vector<std::pair<bool, bool>> seen;
    w.EpocheDrained = [&](int epoch) {
        if (epoch == 2) {
            first.click();
            seen.emplace_back(first.isChecked(), second.isChecked());
            second.click();
            seen.emplace_back(first.isChecked(), second.isChecked());
            second.click();
            seen.emplace_back(first.isChecked(), second.isChecked());
        }
    };
    ASSERT_TRUE(Control("command=logclear"));
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}}));
    std::vector<std::string> tracks;
    for (const std::string& command : EngineCommands(tree.bin)) {
        if (CommandName(command) == "iostatus") tracks.push_back(CommandValue(command, "track"));
    }
    EXPECT_GE(tracks.size(), 3u) << ::testing::PrintToString(tracks);

    first.click();
    EXPECT_FALSE(first.isChecked());
}

}  // namespace
}  // namespace vorlix::app::test
