// One detected or loaded spike: its waveform, where it came from and its peaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/model/IEpochRecord.h"
#include "common/model/SpikeWaveform.h"
#include "common/text/Types.h"

namespace vorlix::common {

class TQDSpikes;
struct SpikeExtremes;

/// What the spikes of one channel of one epoch share, worked out once per detection pass.
struct SpikeOrigin {
    int32_t StimIndex = 0;
    int32_t EpocheIndex = 0;
    int32_t RepetitionIndex = 0;
    int32_t Channel = 0;
    double Threshold = 0;
    /// The store's sample rate, PreThreshold in samples and seconds, and SpikeLength in samples.
    double SampleRate = 1;
    int32_t PreSamples = 0;
    double TriggerTime = 0;
    std::size_t Length = 0;
};

/// One spike; times are in seconds, indices 0-based. Sizes follow the store's spike window at the
/// time the spike is made.
class TQDSpike {
public:
    /// Cluster number given by a cluster window; -1 = none.
    int32_t Cluster = -1;
    /// Detection threshold of the channel.
    double Threshold = 0;
    /// Largest sample of Data, at least 0.
    double Max = 0;
    /// Smallest sample of Data, at most 0.
    double Min = 0;
    /// Time of Max from the first sample of Data; 0 when Max is 0.
    double MaxTime = 0;
    /// Time of Min from the first sample of Data; 0 when Min is 0.
    double MinTime = 0;
    /// Time of the threshold crossing from the first sample of Data.
    double TriggerTime = 0;
    /// Time of the threshold crossing from the start of the epoch.
    double SpikeTime = 0;
    /// Sample index of the threshold crossing in the epoch.
    int32_t SpikePosition = 0;
    /// Stimulus index of the epoch.
    int32_t StimIndex = 0;
    /// Index of the epoch in its epoch file.
    int32_t EpocheIndex = 0;
    /// Repetition index of the epoch.
    int32_t RepetitionIndex = 0;
    /// Electrode channel; also the store list that holds the spike.
    int32_t Channel = 0;
    /// The waveform: SpikeLength samples starting PreThreshold samples before the crossing.
    SpikeWaveform Data;

    /// The empty spike for reading a result: zero waveform of the store's spike length.
    explicit TQDSpike(const TQDSpikes& store);
    /// A spike read from a result: the store's trigger time and the waveform taken over.
    TQDSpike(const TQDSpikes& store, SpikeWaveform data);
    /// The spike detected in a channel's samples at `position` (position - PreSamples >= 0 and the
    /// waveform must lie inside the samples). The waveform is copied into `storage` (Length samples that
    /// the store keeps) and viewed there.
    TQDSpike(const SpikeOrigin& origin, const double* samples, int position, double* storage);

    /// Sets Max, Min, MaxTime and MinTime from Data; of equal extremes the first one wins.
    void FindPeaks(double sampleRate);
    /// Value of spike parameter p (0 .. 6, the order of QDSpikeParameters); p must be valid.
    double GetParameter(int p) const;

private:
    void SetPeaks(const SpikeExtremes& e, double sampleRate);
};

}  // namespace vorlix::common
