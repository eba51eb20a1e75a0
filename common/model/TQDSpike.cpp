// One detected or loaded spike: its waveform, where it came from and its peaks.
#include "common/model/TQDSpike.h"

#include <algorithm>
#include <cmath>

#include "common/model/TQDSpikes.h"

namespace vorlix::common {

TQDSpike::TQDSpike(const TQDSpikes& store)
    : TriggerTime(store.GetPreSamples() / store.GetSampleRate()),
      Data(static_cast<std::size_t>(store.GetSpikeLengthSamples()), 0.0) {}

TQDSpike::TQDSpike(const TQDSpikes& store, const IEpochRecord& epoch, const vvd& data, int position, int channel,
                   double threshold)
    : TQDSpike(store) {
    StimIndex = epoch.GetStimIndex();
    EpocheIndex = epoch.GetEpocheIndex();
    RepetitionIndex = epoch.GetRepetitionIndex();
    Threshold = threshold;
    SpikePosition = position;
    Channel = channel;
    const double* first = data[static_cast<std::size_t>(channel)].data() + (position - store.GetPreSamples());
    Data.assign(first, first + Data.size());
    SpikeTime = position / store.GetSampleRate();
    FindPeaks(store.GetSampleRate());
}

void TQDSpike::FindPeaks(double sampleRate) {
    // The extremes first (without a branch per sample), then the first sample that holds each:
    // the same result as one pass that takes a new extreme only when it is strictly beyond the last.
    // Four running extremes each keep the dependency chains short.
    double high[4] = {0, 0, 0, 0};
    double low[4] = {0, 0, 0, 0};
    const std::size_t n = Data.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double x = Data[i + k];
            high[k] = x > high[k] ? x : high[k];
            low[k] = x < low[k] ? x : low[k];
        }
    }
    for (; i < n; ++i) {
        high[0] = Data[i] > high[0] ? Data[i] : high[0];
        low[0] = Data[i] < low[0] ? Data[i] : low[0];
    }
    const double largest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    const double smallest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    Max = largest;
    Min = smallest;
    MaxTime = MinTime = 0;
    if (largest > 0) {
        const auto at = std::find(Data.begin(), Data.end(), largest) - Data.begin();
        MaxTime = static_cast<double>(at) / sampleRate;
    }
    if (smallest < 0) {
        const auto at = std::find(Data.begin(), Data.end(), smallest) - Data.begin();
        MinTime = static_cast<double>(at) / sampleRate;
    }
}

double TQDSpike::GetParameter(int p) const {
    switch (p) {
        case 0:
            return std::abs(Max) + std::abs(Min);
        case 1:
            return MaxTime < MinTime ? Max : Min;
        case 2:
            return MaxTime > MinTime ? Max : Min;
        case 3:
            return Max;
        case 4:
            return Min;
        case 5:
            return std::abs(MaxTime - MinTime) * 1e6;
        default:
            return std::abs(std::max(MaxTime, MinTime) - TriggerTime) * 1e6;
    }
}

}  // namespace vorlix::common
