// The filter display window: the effect's gains and the spectra before and after the filter.
#include "plugin/display/TfrmEqInput.h"

#include "platform/chart/LogLabels.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "plugin/eq/DisplayGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace vorlix::plugin {

namespace {

namespace chart = platform::chart;

// Adds a line series drawn against the bottom and right axes, so its values are read on the hidden
// logarithmic right axis rather than on the dB axis at the left.
chart::LineSeries& AddSeries(chart::ChartModel& model, const QString& title, const QColor& color, int width) {
    auto& series = model.addSeries<chart::LineSeries>();
    series.setTitle(title);
    series.setColor(color);
    series.setLineWidth(width);
    series.setAxes(chart::BottomAxis, chart::RightAxis);
    return series;
}

}  // namespace

TfrmEqInput::TfrmEqInput() {
    setWindowTitle("Filter-Editor");
    resize(788, 725);
    setMinimumSize(530, 400);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    QFont face("Tahoma");
    face.setPixelSize(11);
    setFont(face);

    chart_ = new chart::ChartWidget(this);
    cbLog_ = new QCheckBox("Logarithmic Frequency Axis", this);
    cbLog_->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addWidget(cbLog_, 0, Qt::AlignRight);
    connect(cbLog_, &QCheckBox::clicked, this, [this] { cbLogClick(); });

    auto& model = chart_->model();
    chart_->setZoomEnabled(true);
    model.setLegendVisible(true);
    // Fills the plot rectangle black, the background for the coloured series.
    chart_->hooks().fillPlot = [](QPainter& painter, const QRect& plot) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawRect(plot);
    };
    auto& bottom = model.axis(chart::BottomAxis);
    bottom.setTitle("Frequency [Hz]");
    bottom.setAutomatic(false);
    auto& left = model.axis(chart::LeftAxis);
    left.setTitle("Level [dB]");
    left.setAutomatic(false);
    left.setRange(-140.0, 40.0);
    left.setValueFormat("#,##0.#############");
    left.setGridColor(Qt::green);
    // The right axis spans linear amplitudes 1e-7 to 100, which are -140 and 40 dB by 20·log10, so
    // it lines up with the left axis and series holding linear gains read as dB on the left.
    auto& right = model.axis(chart::RightAxis);
    right.setAutomatic(false);
    right.setLogarithmic(true);
    right.setRange(1e-7, 100.0);
    right.setVisible(false);

    raw_ = &AddSeries(model, "Raw Filter", Qt::red, 2);
    pre_ = &AddSeries(model, "Prefilter", QColor(0, 255, 0), 1);
    post_ = &AddSeries(model, "Postfilter", QColor(0, 255, 255), 1);
    auto& dummy = model.addSeries<chart::LineSeries>();
    dummy.setShowInLegend(false);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Gives all three series the same frequency points with y 1.0, which is 0 dB on the right axis. It
// then sets the frequency axis from the first point to half the sample rate, so 48000 Hz gives
// 24000 Hz. With no points the range stays as it was.
void TfrmEqInput::SetupSeries(unsigned fftlen, float sampleRate) {
    const std::vector<double> frequencies = DisplayGeometry::PointFrequencies(fftlen, sampleRate);
    for (chart::LineSeries* series : {raw_, pre_, post_}) {
        series->setData(frequencies, std::vector<double>(frequencies.size(), 1.0));
    }
    if (!frequencies.empty()) {
        chart_->model().axis(chart::BottomAxis).setRange(frequencies.front(), sampleRate / 2.0);
    }
    UpdateFrequencyAxisLabels();
}

// Copies only as many values as both the series and the vector hold. Extra values are dropped, and
// points beyond the vector's end keep their previous y.
void TfrmEqInput::SetValues(chart::LineSeries& series, const std::vector<float>& values) {
    const std::size_t count = std::min(series.count(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        series.setY(i, values[i]);
    }
}

void TfrmEqInput::UpdateRawFilterDisplay(const std::vector<float>& gains) {
    SetValues(*raw_, gains);
    chart_->update();
}

void TfrmEqInput::UpdateSpectra(const std::vector<float>& pre, const std::vector<float>& post) {
    SetValues(*pre_, pre);
    SetValues(*post_, post);
    chart_->update();
}

// The layout goes first, so gains and spectra of the same state land on the new points instead of
// being cut to the old point count.
void TfrmEqInput::Apply(const DisplayState& state) {
    if (state.layoutChanged) {
        SetupSeries(state.fftlen, state.sampleRate);
    }
    if (state.captionChanged) {
        setWindowTitle(QString::fromStdString(state.caption));
    }
    if (state.gainsChanged) {
        UpdateRawFilterDisplay(state.gains);
    }
    if (state.spectraChanged) {
        UpdateSpectra(state.pre, state.post);
    }
    if (state.visibleChanged) {
        setVisible(state.visible);
    }
}

// A missing or unreadable file leaves the check box as it is; a missing key checks it.
void TfrmEqInput::ReadLogSetting(const std::string& iniPath) {
    try {
        const platform::IniFile ini(iniPath);
        cbLog_->setChecked(ini.ReadBool("Debug", "FFTPluginLogChecked", true));
    } catch (const std::exception&) {
        // The check box keeps its state.
    }
}

void TfrmEqInput::cbLogClick() {
    chart_->model().axis(chart::BottomAxis).setLogarithmic(cbLog_->isChecked());
    UpdateFrequencyAxisLabels();
}

// Custom labels replace the axis's own only on a logarithmic axis with a nonzero span, labelled up
// to its maximum.
void TfrmEqInput::UpdateFrequencyAxisLabels() {
    auto& axis = chart_->model().axis(chart::BottomAxis);
    axis.clearCustomLabels();
    if (axis.logarithmic() && axis.minimum() != axis.maximum()) {
        axis.setCustomLabels(chart::LogLabels::frequencyLabels(axis.maximum()));
    }
    chart_->update();
}

// The path from ProgramFile with its extension replaced by .ini, so /usr/bin/host becomes
// /usr/bin/host.ini.
std::string TfrmEqInput::HostIniPath() {
    std::filesystem::path path(platform::ProgramFile());
    path.replace_extension(".ini");
    return path.string();
}

// Each time the window appears, the saved setting is read again and applied to the frequency axis.
// A readable file therefore overrides a click made before the window was last hidden.
void TfrmEqInput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ReadLogSetting(HostIniPath());
    cbLogClick();
}

}  // namespace vorlix::plugin
