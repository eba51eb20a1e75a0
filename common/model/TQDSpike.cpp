// One detected or loaded spike: its waveform, where it came from and its peaks.
#include "common/model/TQDSpike.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/model/SpikeScan.h"
#include "common/model/TQDSpikes.h"

namespace vorlix::common {

// The trigger time follows from the store's window: 48 pre-samples at 48000 Hz give 0.001 s.
TQDSpike::TQDSpike(const TQDSpikes& store)
    : TriggerTime(store.GetPreSamples() / store.GetSampleRate()),
      Data(static_cast<std::size_t>(store.GetSpikeLengthSamples()), 0.0) {}

TQDSpike::TQDSpike(const TQDSpikes& store, SpikeWaveform data)
    : TriggerTime(store.GetPreSamples() / store.GetSampleRate()), Data(std::move(data)) {}

TQDSpike::TQDSpike(const SpikeOrigin& origin, const double* samples, int position, double* storage)
    : Threshold(origin.Threshold),
      TriggerTime(origin.TriggerTime),
      SpikeTime(position / origin.SampleRate),
      SpikePosition(position),
      StimIndex(origin.StimIndex),
      EpocheIndex(origin.EpocheIndex),
      RepetitionIndex(origin.RepetitionIndex),
      Channel(origin.Channel),
      Data(SpikeWaveform::View(storage, origin.Length)) {
    // The window starts PreSamples before the crossing. Handing storage to the scan copies the
    // window there while the extremes are found, so Data views filled samples. FindPeaks passes no
    // storage because Data already holds its samples.
    SetPeaks(FindSpikeExtremes(samples + (position - origin.PreSamples), origin.Length, storage), origin.SampleRate);
}

void TQDSpike::FindPeaks(double sampleRate) {
    const SpikeExtremes e = FindSpikeExtremes(Data.data(), Data.size(), nullptr);
    SetPeaks(e, sampleRate);
}

void TQDSpike::SetPeaks(const SpikeExtremes& e, double sampleRate) {
    // Of equal extremes the first one wins; an extreme of 0 has no time.
    Max = e.largest;
    Min = e.smallest;
    MaxTime = static_cast<double>(e.largestAt) / sampleRate;
    MinTime = static_cast<double>(e.smallestAt) / sampleRate;
}

// With Max 0.5 at 1 ms, Min -0.3 at 1.2 ms and TriggerTime 0.8 ms, p0 = 0.8, p1 = 0.5 (the earlier
// peak), p2 = -0.3 (the later peak), p5 = 200 and p6 = 400 microseconds. When both times are
// equal, p1 and p2 both give Min.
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
