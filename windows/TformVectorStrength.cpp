// The vector-strength window: phase locking over frequency for the bubbles of one row of a parameter window.
#include "windows/TformVectorStrength.h"

#include <QVBoxLayout>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "windows/core/BusyCount.h"
#include "windows/core/TBubblePlotData.h"

namespace vorlix::windows {

namespace chart = platform::chart;

// Shows a chart with two line series built over the same frequencies: vector strength, which is
// drawn, and Rayleigh p, which is kept hidden. The point-style callback of the drawn series looks
// up the p value at the same index. For that reason both series must be filled together and in the
// same order, as ShowBubbles does. A busy counter makes a nested call to ShowBubbles during a fill
// do nothing.
TformVectorStrength::TformVectorStrength(QWidget* owner, IWindowPlacement& placement)
    : TformVXUI(owner, placement, nullptr, "formVectorStrength") {
    setWindowTitle("Vector Strength Plot");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chrt = new chart::ChartWidget(this);
    chrt->setObjectName("chrt");
    layout->addWidget(chrt, 1);

    chart::ChartModel& model = chrt->model();
    chart::Axis& bottom = model.axis(chart::BottomAxis);
    bottom.setLogarithmic(true);
    bottom.setAutomatic(true);
    bottom.setOffsets(20, 20);
    model.axis(chart::LeftAxis).setAutomatic(true);
    csVS = &model.addSeries<chart::LineSeries>();
    csVS->setColor(Qt::blue);
    csVS->setPointsVisible(true);
    csVS->setPointSize(5);
    // Called for each point at paint time; an index past the end of the p series gives a cross, so
    // series of different lengths never cause a read out of range.
    csVS->setPointStyleFunction([this](std::size_t i) {
        const std::vector<double>& p = csP->yValues();
        return i < p.size() && TBubblePlotData::IsSignificant(p[i]) ? chart::PointStyle::Circle
                                                                     : chart::PointStyle::DiagonalCross;
    });
    csP = &model.addSeries<chart::LineSeries>();
    csP->setColor(Qt::blue);
    // Hidden: the series only holds the p values that choose each point's style.
    csP->setVisible(false);
    model.setLegendVisible(true);
    // Whatever the series, its legend text becomes "significant values".
    model.setLegendTextCallback([](std::size_t, QString& text) { text = "significant values"; });
}

void TformVectorStrength::ShowBubbles(const TBubblePlotData& data, int b) {
    // BusyCount reports whether this is the outermost entry; a nested call returns at once and
    // leaves the points as they are.
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    // Both series are cleared and refilled from the same points, so index i of one matches index i
    // of the other.
    csVS->clear();
    csP->clear();
    for (const VectorStrengthPoint& point : data.VectorStrengthPoints(b)) {
        csVS->add(point.Frequency, point.VectorStrength);
        csP->add(point.Frequency, point.RayleighP);
    }
    chrt->update();
}

void TformVectorStrength::Clear() {}

}  // namespace vorlix::windows
