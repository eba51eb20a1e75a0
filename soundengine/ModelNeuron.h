// A deterministic model neuron driving one simulated electrode: band-pass drive, rate, firing, spike shape.
#pragma once

#include "soundengine/Biquad.h"
#include "soundengine/RandomStream.h"
#include "soundengine/SimConfig.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vorlix::soundengine {

/// One electrode's neuron: takes the summed pressure a span at a time and yields the spike waveform.
class ModelNeuron {
public:
    /// Builds the neuron of an electrode input at sample rate fs with its own seeded streams.
    ModelNeuron(const SimInput& input, double fs, uint64_t seed, uint64_t stream);

    /// Neurons whose drive runs side by side in one loop.
    static constexpr std::size_t kLanes = 4;

    /// Runs the drive (band-pass and power) of up to kLanes neurons over n samples, their sample loops side by
    /// side; null lanes are skipped. Sample i of lane k lies at i·kLanes + k in `pressure` (summed pressure,
    /// finite in every lane) and in `band` and `power`, which get the band-pass output and its power.
    static void drive(ModelNeuron* const* neurons, const double* pressure, int64_t n, double* band, double* power);
    /// Writes the phase step of each of n samples whose drive has run (lane `lane` of drive's `power`) to `step`:
    /// rate/fs, or -1 where the rate is 0 and the phase drops to 0. True when some step is not below 0.
    bool steps(const double* power, std::size_t lane, int64_t n, double* step) const;
    /// Fires over the n samples from world time t0 whose drive has run (lane `lane` of drive's `band`) with the
    /// phase steps of steps() (`driven`: what it returned) and writes the spike waveform of those samples to
    /// `out`.
    void fire(const double* band, std::size_t lane, const double* step, bool driven, int64_t t0, int64_t n,
              double* out);
    /// Whether the other neuron's band-pass and power follow the same pressure as this one's do.
    bool drivesAlike(const ModelNeuron& other) const;
    /// Whether the other neuron's phase steps on the same drive are this one's.
    bool stepsAlike(const ModelNeuron& other) const;
    /// Whether the other neuron, given the same drive from the start, fires the same spikes of the same shape as
    /// this one: both fire without random draws and with the same timing and shape.
    bool spikesAlike(const ModelNeuron& other) const;
    /// Onsets (first sample of each spike waveform, world time) of all spikes so far.
    const std::vector<int64_t>& onsets() const { return onsets_; }

private:
    /// A waveform that is still running: its continuous onset and the first sample it may sound in (the
    /// sample at which it fired).
    struct Spike {
        double onset;
        int64_t from;
    };

    void fireAt(double time, int64_t now);
    /// The first sample from `from` on (or n) at which more than the phase may move, with the phase moved on to
    /// it; `still`: every step of the span is below 0.
    int64_t quiet(const double* step, bool still, int64_t t0, int64_t from, int64_t n, double& phase) const;
    bool random() const { return !phaseLock_ || spontRate_ > 0; }
    double rate(double power) const;
    void render(int64_t t0, int64_t n, double* out);

    double fs_;
    double maxRate_, spontRate_, thresholdDb_, rangeDb_;
    double latency_, refractory_, amplitude_;
    double rise_, fall_;  // waveform phases in samples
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
    std::deque<Spike> active_;  // waveforms still running, in onset order
    std::vector<double> shape_;  // the waveform by sample behind the onset's sample, for shapeFraction_
    double shapeFraction_ = 0;
    std::vector<int64_t> onsets_;
};

}  // namespace vorlix::soundengine
