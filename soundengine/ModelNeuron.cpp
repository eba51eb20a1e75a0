// A deterministic model neuron driving one simulated electrode: band-pass drive, rate, firing, spike shape.
#include "soundengine/ModelNeuron.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
      rise_(kRiseSeconds * fs),
      fall_(kFallSeconds * fs),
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

void ModelNeuron::fireAt(double time, int64_t now)
{
    lastFire_ = time;
    const double onset = time + latency_;
    active_.push_back({onset, now});
    onsets_.push_back(static_cast<int64_t>(std::ceil(onset)));
}

double ModelNeuron::rate(double power) const
{
    if (power >= saturationPower_) {
        return maxRate_;
    }
    if (power > thresholdPower_) {
        const double level = 10.0 * std::log10(power);
        return maxRate_ * std::clamp((level - thresholdDb_) / rangeDb_, 0.0, 1.0);
    }
    return 0;
}

namespace {

constexpr std::size_t kLanes = ModelNeuron::kLanes;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));

// The lanes' band-pass sections and powers, each word a vector of the lanes' values.
struct DriveLanes {
    Lanes b0, b1, b2, a1, a2;
    Lanes x1, x2, y1, y2;
    Lanes alpha, level;
};

[[gnu::always_inline]] inline void DriveSamples(DriveLanes& lanes, const double* pressure, int64_t n, double* band,
                                                double* power)
{
    DriveLanes l = lanes;
    for (int64_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * kLanes;
        Lanes x;
        std::memcpy(&x, pressure + at, sizeof x);
        Lanes b;
        Biquad::step(l, l, x, b);
        l.level += l.alpha * (b * b - l.level);
        std::memcpy(band + at, &b, sizeof b);
        std::memcpy(power + at, &l.level, sizeof l.level);
    }
    lanes = l;
}

// On x86-64 the loop also exists compiled for AVX2, whose registers hold four lanes; the operations are the same
// IEEE operations (no fused multiply-add), so are the values.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void DriveWide(DriveLanes& l, const double* pressure, int64_t n, double* band, double* power)
{
    DriveSamples(l, pressure, n, band, power);
}
#endif

void DriveLoop(DriveLanes& l, const double* pressure, int64_t n, double* band, double* power)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        DriveWide(l, pressure, n, band, power);
        return;
    }
#endif
    DriveSamples(l, pressure, n, band, power);
}

}  // namespace

void ModelNeuron::drive(ModelNeuron* const* neurons, const double* pressure, int64_t n, double* band, double* power)
{
    // Each lane's filter and power are a chain from sample to sample; side by side in vectors the chains overlap.
    DriveLanes l{};
    for (std::size_t k = 0; k < kLanes; ++k) {
        const ModelNeuron* neuron = neurons[k];
        const Biquad::Coefficients c = neuron ? neuron->bandPass_.coefficients() : Biquad::Coefficients{0, 0, 0, 0, 0};
        const Biquad::State s = neuron ? neurons[k]->bandPass_.state() : Biquad::State{};
        l.b0[k] = c.b0;
        l.b1[k] = c.b1;
        l.b2[k] = c.b2;
        l.a1[k] = c.a1;
        l.a2[k] = c.a2;
        l.x1[k] = s.x1;
        l.x2[k] = s.x2;
        l.y1[k] = s.y1;
        l.y2[k] = s.y2;
        l.alpha[k] = neuron ? neuron->lpAlpha_ : 0.0;
        l.level[k] = neuron ? neuron->power_ : 0.0;
    }
    DriveLoop(l, pressure, n, band, power);
    for (std::size_t k = 0; k < kLanes; ++k) {
        if (neurons[k]) {
            neurons[k]->bandPass_.state() = {l.x1[k], l.x2[k], l.y1[k], l.y2[k]};
            neurons[k]->power_ = l.level[k];
        }
    }
}

bool ModelNeuron::steps(const double* power, std::size_t lane, int64_t n, double* step) const
{
    // At and above saturation the step is MaxRate/fs, worked out once; below it the rate needs the level.
    const double saturatedStep = maxRate_ <= 0 ? -1.0 : maxRate_ / fs_;
    bool driven = false;
    for (int64_t i = 0; i < n; ++i) {
        const double p = power[static_cast<std::size_t>(i) * kLanes + lane];
        if (p >= saturationPower_) {
            step[i] = saturatedStep;
        } else {
            const double r = rate(p);
            step[i] = r <= 0 ? -1.0 : r / fs_;
        }
        driven = driven || !(step[i] < 0);
    }
    return driven;
}

bool ModelNeuron::drivesAlike(const ModelNeuron& other) const
{
    const Biquad::Coefficients& a = bandPass_.coefficients();
    const Biquad::Coefficients& b = other.bandPass_.coefficients();
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 && lpAlpha_ == other.lpAlpha_;
}

bool ModelNeuron::stepsAlike(const ModelNeuron& other) const
{
    return drivesAlike(other) && fs_ == other.fs_ && maxRate_ == other.maxRate_ && thresholdDb_ == other.thresholdDb_ &&
           rangeDb_ == other.rangeDb_ && thresholdPower_ == other.thresholdPower_ &&
           saturationPower_ == other.saturationPower_;
}

bool ModelNeuron::spikesAlike(const ModelNeuron& other) const
{
    return stepsAlike(other) && !random() && !other.random() && latency_ == other.latency_ &&
           refractory_ == other.refractory_ && amplitude_ == other.amplitude_ && rise_ == other.rise_ &&
           fall_ == other.fall_;
}

int64_t ModelNeuron::quiet(const double* step, bool still, int64_t t0, int64_t from, int64_t n, double& phase) const
{
    // While a fire is pending nothing but the phase moves until it is due; else until the phase reaches 1 in
    // rested time. Without a step of 0 or more the phase stays 0 and never reaches 1.
    int64_t i = from;
    double p = phase;
    if (const double pending = pendingFire_; pending >= 0) {
        for (; i < n && static_cast<double>(t0 + i) < pending; ++i) {
            p = step[i] < 0 ? 0.0 : p + step[i];
        }
    } else if (still) {
        p = i < n ? 0.0 : p;
        i = n;
    } else {
        const double lastFire = lastFire_;
        const double refractory = refractory_;
        for (; i < n; ++i) {
            const double next = step[i] < 0 ? 0.0 : p + step[i];
            if (next >= 1 && static_cast<double>(t0 + i) - lastFire >= refractory) {
                break;
            }
            p = next;
        }
    }
    phase = p;
    return i;
}

void ModelNeuron::fire(const double* band, std::size_t lane, const double* step, bool driven, int64_t t0, int64_t n,
                       double* out)
{
    // The firing decisions with the neuron's state held in locals. Without spontaneous draws, the stretches in
    // which nothing can happen but the phase moving on pass in a loop of their own.
    const bool spontaneous = spontRate_ > 0;
    const bool still = !spontaneous && !driven;
    double phase = phase_;
    for (int64_t i = 0; i < n; ++i) {
        if (!spontaneous) {
            i = quiet(step, still, t0, i, n, phase);
            if (i == n) {
                break;
            }
        }
        const int64_t t = t0 + i;
        const double now = static_cast<double>(t);
        const double b = band[static_cast<std::size_t>(i) * kLanes + lane];
        const double lastB = i > 0 ? band[static_cast<std::size_t>(i - 1) * kLanes + lane] : lastB_;
        phase = step[i] < 0 ? 0.0 : phase + step[i];
        if (pendingFire_ >= 0 && now >= pendingFire_) {
            fireAt(pendingFire_, t);
            pendingFire_ = -1;
        }
        const bool rested = now - lastFire_ >= refractory_ && pendingFire_ < 0;
        if (phase >= 1 && rested) {
            if (phaseLock_) {
                if (lastB < 0 && b >= 0) {
                    fireAt(now, t);
                    phase -= 1;
                }
            } else {
                const double delay = delayStream_.uniform() * fs_ / cf_;
                phase -= 1;
                if (delay <= 0) {
                    fireAt(now, t);
                } else {
                    pendingFire_ = now + delay;
                }
            }
        }
        if (spontaneous && spontStream_.uniform() < spontRate_ / fs_ && now - lastFire_ >= refractory_ &&
            pendingFire_ < 0) {
            fireAt(now, t);
        }
    }
    phase_ = phase;
    if (n > 0) {
        lastB_ = band[static_cast<std::size_t>(n - 1) * kLanes + lane];
    }
    render(t0, n, out);
}

void ModelNeuron::render(int64_t t0, int64_t n, double* out)
{
    // Each running waveform adds itself to the samples it sounds in, in onset order, from the sample at which
    // it fired on. A sample's value depends only on how far it lies behind the onset's sample and on the
    // onset's fraction, which spikes fired on whole samples share, so the last shape is kept.
    std::fill(out, out + n, 0.0);
    const double length = rise_ + fall_;
    const int64_t end = t0 + n;
    for (const Spike& spike : active_) {
        const double whole = std::floor(spike.onset);
        const double fraction = spike.onset - whole;
        if (fraction != shapeFraction_ || shape_.empty()) {
            shapeFraction_ = fraction;
            shape_.clear();
            for (int64_t j = 0;; ++j) {
                const double tau = static_cast<double>(j) - fraction;
                if (tau < 0) {
                    shape_.push_back(0.0);
                } else if (tau < rise_) {
                    shape_.push_back(amplitude_ * std::sin(std::numbers::pi * tau / rise_));
                } else if (tau < length) {
                    shape_.push_back(-(amplitude_ / 2 * std::sin(std::numbers::pi * (tau - rise_) / fall_)));
                } else {
                    break;
                }
            }
        }
        const auto first = static_cast<int64_t>(whole);
        const int64_t stop = std::min(end, first + static_cast<int64_t>(shape_.size()));
        for (int64_t t = std::max({t0, spike.from, first}); t < stop; ++t) {
            out[t - t0] += shape_[static_cast<std::size_t>(t - first)];
        }
    }
    while (!active_.empty() && static_cast<double>(end) - active_.front().onset >= length) {
        active_.pop_front();
    }
}

}  // namespace vorlix::soundengine
