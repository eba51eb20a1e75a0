// The Simulation driver's world: speakers, trigger loop, microphones and electrodes on the sample clock.
#include "soundengine/SimulationWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vorlix::soundengine {

namespace {

constexpr int64_t kGroupGap = 1000;
constexpr int64_t kLongestJitter = 1000;  // above the largest trigger jitter

// Clamps n values to [-1, 1] with std::clamp's values (a NaN stays NaN): the maximum with -1, then the minimum
// with 1. The SSE instructions keep their second operand when one is a NaN, which gives the same values four at
// a time.
void Saturate(const float* source, float* target, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE__)
    const __m128 low = _mm_set1_ps(-1.0f);
    const __m128 high = _mm_set1_ps(1.0f);
    for (; k + 4 <= n; k += 4) {
        _mm_storeu_ps(target + k, _mm_min_ps(high, _mm_max_ps(low, _mm_loadu_ps(source + k))));
    }
#endif
    for (; k < n; ++k) {
        target[k] = std::min(std::max(source[k], -1.0f), 1.0f);
    }
}

// Asks the cache for the lines of an object ahead of its use.
template <typename T>
void Prefetch(const T* object)
{
    const auto* bytes = reinterpret_cast<const char*>(object);
    for (std::size_t at = 0; at < sizeof(T); at += 64) {
        __builtin_prefetch(bytes + at);
    }
}

}  // namespace

SimulationWorld::SimulationWorld(const SimConfig& config, double fs, std::vector<int> outputHw,
                                 std::vector<int> inputHw, bool copyOut2In, int32_t maxFrames)
    : config_(config),
      fs_(fs),
      latency_(config.deviceLatency),
      copyOut2In_(copyOut2In),
      maxFrames_(std::max<int64_t>(maxFrames, 1)),
      meterWindow_(static_cast<int64_t>(std::floor(fs)))
{
    // The rings hold the block being made and everything read behind it: DeviceLatency, AcousticDelay and
    // the trigger jitter.
    int64_t longestDelay = latency_ + kLongestJitter;
    for (const SimOutput& o : config_.outputs) {
        longestDelay += std::max<int64_t>(o.acousticDelay, 0);
    }
    const std::size_t kRing = std::bit_ceil(static_cast<std::size_t>(maxFrames_ + longestDelay + 1));
    ringMask_ = kRing - 1;
    const std::size_t kHistory =
        std::bit_ceil(static_cast<std::size_t>(maxFrames_ + longestDelay + meterWindow_ + 1));
    historyMask_ = kHistory - 1;
    // The inputs' signals are read DeviceLatency back only: their rings are kept to that, and so in the cache.
    const std::size_t kDelay = std::bit_ceil(static_cast<std::size_t>(maxFrames_ + latency_ + 1));
    delayMask_ = kDelay - 1;
    const auto span = static_cast<std::size_t>(maxFrames_);
    noiseBlock_.resize(span);
    spanA_.resize(span);
    spanB_.resize(span);
    lanePressure_.resize(span * ModelNeuron::kLanes);
    laneBand_.resize(span * ModelNeuron::kLanes);
    lanePower_.resize(span * ModelNeuron::kLanes);
    steps_.resize(span);
    electrodeNoise_.resize(span * RandomStream::kWidth);
    for (const SimOutput& o : config_.outputs) {
        auto out = std::make_unique<Output>();
        out->config = &o;
        out->scale = o.role == "speaker" ? std::pow(10.0, o.speakerDb / 20.0) : 0.0;
        out->response = Response::parse(o.response, fs);
        out->history.assign(kHistory, 0.0f);
        out->pressure.assign(span, 0.0);
        out->squares.assign(static_cast<std::size_t>(meterWindow_), 0.0);
        outputs_.push_back(std::move(out));
    }
    for (std::size_t track = 0; track < outputHw.size(); ++track) {
        for (auto& out : outputs_) {
            if (out->config->hw == outputHw[track]) {
                out->track = static_cast<int>(track);
            }
        }
    }
    inputOfPosition_.assign(inputHw.size(), -1);
    std::vector<Input*> electrodes;  // inputs with a neuron, in hardware order
    for (std::size_t i = 0; i < config_.inputs.size(); ++i) {
        const SimInput& c = config_.inputs[i];
        auto in = std::make_unique<Input>();
        in->config = &c;
        in->role = c.role == "trigger"      ? Role::Trigger
                   : c.role == "microphone" ? Role::Microphone
                   : c.role == "electrode"  ? Role::Electrode
                                            : Role::None;
        in->noise = RandomStream(config_.seed, static_cast<uint64_t>(c.hw) * 4);
        in->source = c.role == "trigger" ? config_.outputByName(c.source) : -1;
        for (const auto& [name, db] : c.sources) {
            in->gains.emplace_back(config_.outputByName(name), std::pow(10.0, db / 20.0));
        }
        in->micScale = std::pow(10.0, (c.sensitivityDbfs - 94.0) / 20.0);
        if (c.role == "microphone") {
            in->response = Response::parse(c.response, fs);
        }
        in->calibrator = {c.calibrator, c.calibratorWhenSilent, c.calibratorDb, c.calibratorHz};
        for (std::size_t pos = 0; pos < inputHw.size(); ++pos) {
            if (inputHw[pos] == c.hw) {
                in->position = static_cast<int>(pos);
                inputOfPosition_[pos] = static_cast<int>(i);
            }
        }
        if (c.role == "electrode" && in->position >= 0) {
            in->neuron = std::make_unique<ModelNeuron>(c, fs, config_.seed, static_cast<uint64_t>(c.hw));
            in->spiking = in->neuron.get();
            electrodes.push_back(in.get());
        }
        in->delayed.assign(kDelay, 0.0f);
        in->triggerRing.assign(kRing, 0.0f);
        inputs_.push_back(std::move(in));
    }
    // The pressure is worked out only for outputs that a microphone or electrode of the set-up hears, and
    // for responses with a state, whose meter must follow every sample; a flat output's meter reads y.
    for (const auto& in : inputs_) {
        if (in->position >= 0 && (in->role == Role::Microphone || in->role == Role::Electrode)) {
            for (const auto& [o, gain] : in->gains) {
                outputs_[static_cast<std::size_t>(o)]->needsPressure = true;
            }
        }
    }
    for (auto& out : outputs_) {
        const bool flat = out->response.flat();
        out->needsPressure = out->scale != 0 && (out->needsPressure || !flat);
        out->meterFromHistory = out->scale != 0 && flat;
    }
    groupElectrodes(electrodes);
}

void SimulationWorld::groupElectrodes(const std::vector<Input*>& electrodes)
{
    // Electrodes that sum the same sources with the same gains into alike band-passes share one drive; alike
    // neurons on it share their steps, and neurons that fire without random draws share their spikes too,
    // for their states move in step from the start on.
    for (Input* in : electrodes) {
        auto group = std::find_if(driveGroups_.begin(), driveGroups_.end(), [&](const std::vector<Member>& g) {
            const Input& first = *g.front().input;
            return first.gains == in->gains && first.neuron->drivesAlike(*in->neuron);
        });
        if (group == driveGroups_.end()) {
            driveGroups_.emplace_back();
            group = driveGroups_.end() - 1;
        }
        group->push_back({in, in->neuron.get(), true, true});
    }
    for (std::vector<Member>& group : driveGroups_) {
        // The first alike member of each member (itself when none before), then the members by those.
        std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::size_t>> order;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const ModelNeuron& neuron = *group[i].input->neuron;
            std::size_t steps = i;
            std::size_t spikes = i;
            for (std::size_t j = 0; j < i; ++j) {
                const ModelNeuron& earlier = *group[j].input->neuron;
                if (steps == i && earlier.stepsAlike(neuron)) {
                    steps = j;
                }
                if (spikes == i && earlier.spikesAlike(neuron)) {
                    spikes = j;
                }
            }
            order.push_back({{steps, spikes}, i});
        }
        std::sort(order.begin(), order.end());
        std::vector<Member> sorted;
        for (const auto& [leads, i] : order) {
            Member member = group[i];
            member.ownSteps = leads.first == i;
            member.ownSpikes = leads.second == i;
            if (!member.ownSpikes) {
                member.input->spiking = group[leads.second].input->neuron.get();
            }
            sorted.push_back(member);
        }
        group = std::move(sorted);
        for (const Member& member : group) {
            if (member.input->config->noiseRms > 0) {
                noisyElectrodes_.push_back(member.input);
            }
        }
    }
}

void SimulationWorld::setCalibrator(int hw, const CalibratorSetting& setting)
{
    std::lock_guard lock(controlMutex_);
    pendingCalibrators_.emplace_back(hw, setting);
}

std::optional<double> SimulationWorld::meterDb(int hw) const
{
    for (const auto& out : outputs_) {
        if (out->config->hw == hw) {
            if (out->meterFromHistory) {
                std::lock_guard lock(controlMutex_);
                return historyMeterDb(*out);
            }
            return out->meter.load();
        }
    }
    return std::nullopt;
}

std::vector<int64_t> SimulationWorld::spikes(int hw) const
{
    std::lock_guard lock(controlMutex_);
    for (const auto& in : inputs_) {
        if (in->config->hw == hw && in->neuron) {
            std::vector<int64_t> out = in->spiking->onsets();
            for (int64_t& onset : out) {
                onset += latency_;
            }
            return out;
        }
    }
    return {};
}

bool SimulationWorld::tap(bool output, int hw, const std::string& path)
{
    std::lock_guard lock(controlMutex_);
    int key = -1;
    if (output) {
        for (std::size_t o = 0; o < outputs_.size(); ++o) {
            if (outputs_[o]->config->hw == hw && outputs_[o]->track >= 0) {
                key = static_cast<int>(o);
            }
        }
    } else {
        for (const auto& in : inputs_) {
            if (in->config->hw == hw && in->position >= 0) {
                key = in->position;
            }
        }
    }
    if (key < 0) {
        return false;
    }
    auto& taps = output ? outputTaps_ : inputTaps_;
    if (path.empty()) {
        taps.erase(key);
        return true;
    }
    FilePtr file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    taps.insert_or_assign(key, std::move(file));
    return true;
}

void SimulationWorld::writeTaps(int64_t blockStart, int32_t frames, float* const* inputs)
{
    for (auto& [o, file] : outputTaps_) {
        const auto& out = *outputs_[static_cast<std::size_t>(o)];
        for (int32_t i = 0; i < frames; ++i) {
            float v = out.history[historySlot(blockStart + i)];
            std::fwrite(&v, sizeof v, 1, file.get());
        }
    }
    for (auto& [pos, file] : inputTaps_) {
        std::fwrite(inputs[pos], sizeof(float), static_cast<std::size_t>(frames), file.get());
    }
}

namespace {

// Calls f(ring index, span index, length) for each piece of [t0, t0 + n) that lies in one stretch of a ring
// of mask + 1 samples; t0 >= 0.
template <typename F>
void ForEachPiece(int64_t t0, int64_t n, std::size_t mask, F f)
{
    int64_t done = 0;
    while (done < n) {
        const std::size_t at = static_cast<std::size_t>(t0 + done) & mask;
        const std::size_t length = std::min(static_cast<std::size_t>(n - done), mask + 1 - at);
        f(at, static_cast<std::size_t>(done), length);
        done += static_cast<int64_t>(length);
    }
}

}  // namespace

void SimulationWorld::writeRing(std::vector<float>& ring, int64_t t0, int64_t n, const double* values)
{
    ForEachPiece(t0, n, delayMask_, [&](std::size_t at, std::size_t i, std::size_t length) {
        float* target = ring.data() + at;
        const double* source = values + i;
        for (std::size_t k = 0; k < length; ++k) {
            target[k] = static_cast<float>(source[k]);
        }
    });
}

void SimulationWorld::writeElectrode(Input& in, int64_t t0, int64_t n, const double* normals, const double* spikes)
{
    // noise + spikes, the noise NoiseRms times the normals or else 0, straight into the ring.
    const double rms = in.config->noiseRms;
    ForEachPiece(t0, n, delayMask_, [&](std::size_t at, std::size_t i, std::size_t length) {
        float* target = in.delayed.data() + at;
        const double* spike = spikes + i;
        if (normals == nullptr) {
            for (std::size_t k = 0; k < length; ++k) {
                target[k] = static_cast<float>(0.0 + spike[k]);
            }
            return;
        }
        const double* normal = normals + i;
        for (std::size_t k = 0; k < length; ++k) {
            target[k] = static_cast<float>(rms * normal[k] + spike[k]);
        }
    });
}

void SimulationWorld::computePressure(Output& out, int64_t t0, int64_t n)
{
    out.silent = out.scale == 0;
    if (out.silent) {
        return;
    }
    double* p = out.pressure.data();
    // The speaker's signal AcousticDelay samples back; nothing before the clock start.
    const int64_t from = t0 - out.config->acousticDelay;
    const int64_t before = std::clamp<int64_t>(-from, 0, n);
    std::fill(p, p + before, 0.0);
    ForEachPiece(from + before, n - before, historyMask_, [&](std::size_t at, std::size_t i, std::size_t length) {
        const float* source = out.history.data() + at;
        double* target = p + before + i;
        for (std::size_t k = 0; k < length; ++k) {
            target[k] = source[k];
        }
    });
    out.response.process(p, static_cast<std::size_t>(n));
    const double scale = out.scale;
    for (int64_t i = 0; i < n; ++i) {
        p[i] = scale * p[i];
    }
}

void SimulationWorld::updateMeter(Output& out, std::size_t meterStart, int64_t n)
{
    // The squares of the last window and their running sum, a stretch of the window at a time; the sum is
    // worked out anew at every turn of the window so that rounding never piles up.
    const auto window = static_cast<std::size_t>(meterWindow_);
    const double* p = out.pressure.data();
    std::size_t m = meterStart;
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(n);
    while (done < total) {
        const std::size_t length = std::min(total - done, window - m);
        double* squares = out.squares.data() + m;
        const double* pressure = p + done;
        double added[4] = {0, 0, 0, 0};
        double removed[4] = {0, 0, 0, 0};
        std::size_t k = 0;
        for (; k + 4 <= length; k += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const double square = pressure[k + j] * pressure[k + j];
                removed[j] += squares[k + j];
                added[j] += square;
                squares[k + j] = square;
            }
        }
        for (; k < length; ++k) {
            const double square = pressure[k] * pressure[k];
            removed[0] += squares[k];
            added[0] += square;
            squares[k] = square;
        }
        out.sumSquares += ((added[0] + added[1]) + (added[2] + added[3])) -
                          ((removed[0] + removed[1]) + (removed[2] + removed[3]));
        done += length;
        m += length;
        if (m == window) {
            m = 0;
            double exact[4] = {0, 0, 0, 0};
            std::size_t j = 0;
            for (; j + 4 <= window; j += 4) {
                for (std::size_t l = 0; l < 4; ++l) {
                    exact[l] += out.squares[j + l];
                }
            }
            for (; j < window; ++j) {
                exact[0] += out.squares[j];
            }
            out.sumSquares = (exact[0] + exact[1]) + (exact[2] + exact[3]);
        }
    }
}

double SimulationWorld::historyMeterDb(const Output& out) const
{
    // p(t) = scale * y(t - A) over the last window, nothing before the clock start; the same 4 running sums
    // as the meter of an output with a response.
    const int64_t to = time_ - out.config->acousticDelay;
    const int64_t from = std::max<int64_t>(to - meterWindow_, 0);
    const double scale = out.scale;
    double sums[4] = {0, 0, 0, 0};
    if (to > from) {
        ForEachPiece(from, to - from, historyMask_, [&](std::size_t at, std::size_t, std::size_t length) {
            const float* y = out.history.data() + at;
            std::size_t k = 0;
            for (; k + 4 <= length; k += 4) {
                for (std::size_t j = 0; j < 4; ++j) {
                    const double p = scale * y[k + j];
                    sums[j] += p * p;
                }
            }
            for (; k < length; ++k) {
                const double p = scale * y[k];
                sums[0] += p * p;
            }
        });
    }
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const double rms2 = time_ > 0 ? sum / static_cast<double>(meterWindow_) : 0.0;
    return rms2 > 0 ? 10.0 * std::log10(rms2) : -1e300;
}

void SimulationWorld::sumSources(const Input& in, int64_t n, double* sum) const
{
    // Silent outputs add +0, which leaves every sum as it is (a sum that starts at +0 is never -0).
    std::fill(sum, sum + n, 0.0);
    for (const auto& [o, g] : in.gains) {
        const Output& out = *outputs_[static_cast<std::size_t>(o)];
        if (out.silent) {
            continue;
        }
        const double* p = out.pressure.data();
        const double gain = g;
        for (int64_t i = 0; i < n; ++i) {
            sum[i] += gain * p[i];
        }
    }
}

bool SimulationWorld::outputsSilent(int64_t t0, int64_t n) const
{
    // The device signal of every output of the set-up over the span; outputs outside it play nothing.
    bool silent = true;
    for (const auto& out : outputs_) {
        if (out->track < 0) {
            continue;
        }
        ForEachPiece(t0, n, historyMask_, [&](std::size_t at, std::size_t, std::size_t length) {
            const float* y = out->history.data() + at;
            silent = silent && std::all_of(y, y + length, [](float v) { return v == 0.0f; });
        });
    }
    return silent;
}

void SimulationWorld::computeTrigger(Input& in, int64_t t0, int64_t n, const TriggerFaults& faults,
                                     const double* noise, double* value)
{
    // Pulse groups are found on the undelayed source; removals apply there, the jitter on reading.
    const std::vector<float>& source = outputs_[static_cast<std::size_t>(in.source)]->history;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t t = t0 + i;
        float y = source[historySlot(t)];
        if (y != 0.0f) {
            if (in.zeroRun >= kGroupGap) {
                ++in.group;
                in.pulseEnded = false;
                in.sawPulse = false;
                in.groupDelay = (in.group % 2 == 1) ? faults.jitter : 0;
            }
            in.zeroRun = 0;
            in.sawPulse = true;
        } else {
            ++in.zeroRun;
            if (in.sawPulse) {
                in.pulseEnded = true;
            }
        }
        if (in.group == 0 && (faults.missFirst || (faults.missHalf && in.pulseEnded))) {
            y = 0.0f;
        }
        in.triggerRing[slot(t)] = y;
        if (faults.off) {
            value[i] = 0.0;
            continue;
        }
        const int64_t from = t - in.groupDelay;
        const double delayed = from < 0 ? 0.0 : in.triggerRing[slot(from)];
        value[i] = in.config->gain * delayed + (noise != nullptr ? noise[i] : 0.0);
    }
}

void SimulationWorld::drawNoise(Input& in, int64_t n, bool draws, double* noise)
{
    // Noise comes from the input's stream a span at a time.
    if (!draws) {
        std::fill(noise, noise + n, 0.0);
        return;
    }
    in.noise.normals(noise, static_cast<std::size_t>(n));
    const double rms = in.config->noiseRms;
    for (int64_t i = 0; i < n; ++i) {
        noise[i] = rms * noise[i];
    }
}

void SimulationWorld::computeElectrodes(int64_t t0, int64_t n)
{
    // The drives run kLanes at a time side by side; then the electrodes of each drive fire on it. The noise of
    // the electrodes that draw it is made kWidth electrodes at a time, in the order they come in.
    constexpr std::size_t kLanes = ModelNeuron::kLanes;
    constexpr std::size_t kWidth = RandomStream::kWidth;
    const auto span = static_cast<std::size_t>(maxFrames_);
    double* sum = spanA_.data();
    double* step = steps_.data();
    std::size_t noisy = 0;  // noisy electrodes so far in this span
    bool driven = false;    // some step of the span is not below 0
    for (std::size_t first = 0; first < driveGroups_.size(); first += kLanes) {
        ModelNeuron* lanes[kLanes] = {};
        for (std::size_t k = 0; k < kLanes; ++k) {
            if (first + k < driveGroups_.size()) {
                Input& in = *driveGroups_[first + k].front().input;
                lanes[k] = in.neuron.get();
                sumSources(in, n, sum);
            } else {
                std::fill(sum, sum + n, 0.0);
            }
            for (int64_t i = 0; i < n; ++i) {
                lanePressure_[static_cast<std::size_t>(i) * kLanes + k] = sum[i];
            }
        }
        ModelNeuron::drive(lanes, lanePressure_.data(), n, laneBand_.data(), lanePower_.data());
        for (std::size_t k = 0; k < kLanes && first + k < driveGroups_.size(); ++k) {
            const std::vector<Member>& group = driveGroups_[first + k];
            for (std::size_t m = 0; m < group.size(); ++m) {
                // The next electrode's state is asked for while this one works: between spans the rest of the
                // program has the cache.
                const std::size_t next = first + k + 1;
                const Member* ahead = m + 1 < group.size()       ? &group[m + 1]
                                      : next < driveGroups_.size() ? &driveGroups_[next].front()
                                                                   : nullptr;
                if (ahead != nullptr) {
                    Prefetch(ahead->input);
                    Prefetch(ahead->neuron);
                }
                const Member& member = group[m];
                Input& in = *member.input;
                if (member.ownSteps) {
                    driven = member.neuron->steps(lanePower_.data(), k, n, step);
                }
                if (member.ownSpikes) {
                    member.neuron->fire(laneBand_.data(), k, step, driven, t0, n, sum);
                }
                const double* noise = nullptr;
                if (in.config->noiseRms > 0) {
                    if (noisy % kWidth == 0) {
                        const std::size_t count = std::min(kWidth, noisyElectrodes_.size() - noisy);
                        RandomStream* streams[kWidth] = {};
                        double* out[kWidth] = {};
                        for (std::size_t j = 0; j < count; ++j) {
                            streams[j] = &noisyElectrodes_[noisy + j]->noise;
                            out[j] = electrodeNoise_.data() + j * span;
                        }
                        RandomStream::normals(streams, count, out, static_cast<std::size_t>(n));
                    }
                    noise = electrodeNoise_.data() + (noisy % kWidth) * span;
                    ++noisy;
                }
                writeElectrode(in, t0, n, noise, sum);
            }
        }
    }
}

void SimulationWorld::computeSpan(int64_t t0, int64_t n, const TriggerFaults& faults)
{
    // Outputs first, then every input over the whole span: each stream stays in sample order.
    const auto window = static_cast<std::size_t>(meterWindow_);
    const std::size_t meterStart = meterPos_;
    for (auto& out : outputs_) {
        if (!out->needsPressure) {
            out->silent = true;
            continue;
        }
        computePressure(*out, t0, n);
        // Without acoustics the pressure stays 0, and so do the squares and their sum.
        if (!out->silent && !out->meterFromHistory) {
            updateMeter(*out, meterStart, n);
        }
    }
    meterPos_ = static_cast<std::size_t>((meterStart + static_cast<std::size_t>(n)) % window);
    double* sum = spanA_.data();
    double* value = spanB_.data();
    double* noise = noiseBlock_.data();
    for (auto& inPtr : inputs_) {
        Input& in = *inPtr;
        if ((in.position < 0 && in.role != Role::Trigger) || in.neuron) {
            continue;
        }
        const bool noisy = in.config->noiseRms > 0;
        switch (in.role) {
        case Role::Trigger:
            // A disconnected trigger draws no noise.
            if (in.source >= 0) {
                drawNoise(in, n, noisy && !faults.off, noise);
                computeTrigger(in, t0, n, faults, noisy && !faults.off ? noise : nullptr, value);
            } else {
                std::fill(value, value + n, 0.0);
            }
            break;
        case Role::Microphone:
            drawNoise(in, n, noisy, noise);
            if (in.calibrator.on || (in.calibrator.whenSilent && outputsSilent(t0, n))) {
                const double peak = std::numbers::sqrt2 * std::pow(10.0, in.calibrator.db / 20.0);
                const double step = 2.0 * std::numbers::pi * in.calibrator.hz / fs_;
                for (int64_t i = 0; i < n; ++i) {
                    sum[i] = peak * std::sin(step * static_cast<double>(t0 + i));
                }
            } else {
                sumSources(in, n, sum);
            }
            in.response.process(sum, static_cast<std::size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                value[i] = in.micScale * sum[i] + noise[i];
            }
            break;
        case Role::Electrode:
        case Role::None:
            continue;  // its ring keeps the zeros it was made with
        }
        writeRing(in.delayed, t0, n, value);
    }
    computeElectrodes(t0, n);
}

void SimulationWorld::process(int64_t blockStart, int32_t frames, const float* const* outputs, float* const* inputs,
                              const TriggerFaults& faults)
{
    {
        std::lock_guard lock(controlMutex_);
        for (const auto& [hw, setting] : pendingCalibrators_) {
            for (auto& in : inputs_) {
                if (in->config->hw == hw) {
                    in->calibrator = setting;
                }
            }
        }
        pendingCalibrators_.clear();
    }
    const int64_t n = std::min<int64_t>(frames, maxFrames_);
    // A gap in the clock (an abandoned block) passes as silence.
    std::lock_guard lock(controlMutex_);
    while (time_ < blockStart) {
        const int64_t gap = std::min<int64_t>(blockStart - time_, n);
        for (auto& out : outputs_) {
            ForEachPiece(time_, gap, historyMask_, [&](std::size_t at, std::size_t, std::size_t length) {
                std::fill_n(out->history.data() + at, length, 0.0f);
            });
        }
        computeSpan(time_, gap, faults);
        time_ += gap;
    }
    for (auto& out : outputs_) {
        const float* source = out->track >= 0 ? outputs[out->track] : nullptr;
        ForEachPiece(blockStart, n, historyMask_, [&](std::size_t at, std::size_t i, std::size_t length) {
            float* target = out->history.data() + at;
            if (source == nullptr) {
                std::fill_n(target, length, 0.0f);
                return;
            }
            Saturate(source + i, target, length);
        });
    }
    computeSpan(blockStart, n, faults);
    // Every input position reads its signal DeviceLatency samples back: the output of its track with
    // copyout2in, else its input's delayed signal; nothing (zeros) before the clock start.
    for (std::size_t pos = 0; pos < inputOfPosition_.size(); ++pos) {
        const std::vector<float>* signal = nullptr;
        std::size_t mask = delayMask_;
        if (copyOut2In_) {
            for (const auto& out : outputs_) {
                if (out->track == static_cast<int>(pos)) {
                    signal = &out->history;
                    mask = historyMask_;
                }
            }
        } else if (inputOfPosition_[pos] >= 0) {
            const Input& in = *inputs_[static_cast<std::size_t>(inputOfPosition_[pos])];
            // An input without a role only ever holds zeros.
            signal = in.role == Role::None ? nullptr : &in.delayed;
        }
        float* target = inputs[pos];
        const int64_t from = blockStart - latency_;
        const int64_t before = signal == nullptr ? n : std::clamp<int64_t>(-from, 0, n);
        std::fill(target, target + before, 0.0f);
        if (signal != nullptr) {
            ForEachPiece(from + before, n - before, mask, [&](std::size_t at, std::size_t i, std::size_t length) {
                Saturate(signal->data() + at, target + before + i, length);
            });
        }
    }
    writeTaps(blockStart, static_cast<int32_t>(n), inputs);
    time_ = blockStart + n;
    for (auto& out : outputs_) {
        if (out->meterFromHistory) {
            continue;
        }
        double rms2 = time_ > 0 ? std::max(out->sumSquares, 0.0) / static_cast<double>(meterWindow_) : 0.0;
        out->meter.store(rms2 > 0 ? 10.0 * std::log10(rms2) : -1e300);
    }
}

}  // namespace vorlix::soundengine
