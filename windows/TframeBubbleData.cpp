// One histogram of the bubble-data window: the PSTH of a bubble's spike times or its period histogram.
#include "windows/TframeBubbleData.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/core/IniFile.h"
#include "windows/AnalysisLayout.h"
#include "windows/BinSizeEntry.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformSetParameters.h"
#include "windows/core/BusyCount.h"
#include "windows/core/PSTHBins.h"
#include "windows/core/PeriodHistogram.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

// Draws one histogram in a chart under a bin tool bar. SetMode chooses between a PSTH of spike
// times over the epoch and a period histogram of phases, and the mode decides the series shown,
// the axes and the default bin count. ShowData stores the values, turning seconds into ms in mode
// 0. Recount then bins them again, as it also does for SetBins, Clear and the zoom and bin-size
// buttons. In mode 1 the raw counts stay in the hidden csData, and Normalise fills the visible
// csNormalizedData with relative counts and sets the left axis maximum. The epoch length is read
// from the host each time it is needed.
constexpr int kPSTHBins = 1000;
// Default bin count of the period histogram, whose range is one period, 0 .. 1.
constexpr int kPeriodBins = 100;

}  // namespace

TframeBubbleData::TframeBubbleData(QWidget* parent, IAnalysisHost& host, TformSetParameters* setParameters)
    : QWidget(parent), host_(host), setParameters_(setParameters) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(toolBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    tbtnZoomOut = AnalysisLayout::AddButton(*toolBar_, *bar, "tbtnZoomOut", "-", "Zoom out");
    tbtnZoomIn = AnalysisLayout::AddButton(*toolBar_, *bar, "tbtnZoomIn", "+", "Zoom in");
    tbtnBinSize = AnalysisLayout::AddButton(*toolBar_, *bar, "tbtnBinSize", "B", "Update binsize display");
    pnlBinSize = new QLabel(toolBar_);
    pnlBinSize->setObjectName("pnlBinSize");
    pnlBinSize->setTextFormat(Qt::PlainText);
    bar->addWidget(pnlBinSize);
    bar->addStretch();
    layout->addWidget(toolBar_);
    chrt = new chart::ChartWidget(this);
    chrt->setObjectName("chrt");
    layout->addWidget(chrt, 1);

    chart::ChartModel& model = chrt->model();
    csData = &model.addSeries<chart::HistogramSeries>();
    csData->setOutlineColor(Qt::darkGray);
    csData->setShowInLegend(false);
    csNormalizedData = &model.addSeries<chart::HistogramSeries>();
    csNormalizedData->setColor(Qt::cyan);
    csNormalizedData->setOutlineColor(Qt::darkGray);
    csNormalizedData->setShowInLegend(false);
    csNormalizedData->setVisible(false);

    connect(tbtnZoomOut, &QToolButton::clicked, this, [this] { tbtnZoomClick(false); });
    connect(tbtnZoomIn, &QToolButton::clicked, this, [this] { tbtnZoomClick(true); });
    connect(tbtnBinSize, &QToolButton::clicked, this, [this] { tbtnBinSizeClick(); });
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
}

TframeBubbleData::~TframeBubbleData() {
    // Written under the section named by objectName, which SetMode sets to BubblePSTH or
    // BubblePeriodHistogram.
    host_.GetIni().WriteInteger(objectName().toStdString(), "NumBins", bins_);
}

// The epoch length times 1000; for example, 0.25 gives a 250 ms axis.
double TframeBubbleData::EpochMs() const { return host_.GetEpoches().EpocheLength * 1000.0; }

void TframeBubbleData::SetMode(int mode) {
    mode_ = mode;
    chart::ChartModel& model = chrt->model();
    chart::Axis& left = model.axis(chart::LeftAxis);
    chart::Axis& bottom = model.axis(chart::BottomAxis);
    left.setMinimum(0.0);
    // Any mode other than 1 is treated as the PSTH.
    if (mode == 1) {
        setObjectName("BubblePeriodHistogram");
        caption_ = "Period-Histogram";
        bottom.setTitle("Period");
        left.setTitle("rel. Frequency");
        // The period histogram shows relative counts; the raw counts stay in csData, hidden, for
        // Normalise to read.
        csNormalizedData->setVisible(true);
        csData->setVisible(false);
        bottom.setRange(0.0, 1.0);
        bins_ = kPeriodBins;
        // A starting maximum; Normalise replaces it after each count.
        left.setMaximum(0.1);
    } else {
        setObjectName("BubblePSTH");
        caption_ = "PSTH";
        csData->setColor(Qt::green);
        bottom.setRange(0.0, EpochMs());
        bins_ = kPSTHBins;
        left.setAutomaticMaximum(true);
    }
    model.setTitle(QString::fromStdString(caption_));
    UpdateLabel();
}

void TframeBubbleData::ShowData(const std::vector<double>& values, const std::string& text) {
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    // The axis range and bin label are taken from the host again before each PSTH, so they follow
    // its current epoch length.
    if (mode_ == 0) {
        chrt->model().axis(chart::BottomAxis).setRange(0.0, EpochMs());
        UpdateLabel();
    }
    if (!text.empty()) {
        chrt->model().setTitle(QString::fromStdString(caption_ + " - " + text));
    }
    // The stored values are what Recount bins, so a later SetBins recounts without new data; a
    // PSTH time of 0.0123 becomes 12.3 ms.
    values_.clear();
    values_.reserve(values.size());
    for (double v : values) {
        values_.push_back(mode_ == 0 ? v * 1000.0 : v);
    }
    Recount();
}

void TframeBubbleData::Recount() {
    csData->clear();
    csNormalizedData->clear();
    if (mode_ == 0) {
        const double epochMs = EpochMs();
        // A zero or negative epoch would give an empty bin range, so the series spans 0 .. 1
        // instead.
        csData->setBinRange(0.0, epochMs > 0.0 ? epochMs : 1.0);
        // With the bin range 0 .. epochMs and bins_ heights, 1000 bins over a 250 ms epoch are
        // each 0.25 ms wide.
        csData->setHeights(PSTHBins::CountTimes(values_, epochMs, bins_));
    } else {
        csData->setBinRange(0.0, 1.0);
        csData->setHeights(PeriodHistogram::Count(values_, bins_));
        // Normalise has to follow the count, because it reads the raw heights just set.
        Normalise();
    }
    chrt->update();
}

void TframeBubbleData::Normalise() {
    const NormalisedHistogram normalised = PeriodHistogram::Normalise(csData->heights());
    csNormalizedData->setBinRange(0.0, 1.0);
    csNormalizedData->setHeights(normalised.Relative);
    chrt->model().axis(chart::LeftAxis).setMaximum(normalised.AxisMaximum);
    chrt->update();
}

void TframeBubbleData::SetBins(int n) {
    // At least one bin, so a zero or negative request still leaves a drawable histogram;
    // SetBins(0) gives 1.
    bins_ = std::max(1, n);
    Recount();
    UpdateLabel();
}

void TframeBubbleData::Clear() {
    values_.clear();
    Recount();
}

void TframeBubbleData::UpdateLabel() {
    // The label is built from the epoch length and the bin count, so it is refreshed after either
    // one changes.
    pnlBinSize->setText(QString::fromStdString(PSTHBins::Label(EpochMs(), bins_)));
}

void TframeBubbleData::tbtnZoomClick(bool zoomIn) { SetBins(zoomIn ? PSTHBins::ZoomIn(bins_) : PSTHBins::ZoomOut(bins_)); }

void TframeBubbleData::tbtnBinSizeClick() {
    // A cancelled or refused entry gives no value and leaves bins_ as it is.
    if (const auto bins = BinSizeEntry::Ask(setParameters_, EpochMs(), bins_, this)) {
        SetBins(*bins);
    }
}

void TframeBubbleData::chrtClickAxis(int axis) {
    // Only the bottom axis reacts, and only while the parameter window still exists; the QPointer
    // becomes null once that window is destroyed.
    if (axis == chart::BottomAxis && setParameters_ != nullptr) {
        // The reset range is one period in mode 1 and the whole epoch in ms otherwise.
        setParameters_->EditAxisRange(&chrt->model().axis(chart::BottomAxis), 0.0, mode_ == 1 ? 1.0 : EpochMs(), this);
        chrt->update();
    }
}

// In mode 1 these are the raw counts behind the relative bars, since csData is filled in both
// modes.
const std::vector<double>& TframeBubbleData::Counts() const { return csData->heights(); }

const std::vector<double>& TframeBubbleData::Relative() const { return csNormalizedData->heights(); }

}  // namespace vorlix::windows
