// A deterministic model neuron driving one simulated electrode: band-pass drive, rate, firing, spike shape.
#pragma once

#include "soundengine/Biquad.h"
#include "soundengine/RandomStream.h"
#include "soundengine/SimConfig.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vorlix::soundengine {

/// One electrode's neuron: takes the summed pressure sample by sample and yields the spike waveform.
class ModelNeuron {
public:
    /// Builds the neuron of an electrode input at sample rate fs with its own seeded streams.
    ModelNeuron(const SimInput& input, double fs, uint64_t seed, uint64_t stream);

    /// Advances by one sample of summed pressure at world time t; returns the spike waveform at t.
    double step(double pressure, int64_t t);
    /// Onsets (first sample of each spike waveform, world time) of all spikes so far.
    const std::vector<int64_t>& onsets() const { return onsets_; }

private:
    double fire(double time);
    double waveformAt(int64_t t);

    double fs_;
    double maxRate_, spontRate_, thresholdDb_, rangeDb_;
    double latency_, refractory_, amplitude_;
    bool phaseLock_;
    double cf_;
    Biquad bandPass_;
    double lpAlpha_;
    double thresholdPower_;   // below it the rate is 0 without taking the logarithm
    double saturationPower_;  // from it on the rate is MaxRate
    double power_ = 0;
    double phase_ = 0;
    double lastB_ = 0;
    double lastFire_ = -1e300;
    double pendingFire_ = -1;
    RandomStream delayStream_;
    RandomStream spontStream_;
    std::deque<double> active_;  // continuous onsets (samples) of waveforms still running
    std::vector<int64_t> onsets_;
};

}  // namespace vorlix::soundengine
