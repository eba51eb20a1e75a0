// The Simulation driver's world: speakers, trigger loop, microphones and electrodes on the sample clock.
#pragma once

#include "soundengine/Response.h"
#include "soundengine/ModelNeuron.h"
#include "soundengine/RandomStream.h"
#include "soundengine/SimConfig.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlix::soundengine {

/// Trigger faults latched for one block.
struct TriggerFaults {
    int64_t jitter = 0;
    bool missFirst = false;
    bool missHalf = false;
    bool off = false;
};

/// A microphone calibrator setting for one hardware input.
struct CalibratorSetting {
    bool on = false;
    bool whenSilent = false;  // sounds while every output of the set-up plays silence, as a user who holds
                              // the calibrator to the microphone while the program asks for it
    double db = 94;
    double hz = 1000;
};

/// The world model behind the device: device outputs in, raw inputs out, one block at a time.
class SimulationWorld {
public:
    /// Builds the world for the set-up's outputs and inputs (hardware indices) at fs with blocks of at most
    /// maxFrames samples; throws on a bad response.
    SimulationWorld(const SimConfig& config, double fs, std::vector<int> outputHw, std::vector<int> inputHw,
                    bool copyOut2In, int32_t maxFrames);

    /// Runs one block of at most maxFrames samples: `outputs` per track (device output), `inputs` per input
    /// position are written.
    void process(int64_t blockStart, int32_t frames, const float* const* outputs, float* const* inputs,
                 const TriggerFaults& faults);
    /// Sets the calibrator of a hardware input from the next block on (any thread).
    void setCalibrator(int hw, const CalibratorSetting& setting);
    /// dB SPL of the hardware output's pressure over the last second, or nothing for an unknown output.
    std::optional<double> meterDb(int hw) const;
    /// Ground-truth spike onsets (input sample clock) of a hardware input; empty when not an electrode.
    std::vector<int64_t> spikes(int hw) const;
    /// Starts (non-empty path) or ends appending a hardware output's device signal or a hardware input's raw
    /// signal as float32; false when the channel is not part of the set-up or the file cannot be opened.
    bool tap(bool output, int hw, const std::string& path);

private:
    struct Output {
        const SimOutput* config = nullptr;
        int track = -1;  // -1: not used by the set-up
        double scale = 0;
        Response response;
        bool needsPressure = false;     // an input of the set-up hears it, or its meter needs the response
        bool meterFromHistory = false;  // flat response: the meter is worked out from y when asked
        std::vector<float> history;     // y by time (ring of historyMask_ + 1)
        std::vector<double> pressure;   // p of the span being computed
        bool silent = true;             // the pressure of the span is all zeros
        std::vector<double> squares;    // p^2 over the meter window
        double sumSquares = 0;
        int64_t squaresCount = 0;
        std::atomic<double> meter{-1e300};
    };
    enum class Role { None, Trigger, Microphone, Electrode };
    struct Input {
        const SimInput* config = nullptr;
        Role role = Role::None;
        int position = -1;
        int source = -1;  // trigger source output
        std::vector<std::pair<int, double>> gains;  // output index, linear gain
        double micScale = 0;
        Response response;
        RandomStream noise;
        std::unique_ptr<ModelNeuron> neuron;
        const ModelNeuron* spiking = nullptr;  // the neuron whose spikes the electrode shows: its own or an alike one
        std::vector<float> delayed;     // signal by time, read DeviceLatency later (ring)
        std::vector<float> triggerRing; // trigger source after removals (ring)
        int64_t zeroRun = 1000;
        int64_t group = -1;
        bool pulseEnded = false;
        bool sawPulse = false;
        int64_t groupDelay = 0;
        CalibratorSetting calibrator;
    };

    void computeSpan(int64_t t0, int64_t n, const TriggerFaults& faults);
    void computePressure(Output& out, int64_t t0, int64_t n);
    void updateMeter(Output& out, std::size_t meterStart, int64_t n);
    double historyMeterDb(const Output& out) const;
    void sumSources(const Input& in, int64_t n, double* sum) const;
    bool outputsSilent(int64_t t0, int64_t n) const;
    void drawNoise(Input& in, int64_t n, bool draws, double* noise);
    void computeElectrodes(int64_t t0, int64_t n);
    void computeTrigger(Input& in, int64_t t0, int64_t n, const TriggerFaults& faults, const double* noise,
                        double* value);
    std::size_t slot(int64_t t) const { return static_cast<std::size_t>(t) & ringMask_; }
    std::size_t historySlot(int64_t t) const { return static_cast<std::size_t>(t) & historyMask_; }
    void writeRing(std::vector<float>& ring, int64_t t0, int64_t n, const double* values);
    void writeElectrode(Input& in, int64_t t0, int64_t n, const double* normals, const double* spikes);

    SimConfig config_;
    double fs_;
    int64_t latency_;
    bool copyOut2In_;
    int64_t maxFrames_;
    std::size_t ringMask_;  // ring length - 1; the rings hold a block plus the longest delay
    std::size_t delayMask_;  // the inputs' delayed rings hold a block plus DeviceLatency
    std::size_t historyMask_;  // the outputs' rings also hold the meter window behind the acoustic delay
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<Input>> inputs_;
    std::vector<int> inputOfPosition_;  // input index per input position
    int64_t time_ = 0;
    int64_t meterWindow_;
    std::size_t meterPos_ = 0;  // time_ modulo the meter window
    std::vector<double> noiseBlock_;  // one input's noise for the span being computed
    std::vector<double> spanA_;       // scratch spans
    std::vector<double> spanB_;
    // An electrode of a group of electrodes that hear the same pressure through alike drives, ordered so that
    // electrodes with alike steps, and among them those with alike spikes, follow each other.
    struct Member {
        Input* input = nullptr;
        ModelNeuron* neuron = nullptr;  // the input's
        bool ownSteps = true;   // works out its steps, else takes those of the member before
        bool ownSpikes = true;  // fires, else shows the spikes of the member before
    };
    void groupElectrodes(const std::vector<Input*>& electrodes);

    std::vector<std::vector<Member>> driveGroups_;  // one drive each, in the hardware order of their first inputs
    std::vector<double> steps_;         // phase steps of the span
    std::vector<Input*> noisyElectrodes_;  // electrodes that draw noise, in the order of the groups' members
    std::vector<double> electrodeNoise_;   // the noise of RandomStream::kWidth of them for the span, one by one
    std::vector<double> lanePressure_;  // the neurons' drive, kLanes side by side
    std::vector<double> laneBand_;
    std::vector<double> lanePower_;

    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    void writeTaps(int64_t blockStart, int32_t frames, float* const* inputs);

    mutable std::mutex controlMutex_;  // calibrators pending, spikes and taps
    std::vector<std::pair<int, CalibratorSetting>> pendingCalibrators_;
    std::map<int, FilePtr> outputTaps_;  // by output index
    std::map<int, FilePtr> inputTaps_;   // by input position
};

}  // namespace vorlix::soundengine
