// A main window for tests of the analysis windows: real stores and ini, recorded calls, settable run state.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "common/model/IEpochRecord.h"
#include "common/model/TQDSpikes.h"
#include "windows/tests/FakeStoresHost.h"

namespace vorlix::windows::test {

/// Records "SetModified", "UpdateParamWindows", "UpdateClusterColors", "SetActiveClusterWindow",
/// "SetClusterAxes", "CloseClusterWindow" and "PlaySearchRow <row>". Two channels at 48 kHz with a
/// 2.5 ms spike window (0.5 ms before the crossing), epochs of 350 ms.
class FakeAnalysisHost : public FakeStoresHost {
public:
    /// The shared value dialog the windows use (null: none).
    TformSetParameters* setParameters = nullptr;
    FakeAnalysisHost() {
        spikes.SetChannelCount(2);
        spikes.SetSampleRate(48000, 1);
        spikes.SetSpikeWindow(0.0005, 0, 0.0025);
        epoches.EpocheLength = 0.35;
    }

    int GetState() const override { return state; }
    void SetState(int s) override {
        if (s >= 0) state = s;
    }
    bool IsRunning() const override { return state >= 3 && state <= 7; }
    bool IsEngineStarted() override { return engineStarted; }
    void SetThreshold(int, double, bool) override {}
    double GetThreshold(int channel) const override { return 0.1 * (channel + 1); }
    void SetModified(bool, bool) override { calls.push_back("SetModified"); }
    void ShowEpoche(int) override {}
    void UpdateAnalysisWindows() override {}
    void UpdateParamWindows() override { calls.push_back("UpdateParamWindows"); }
    void UpdateClusterWindows() override {}
    void UpdateAnalysisAndClusterWindows() override {}
    void SetEvaluationChannel(int) override {}
    void SetActiveClusterWindow(QWidget& w) override {
        calls.push_back("SetActiveClusterWindow");
        if (onSetActiveClusterWindow) onSetActiveClusterWindow(w);
    }
    void SetClusterAxes(QWidget&) override { calls.push_back("SetClusterAxes"); }
    void UpdateClusterColors() override {
        calls.push_back("UpdateClusterColors");
        if (onUpdateClusterColors) onUpdateClusterColors();
    }
    QColor GetClusterColor(int cluster) const override {
        static const QColor table[] = {Qt::red, Qt::green, Qt::yellow, Qt::magenta, Qt::cyan, QColor("#0000FF")};
        return cluster < 0 ? QColor("#808080") : table[cluster % 6];
    }
    bool UpdateMonitor(int, bool) override { return false; }
    void CloseClusterWindow(QWidget&) override { calls.push_back("CloseClusterWindow"); }
    void PlaySearchRow(int row, bool) override { calls.push_back("PlaySearchRow " + std::to_string(row)); }
    TformSetParameters* GetSetParametersDialog() override { return setParameters; }

    /// How often a call was recorded.
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }

    int state = 0;
    bool engineStarted = false;
    std::vector<std::string> calls;
    std::function<void()> onUpdateClusterColors;
    std::function<void(QWidget&)> onSetActiveClusterWindow;
};

/// One epoch of the host's channel count with a pulse of height h (1 unless given) and a dip of -h/2
/// two samples later at every position of one channel.
class PulseEpoch : public common::IEpochRecord {
public:
    PulseEpoch(int channels, int samples, int channel, const std::vector<int>& positions, int stimulus, int index,
               const std::vector<double>& heights = {})
        : data_(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(samples), 0.0)),
          thresholds_(static_cast<std::size_t>(channels), 0.5), stimulus_(stimulus), index_(index) {
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const double h = k < heights.size() ? heights[k] : 1.0;
            const auto p = static_cast<std::size_t>(positions[k]);
            data_[static_cast<std::size_t>(channel)][p] = h;
            data_[static_cast<std::size_t>(channel)][p + 2] = -0.5 * h;
        }
    }
    int GetStimIndex() const override { return stimulus_; }
    int GetEpocheIndex() const override { return index_; }
    int GetRepetitionIndex() const override { return 0; }
    int GetChannelCount() const override { return static_cast<int>(data_.size()); }
    int GetSampleCount() const override { return static_cast<int>(data_[0].size()); }
    const std::vector<double>& GetThresholds() const override { return thresholds_; }
    common::vvd GetData() const override { return data_; }
    const common::vvd& Data() const { return data_; }

private:
    common::vvd data_;
    std::vector<double> thresholds_;
    int stimulus_;
    int index_;
};

/// Detects spikes (heights as PulseEpoch) at the sample positions (at least 24 and at most 16700, 100 apart) of one epoch on
/// the channel; they start unselected (cluster -1).
inline void AddSpikes(common::TQDSpikes& spikes, int channel, const std::vector<int>& positions, int stimulus = 0,
                      int epoch = 0, const std::vector<double>& heights = {}) {
    const PulseEpoch record(spikes.GetChannelCount(), 16800, channel, positions, stimulus, epoch, heights);
    spikes.DetectSpikes(record, &record.Data());
}

/// n spikes on the channel, 100 per epoch (epochs 0, 1, ...), cycling through the stimuli, all with
/// the cluster number given.
inline void AddSelectedSpikes(common::TQDSpikes& spikes, int channel, int n, int cluster = 0, int stimuli = 1) {
    const int first = spikes.GetSpikeCount(channel);
    for (int epoch = 0; n > 0; ++epoch) {
        std::vector<int> positions;
        for (int k = 0; k < 100 && n > 0; ++k, --n) positions.push_back(100 + 160 * k + (epoch * 7) % 50);
        AddSpikes(spikes, channel, positions, epoch % stimuli, epoch);
    }
    for (int i = first; i < spikes.GetSpikeCount(channel); ++i) spikes.SetCluster(channel, i, cluster);
}

}  // namespace vorlix::windows::test
