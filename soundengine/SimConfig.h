// The Simulation driver's configuration: engine settings, channels, world and neuron parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::soundengine {

/// How blocks are paced.
enum class ClockMode { Realtime, Fast, Free, Lockstep };

/// The clock named by `text` ("realtime", "fast", "free" or "lockstep", any case); false for another text.
bool parseClockMode(std::string_view text, ClockMode& mode);

/// One simulated output (speaker, trigger or plain output).
struct SimOutput {
    int hw = 0;
    std::string name;
    std::string role = "speaker";
    double speakerDb = 110;
    int64_t acousticDelay = 0;
    std::string response = "flat";
};

/// One simulated input with the parameters of its role.
struct SimInput {
    int hw = 0;
    std::string name;
    std::string role = "none";
    std::string source;
    double gain = 1;
    std::vector<std::pair<std::string, double>> sources;  // output name, dB
    double noiseRms = 0;
    double sensitivityDbfs = -26;
    std::string response = "flat";
    bool calibrator = false;
    bool calibratorWhenSilent = false;  // "Calibrator=whensilent": sounds while every output is silent
    double calibratorDb = 94;
    double calibratorHz = 1000;
    double cf = 1000, q = 2, thresholdDb = 30, rangeDb = 40, maxRate = 200, spontRate = 0;
    double latencyMs = 5, refractoryMs = 1.5, phaseLockMaxHz = 3000, spikeAmplitude = 0.8;
};

/// The whole configuration, read from "MurvaneVX.ini" or the built-in defaults.
class SimConfig {
public:
    /// The built-in default configuration.
    static SimConfig defaults();
    /// The text of the configuration file; empty when there is none.
    static std::string readFile(const std::string& path);
    /// The configuration of a file's text (defaults for what it leaves out); `scene` overrides [Engine] Scene.
    /// Faulty text gives a configuration whose error() names the fault.
    static SimConfig fromFileText(std::string_view text, const std::string& scene);
    /// Parses ini text over the defaults; throws std::runtime_error with the reason.
    static SimConfig fromText(std::string_view text, const std::string& scene);

    /// Empty when valid, else the reason every command reports.
    const std::string& error() const { return error_; }
    /// Index of an output by name (ignoring case), or -1.
    int outputByName(std::string_view name) const;
    /// Index of an input by name (ignoring case), or -1.
    int inputByName(std::string_view name) const;

    int bufferSize = 512;
    ClockMode clock = ClockMode::Realtime;
    double speed = 1;
    uint64_t seed = 1;
    int stopTimeoutMs = 2000;
    int callbackThreads = 1;
    bool countLateBlocks = false;
    int logEntries = 100000;
    int64_t deviceLatency = 64;
    std::string scene;
    std::vector<std::pair<std::string, std::string>> faults;  // [Faults] keys and values
    std::vector<SimOutput> outputs;  // ascending hardware index
    std::vector<SimInput> inputs;    // ascending hardware index

private:
    std::string error_;
};

}  // namespace vorlix::soundengine
