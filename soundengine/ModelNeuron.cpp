// A deterministic model neuron driving one simulated electrode: band-pass drive, rate, firing, spike shape.
#include "soundengine/ModelNeuron.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlix::soundengine {

namespace {
constexpr double kRiseSeconds = 0.3e-3;
constexpr double kFallSeconds = 0.6e-3;
}  // namespace

ModelNeuron::ModelNeuron(const SimInput& input, double fs, uint64_t seed, uint64_t stream)
    : fs_(fs),
      maxRate_(input.maxRate),
      spontRate_(input.spontRate),
      thresholdDb_(input.thresholdDb),
      rangeDb_(input.rangeDb),
      latency_(input.latencyMs * 1e-3 * fs),
      refractory_(input.refractoryMs * 1e-3 * fs),
      amplitude_(input.spikeAmplitude),
      phaseLock_(input.cf <= input.phaseLockMaxHz),
      cf_(input.cf),
      bandPass_(Biquad::design(Biquad::Kind::BandPass, std::min(input.cf, 0.49 * fs), 0, input.q, fs)),
      lpAlpha_(1.0 - std::exp(-1.0 / (1e-3 * fs))),
      thresholdPower_(std::pow(10.0, input.thresholdDb / 10.0)),
      saturationPower_(std::pow(10.0, (input.thresholdDb + input.rangeDb) / 10.0)),
      delayStream_(seed, stream * 4 + 1),
      spontStream_(seed, stream * 4 + 2)
{
}

double ModelNeuron::fire(double time)
{
    lastFire_ = time;
    double onset = time + latency_;
    active_.push_back(onset);
    onsets_.push_back(static_cast<int64_t>(std::ceil(onset)));
    return onset;
}

double ModelNeuron::step(double pressure, int64_t t)
{
    const double now = static_cast<double>(t);
    const double b = bandPass_.process(pressure);
    power_ += lpAlpha_ * (b * b - power_);
    double rate = 0;
    if (power_ >= saturationPower_) {
        rate = maxRate_;
    } else if (power_ > thresholdPower_) {
        double level = 10.0 * std::log10(power_);
        rate = maxRate_ * std::clamp((level - thresholdDb_) / rangeDb_, 0.0, 1.0);
    }
    if (rate <= 0) {
        phase_ = 0;
    } else {
        phase_ += rate / fs_;
    }
    if (pendingFire_ >= 0 && now >= pendingFire_) {
        fire(pendingFire_);
        pendingFire_ = -1;
    }
    const bool rested = now - lastFire_ >= refractory_ && pendingFire_ < 0;
    if (phase_ >= 1 && rested) {
        if (phaseLock_) {
            if (lastB_ < 0 && b >= 0) {
                fire(now);
                phase_ -= 1;
            }
        } else {
            double delay = delayStream_.uniform() * fs_ / cf_;
            phase_ -= 1;
            if (delay <= 0) {
                fire(now);
            } else {
                pendingFire_ = now + delay;
            }
        }
    }
    if (spontRate_ > 0 && spontStream_.uniform() < spontRate_ / fs_ && now - lastFire_ >= refractory_ &&
        pendingFire_ < 0) {
        fire(now);
    }
    lastB_ = b;
    return waveformAt(t);
}

double ModelNeuron::waveformAt(int64_t t)
{
    const double now = static_cast<double>(t);
    const double rise = kRiseSeconds * fs_;
    const double fall = kFallSeconds * fs_;
    while (!active_.empty() && now - active_.front() >= rise + fall) {
        active_.pop_front();
    }
    double sum = 0;
    for (double onset : active_) {
        double tau = now - onset;
        if (tau < 0) {
            continue;
        }
        if (tau < rise) {
            sum += amplitude_ * std::sin(std::numbers::pi * tau / rise);
        } else if (tau < rise + fall) {
            sum -= amplitude_ / 2 * std::sin(std::numbers::pi * (tau - rise) / fall);
        }
    }
    return sum;
}

}  // namespace vorlix::soundengine
