// The filter display window: the effect's gains and the spectra before and after the filter.
#pragma once

#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "plugin/eq/DisplayState.h"

#include <QCheckBox>
#include <QWidget>

#include <string>
#include <vector>

namespace vorlix::plugin {

/// Shows gains ("Raw Filter") and magnitude spectra ("Prefilter", "Postfilter") over frequency.
class TfrmEqInput : public QWidget {
public:
    /// Makes the hidden window without owner, captioned "Filter-Editor".
    TfrmEqInput();

    /// Empties the three series and lays out fftlen/2 points at df, 2 df, ... with value 1; the bottom axis
    /// runs from df to sampleRate/2.
    void SetupSeries(unsigned fftlen, float sampleRate);
    /// Point i of "Raw Filter" gets gain i; the chart is redrawn.
    void UpdateRawFilterDisplay(const std::vector<float>& gains);
    /// Point i of "Prefilter" and "Postfilter" get pre[i] and post[i]; the chart is redrawn.
    void UpdateSpectra(const std::vector<float>& pre, const std::vector<float>& post);
    /// Applies what changed in a state copy (layout first, then caption, gains, spectra, visibility).
    void Apply(const DisplayState& state);
    /// Checks the box from [Debug] "FFTPluginLogChecked" (default true) of the ini file; errors are ignored.
    void ReadLogSetting(const std::string& iniPath);
    /// The bottom axis becomes logarithmic when the box is checked, else linear; then the labels follow.
    void cbLogClick();
    /// Custom decade labels on a logarithmic bottom axis, automatic labels otherwise; redraws.
    void UpdateFrequencyAxisLabels();

    /// The chart.
    platform::chart::ChartWidget& Chart() { return *chart_; }
    /// The check box "Logarithmic Frequency Axis".
    QCheckBox& LogBox() { return *cbLog_; }
    /// The series "Raw Filter", "Prefilter", "Postfilter".
    platform::chart::LineSeries& RawFilterSeries() { return *raw_; }
    platform::chart::LineSeries& PreSpecSeriesL() { return *pre_; }
    platform::chart::LineSeries& PostSpecSeriesL() { return *post_; }

    /// The ini file named like the host program's executable with the extension ".ini".
    static std::string HostIniPath();

protected:
    /// Reads the log setting and applies it (FormShow).
    void showEvent(QShowEvent* event) override;

private:
    static void SetValues(platform::chart::LineSeries& series, const std::vector<float>& values);

    platform::chart::ChartWidget* chart_ = nullptr;
    QCheckBox* cbLog_ = nullptr;
    platform::chart::LineSeries* raw_ = nullptr;
    platform::chart::LineSeries* pre_ = nullptr;
    platform::chart::LineSeries* post_ = nullptr;
};

}  // namespace vorlix::plugin
