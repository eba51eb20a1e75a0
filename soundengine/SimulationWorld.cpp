// The Simulation driver's world: speakers, trigger loop, microphones and electrodes on the sample clock.
#include "soundengine/SimulationWorld.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vorlix::soundengine {

namespace {

constexpr std::size_t kRing = 1u << 18;  // holds DeviceLatency, AcousticDelay and jitter (each capped) plus a block
constexpr std::size_t kMask = kRing - 1;
constexpr int64_t kGroupGap = 1000;

float saturate(double x)
{
    return static_cast<float>(std::clamp(x, -1.0, 1.0));
}

std::size_t slot(int64_t t)
{
    return static_cast<std::size_t>(t) & kMask;
}

}  // namespace

SimulationWorld::SimulationWorld(const SimConfig& config, double fs, std::vector<int> outputHw,
                                 std::vector<int> inputHw, bool copyOut2In)
    : config_(config),
      fs_(fs),
      latency_(config.deviceLatency),
      copyOut2In_(copyOut2In),
      meterWindow_(static_cast<int64_t>(std::floor(fs)))
{
    for (const SimOutput& o : config_.outputs) {
        auto out = std::make_unique<Output>();
        out->config = &o;
        out->scale = o.role == "speaker" ? std::pow(10.0, o.speakerDb / 20.0) : 0.0;
        out->response = Response::parse(o.response, fs);
        out->history.assign(kRing, 0.0f);
        out->pressure.assign(kRing, 0.0);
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
        in->calibrator = {c.calibrator, c.calibratorDb, c.calibratorHz};
        for (std::size_t pos = 0; pos < inputHw.size(); ++pos) {
            if (inputHw[pos] == c.hw) {
                in->position = static_cast<int>(pos);
                inputOfPosition_[pos] = static_cast<int>(i);
            }
        }
        if (c.role == "electrode" && in->position >= 0) {
            in->neuron = std::make_unique<ModelNeuron>(c, fs, config_.seed, static_cast<uint64_t>(c.hw));
        }
        in->delayed.assign(kRing, 0.0f);
        in->triggerRing.assign(kRing, 0.0f);
        inputs_.push_back(std::move(in));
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
            std::vector<int64_t> out = in->neuron->onsets();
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
            float v = out.history[slot(blockStart + i)];
            std::fwrite(&v, sizeof v, 1, file.get());
        }
    }
    for (auto& [pos, file] : inputTaps_) {
        std::fwrite(inputs[pos], sizeof(float), static_cast<std::size_t>(frames), file.get());
    }
}

double SimulationWorld::triggerSample(Input& in, int64_t t, const TriggerFaults& faults)
{
    // Pulse groups are found on the undelayed source; removals apply there, the jitter on reading.
    float y = outputs_[static_cast<std::size_t>(in.source)]->history[slot(t)];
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
        return 0.0;
    }
    int64_t from = t - in.groupDelay;
    double value = from < 0 ? 0.0 : in.triggerRing[slot(from)];
    double noise = in.config->noiseRms > 0 ? in.config->noiseRms * in.noise.normal() : 0.0;
    return in.config->gain * value + noise;
}

void SimulationWorld::computeSpan(int64_t t0, int64_t n, const TriggerFaults& faults)
{
    // Outputs first, then every input over the whole span: each stream stays in sample order.
    const auto window = static_cast<std::size_t>(meterWindow_);
    const std::size_t meterStart = meterPos_;
    for (auto& out : outputs_) {
        if (out->scale == 0) {
            // No acoustics: the pressure stays 0, and so do the squares and their sum.
            for (int64_t t = t0; t < t0 + n; ++t) {
                out->pressure[slot(t)] = 0.0;
            }
            continue;
        }
        std::size_t m = meterStart;
        for (int64_t t = t0; t < t0 + n; ++t) {
            double p = 0;
            if (out->scale != 0) {
                int64_t from = t - out->config->acousticDelay;
                double y = from < 0 ? 0.0 : out->history[slot(from)];
                p = out->scale * out->response.process(y);
            }
            out->pressure[slot(t)] = p;
            out->sumSquares += p * p - out->squares[m];
            out->squares[m] = p * p;
            if (m == 0) {
                double exact = 0;
                for (double sq : out->squares) {
                    exact += sq;
                }
                out->sumSquares = exact;
            }
            if (++m == window) {
                m = 0;
            }
        }
    }
    meterPos_ = static_cast<std::size_t>((meterStart + static_cast<std::size_t>(n)) % window);
    for (auto& inPtr : inputs_) {
        Input& in = *inPtr;
        if (in.position < 0 && in.role != Role::Trigger) {
            continue;
        }
        const double noiseRms = in.config->noiseRms;
        const double calibratorPeak = std::numbers::sqrt2 * std::pow(10.0, in.calibrator.db / 20.0);
        const double calibratorStep = 2.0 * std::numbers::pi * in.calibrator.hz / fs_;
        // Microphone and electrode noise comes from the input's stream a block at a time.
        const bool blockNoise = noiseRms > 0 && (in.role == Role::Microphone || in.role == Role::Electrode);
        if (blockNoise) {
            if (noiseBlock_.size() < static_cast<std::size_t>(n)) {
                noiseBlock_.resize(static_cast<std::size_t>(n));
            }
            in.noise.normals(noiseBlock_.data(), static_cast<std::size_t>(n));
        }
        // Each role in its own loop over the span.
        const auto sourceSum = [&](int64_t t) {
            double sum = 0;
            for (const auto& [o, g] : in.gains) {
                sum += g * outputs_[static_cast<std::size_t>(o)]->pressure[slot(t)];
            }
            return sum;
        };
        const auto noise = [&](int64_t t) {
            return blockNoise ? noiseRms * noiseBlock_[static_cast<std::size_t>(t - t0)] : 0.0;
        };
        switch (in.role) {
        case Role::Trigger:
            for (int64_t t = t0; t < t0 + n; ++t) {
                in.delayed[slot(t)] = static_cast<float>(in.source >= 0 ? triggerSample(in, t, faults) : 0.0);
            }
            break;
        case Role::Microphone:
            for (int64_t t = t0; t < t0 + n; ++t) {
                const double sum = in.calibrator.on ? calibratorPeak * std::sin(calibratorStep * static_cast<double>(t))
                                                    : sourceSum(t);
                in.delayed[slot(t)] = static_cast<float>(in.micScale * in.response.process(sum) + noise(t));
            }
            break;
        case Role::Electrode:
            for (int64_t t = t0; t < t0 + n; ++t) {
                const double sum = sourceSum(t);
                const double spikes = in.neuron ? in.neuron->step(sum, t) : 0.0;
                in.delayed[slot(t)] = static_cast<float>(noise(t) + spikes);
            }
            break;
        case Role::None:
            for (int64_t t = t0; t < t0 + n; ++t) {
                in.delayed[slot(t)] = 0.0f;
            }
            break;
        }
    }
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
    // A gap in the clock (an abandoned block) passes as silence.
    std::lock_guard lock(controlMutex_);
    while (time_ < blockStart) {
        int64_t n = std::min<int64_t>(blockStart - time_, frames);
        for (auto& out : outputs_) {
            for (int64_t t = time_; t < time_ + n; ++t) {
                out->history[slot(t)] = 0.0f;
            }
        }
        computeSpan(time_, n, faults);
        time_ += n;
    }
    for (auto& out : outputs_) {
        for (int32_t i = 0; i < frames; ++i) {
            out->history[slot(blockStart + i)] = out->track >= 0 ? saturate(outputs[out->track][i]) : 0.0f;
        }
    }
    computeSpan(blockStart, frames, faults);
    // Every input position reads its signal DeviceLatency samples back: the output of its track with
    // copyout2in, else its input's delayed signal; nothing (zeros) before the clock start.
    for (std::size_t pos = 0; pos < inputOfPosition_.size(); ++pos) {
        const std::vector<float>* signal = nullptr;
        if (copyOut2In_) {
            for (const auto& out : outputs_) {
                if (out->track == static_cast<int>(pos)) {
                    signal = &out->history;
                }
            }
        } else if (inputOfPosition_[pos] >= 0) {
            signal = &inputs_[static_cast<std::size_t>(inputOfPosition_[pos])]->delayed;
        }
        float* target = inputs[pos];
        for (int32_t i = 0; i < frames; ++i) {
            const int64_t from = blockStart + i - latency_;
            target[i] = saturate(signal != nullptr && from >= 0 ? (*signal)[slot(from)] : 0.0f);
        }
    }
    writeTaps(blockStart, frames, inputs);
    time_ = blockStart + frames;
    for (auto& out : outputs_) {
        int64_t n = std::min(time_, meterWindow_);
        double rms2 = n > 0 ? std::max(out->sumSquares, 0.0) / static_cast<double>(meterWindow_) : 0.0;
        out->meter.store(rms2 > 0 ? 10.0 * std::log10(rms2) : -1e300);
    }
}

}  // namespace vorlix::soundengine
