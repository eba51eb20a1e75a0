// The Simulation driver's configuration: engine settings, channels, world and neuron parameters.
#include "soundengine/SimConfig.h"

#include "platform/core/IniDocument.h"
#include "soundengine/CommandParser.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vorlix::soundengine {

namespace {

// Built-in configuration under every file. [Outputs] and [Inputs] are replaced whole when a file
// has them, but keys of "Out:<name>" and "In:<name>" sections still fall back here one by one, so
// a file channel with a default name inherits that channel's settings.
constexpr std::string_view kDefaultIni = R"([Engine]
BufferSize=512
Clock=realtime
Speed=1
Seed=1
StopTimeoutMs=2000
CallbackThreads=1
CountLateBlocks=0
LogEntries=100000
[World]
DeviceLatency=64
[Outputs]
0=Speaker Left
1=Speaker Right
2=Trigger Out
3=Monitor
[Inputs]
0=Trigger In
1=Electrode 1
2=Electrode 2
3=Electrode 3
4=Electrode 4
5=Reference Mic
6=Probe Left
7=Probe Right
[Out:Speaker Left]
Role=speaker
SpeakerDb=110
[Out:Speaker Right]
Role=speaker
SpeakerDb=104
[Out:Trigger Out]
Role=trigger
[Out:Monitor]
Role=none
[In:Trigger In]
Role=trigger
Source=Trigger Out
[In:Electrode 1]
Role=electrode
CF=1000
Sources=Speaker Left:0,Speaker Right:-20
[In:Electrode 2]
Role=electrode
CF=2000
Sources=Speaker Left:0,Speaker Right:-20
[In:Electrode 3]
Role=electrode
CF=4000
Sources=Speaker Right:0,Speaker Left:-20
[In:Electrode 4]
Role=electrode
CF=8000
Sources=Speaker Right:0,Speaker Left:-20
[In:Reference Mic]
Role=microphone
SensitivityDbfs=-26
Sources=Speaker Left:0,Speaker Right:0
[In:Probe Left]
Role=microphone
SensitivityDbfs=-36
Response=peak:2500:8:2,highshelf:8000:-6:0.7
Sources=Speaker Left:0
[In:Probe Right]
Role=microphone
SensitivityDbfs=-36
Response=peak:3000:6:2,lowshelf:300:-4:0.7
Sources=Speaker Right:0
)";

/// Values of the file layered over the defaults, with the chosen scene's overrides on top.
class Layers {
public:
    // The scene argument wins over the file's [Engine] Scene; a named scene needs a section "Scene
    // <name>" whose keys read "<section>.<key>", e.g. "World.DeviceLatency=32" overrides [World]
    // DeviceLatency.
    Layers(std::string_view text, std::string scene) : defaults_(kDefaultIni), file_(text)
    {
        if (scene.empty()) {
            scene = file_.Value("Engine", "Scene").value_or("");
        }
        scene_ = scene;
        if (!scene.empty()) {
            std::string section = "Scene " + scene;
            if (!file_.HasSection(section)) {
                throw std::runtime_error("scene '" + scene + "' not found");
            }
            for (const std::string& key : file_.Keys(section)) {
                std::size_t dot = key.find('.');
                if (dot == std::string::npos) {
                    throw std::runtime_error("scene key '" + key + "' has no '<section>.'");
                }
                // Split at the first dot and stored lower-case as "section\nkey", so override
                // lookups ignore case; a pair given twice keeps the value assigned last.
                overrides_[toLower(key.substr(0, dot)) + "\n" + toLower(key.substr(dot + 1))] =
                    file_.Value(section, key).value_or("");
            }
        }
    }

    std::optional<std::string> value(std::string_view section, std::string_view key) const
    {
        // Lookup order is scene override, then the file, then the built-in defaults; empty only
        // when none of the three has the key.
        auto it = overrides_.find(toLower(section) + "\n" + toLower(key));
        if (it != overrides_.end()) {
            return it->second;
        }
        if (auto v = file_.Value(section, key)) {
            return v;
        }
        return defaults_.Value(section, key);
    }

    std::string text(std::string_view section, std::string_view key, std::string_view fallback) const
    {
        return value(section, key).value_or(std::string(fallback));
    }

    double real(std::string_view section, std::string_view key, double fallback) const
    {
        auto v = value(section, key);
        if (!v) {
            return fallback;
        }
        // A present but non-numeric value throws instead of falling back, so a typo in the file is
        // reported.
        auto parsed = parseReal(*v);
        if (!parsed) {
            throw std::runtime_error("[" + std::string(section) + "] " + std::string(key) + " is not a number");
        }
        return *parsed;
    }

    int64_t integer(std::string_view section, std::string_view key, int64_t fallback, int64_t lo, int64_t hi) const
    {
        auto v = value(section, key);
        if (!v) {
            return fallback;
        }
        auto parsed = parseInt64(*v);
        // lo and hi are inclusive: BufferSize accepts both 16 and 65536.
        if (!parsed || *parsed < lo || *parsed > hi) {
            throw std::runtime_error("[" + std::string(section) + "] " + std::string(key) + " is out of range");
        }
        return *parsed;
    }

    /// Hardware index to name for the channel list section; the file's list replaces the default one.
    std::vector<std::pair<int, std::string>> channels(std::string_view section) const
    {
        // The file's list replaces the default one entirely, even when it names fewer channels;
        // without the section the defaults' four outputs or eight inputs are used.
        const platform::IniDocument& doc = file_.HasSection(section) ? file_ : defaults_;
        std::vector<std::pair<int, std::string>> out;
        for (const std::string& key : doc.Keys(section)) {
            auto hw = parseInt32(key);
            // Keys must be hardware indices 0 to 1023; the values are channel names, checked later
            // by checkNames.
            if (!hw || *hw < 0 || *hw > 1023) {
                throw std::runtime_error("[" + std::string(section) + "] key '" + key + "' is no hardware index");
            }
            out.emplace_back(*hw, doc.Value(section, key).value_or(""));
        }
        // Sorting the pairs gives the ascending hardware order stated for SimConfig's outputs and
        // inputs.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::string> keys(std::string_view section) const { return file_.Keys(section); }
    const platform::IniDocument& file() const { return file_; }
    const std::string& scene() const { return scene_; }

private:
    platform::IniDocument defaults_;
    platform::IniDocument file_;
    std::map<std::string, std::string> overrides_;
    std::string scene_;
};

void checkNames(const std::vector<std::string>& names, std::string_view what)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        // A name is 1 to 31 characters of ASCII letters, digits and inner spaces: "Speaker Left"
        // passes, " Left" and "Left-1" throw.
        bool ok = !n.empty() && n.size() <= 31 && n.front() != ' ' && n.back() != ' ' &&
                  std::all_of(n.begin(), n.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
                  });
        if (!ok) {
            throw std::runtime_error("invalid " + std::string(what) + " name '" + n + "'");
        }
        // Each name is compared with every earlier one ignoring case, so "Monitor" and "MONITOR"
        // clash.
        for (std::size_t j = 0; j < i; ++j) {
            if (equalsIgnoreCase(names[j], n)) {
                throw std::runtime_error("duplicate " + std::string(what) + " name '" + n + "'");
            }
        }
    }
}

std::vector<std::pair<std::string, double>> parseSources(const std::string& text)
{
    std::vector<std::pair<std::string, double>> out;
    if (text.empty()) {
        return out;
    }
    auto parts = splitList(text);
    if (!parts) {
        throw std::runtime_error("invalid Sources '" + text + "'");
    }
    for (std::string_view part : *parts) {
        // Items are "<output>[:<dB>]" split at the last colon: "Speaker Right:-20" gives ("Speaker
        // Right", -20) and a bare "Speaker Left" gives 0 dB; fromText checks that the output
        // exists.
        std::size_t colon = part.rfind(':');
        std::optional<double> db = colon == part.npos ? std::optional<double>(0.0) : parseReal(part.substr(colon + 1));
        if (!db) {
            throw std::runtime_error("invalid Sources '" + text + "'");
        }
        out.emplace_back(std::string(part.substr(0, colon)), *db);
    }
    return out;
}

}  // namespace

bool parseClockMode(std::string_view text, ClockMode& mode)
{
    static constexpr std::pair<std::string_view, ClockMode> kModes[] = {{"realtime", ClockMode::Realtime},
                                                                        {"fast", ClockMode::Fast},
                                                                        {"free", ClockMode::Free},
                                                                        {"lockstep", ClockMode::Lockstep}};
    // mode is written only on a match, so after false it keeps the caller's value.
    for (const auto& [name, value] : kModes) {
        if (equalsIgnoreCase(text, name)) {
            mode = value;
            return true;
        }
    }
    return false;
}

SimConfig SimConfig::defaults()
{
    // Empty text and no scene leave every value to the built-in defaults.
    return fromText("", "");
}

SimConfig SimConfig::fromText(std::string_view text, const std::string& scene)
{
    Layers ini(text, scene);
    SimConfig c;
    c.scene = ini.scene();
    c.bufferSize = static_cast<int>(ini.integer("Engine", "BufferSize", 512, 16, 65536));
    std::string clock = ini.text("Engine", "Clock", "realtime");
    if (!parseClockMode(clock, c.clock)) {
        throw std::runtime_error("[Engine] Clock '" + clock + "' is not realtime, fast, free or lockstep");
    }
    c.speed = ini.real("Engine", "Speed", 1);
    if (c.speed <= 0 || c.speed > 1e6) {
        throw std::runtime_error("[Engine] Speed is out of range");
    }
    // Seed is limited to 0 through INT64_MAX, so the cast to uint64_t never wraps.
    c.seed = static_cast<uint64_t>(ini.integer("Engine", "Seed", 1, 0, INT64_MAX));
    c.stopTimeoutMs = static_cast<int>(ini.integer("Engine", "StopTimeoutMs", 2000, 1, 600000));
    c.callbackThreads = static_cast<int>(ini.integer("Engine", "CallbackThreads", 1, 1, 2));
    // CountLateBlocks accepts exactly 0 or 1; any other integer throws.
    c.countLateBlocks = ini.integer("Engine", "CountLateBlocks", 0, 0, 1) == 1;
    c.logEntries = static_cast<int>(ini.integer("Engine", "LogEntries", 100000, 0, 10000000));
    c.deviceLatency = ini.integer("World", "DeviceLatency", 64, 0, 65536);
    // Faults come from the file alone, bypassing scene overrides and defaults, with keys
    // lower-cased and values kept as written.
    for (const std::string& key : ini.keys("Faults")) {
        c.faults.emplace_back(toLower(key), ini.file().Value("Faults", key).value_or(""));
    }

    std::vector<std::string> names;
    for (const auto& [hw, name] : ini.channels("Outputs")) {
        SimOutput o;
        o.hw = hw;
        o.name = name;
        names.push_back(name);
        std::string s = "Out:" + name;
        // Output roles are lower-cased but not checked here; a missing Role makes the output a
        // speaker.
        o.role = toLower(ini.text(s, "Role", "speaker"));
        o.speakerDb = ini.real(s, "SpeakerDb", 110);
        o.acousticDelay = ini.integer(s, "AcousticDelay", 0, 0, 65536);
        o.response = ini.text(s, "Response", "flat");
        c.outputs.push_back(o);
    }
    // Names are checked after the whole list is read, so a faulty value in a later channel's
    // section is reported before a bad or duplicate name.
    checkNames(names, "output");
    names.clear();
    for (const auto& [hw, name] : ini.channels("Inputs")) {
        SimInput in;
        in.hw = hw;
        in.name = name;
        names.push_back(name);
        std::string s = "In:" + name;
        in.role = toLower(ini.text(s, "Role", "none"));
        if (in.role != "trigger" && in.role != "electrode" && in.role != "microphone" && in.role != "none") {
            throw std::runtime_error("input '" + name + "': unknown Role '" + in.role + "'");
        }
        in.source = ini.text(s, "Source", "");
        in.gain = ini.real(s, "Gain", 1);
        in.sources = parseSources(ini.text(s, "Sources", ""));
        // The NoiseRms default depends on the role: 0.02 for electrodes, 1e-5 for microphones, 0
        // otherwise.
        double noise = in.role == "electrode" ? 0.02 : in.role == "microphone" ? 1e-5 : 0;
        in.noiseRms = ini.real(s, "NoiseRms", noise);
        in.sensitivityDbfs = ini.real(s, "SensitivityDbfs", -26);
        in.response = ini.text(s, "Response", "flat");
        // "Calibrator=whensilent" in any case sets calibratorWhenSilent, and the && then skips the
        // integer parse below; any other value must be 0 or 1.
        in.calibratorWhenSilent = equalsIgnoreCase(ini.text(s, "Calibrator", "0"), "whensilent");
        in.calibrator = !in.calibratorWhenSilent && ini.integer(s, "Calibrator", 0, 0, 1) == 1;
        in.calibratorDb = ini.real(s, "CalibratorDb", 94);
        in.calibratorHz = ini.real(s, "CalibratorHz", 1000);
        in.cf = ini.real(s, "CF", 1000);
        in.q = ini.real(s, "Q", 2);
        in.thresholdDb = ini.real(s, "ThresholdDb", 30);
        in.rangeDb = ini.real(s, "RangeDb", 40);
        in.maxRate = ini.real(s, "MaxRate", 200);
        in.spontRate = ini.real(s, "SpontRate", 0);
        in.latencyMs = ini.real(s, "Latency", 5);
        in.refractoryMs = ini.real(s, "Refractory", 1.5);
        in.phaseLockMaxHz = ini.real(s, "PhaseLockMaxHz", 3000);
        in.spikeAmplitude = ini.real(s, "SpikeAmplitude", 0.8);
        // Only these parameters are range-checked; gain, sensitivityDbfs, thresholdDb,
        // phaseLockMaxHz, spikeAmplitude and the calibrator values take any number.
        if (in.cf <= 0 || in.q <= 0 || in.rangeDb <= 0 || in.maxRate < 0 || in.spontRate < 0 || in.latencyMs < 0 ||
            in.refractoryMs < 0 || in.noiseRms < 0) {
            throw std::runtime_error("input '" + name + "': neuron or noise parameter out of range");
        }
        c.inputs.push_back(in);
    }
    checkNames(names, "input");
    // References are resolved only once all outputs and inputs exist: a trigger's Source and every
    // Sources name must match an output, ignoring case.
    for (const SimInput& in : c.inputs) {
        if (in.role == "trigger" && c.outputByName(in.source) < 0) {
            throw std::runtime_error("input '" + in.name + "': unknown Source '" + in.source + "'");
        }
        for (const auto& [out, db] : in.sources) {
            if (c.outputByName(out) < 0) {
                throw std::runtime_error("input '" + in.name + "': unknown output '" + out + "' in Sources");
            }
        }
    }
    return c;
}

std::string SimConfig::readFile(const std::string& path)
{
    std::string text;
    // An empty path or a file that cannot be opened yields empty text, which fromText reads as the
    // built-in defaults.
    if (!path.empty()) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::ostringstream content;
            content << file.rdbuf();
            text = content.str();
        }
    }
    return text;
}

SimConfig SimConfig::fromFileText(std::string_view text, const std::string& scene)
{
    try {
        return fromText(text, scene);
    } catch (const std::exception& e) {
        // Any parse failure falls back to the full default configuration, not a partial one, and
        // records the reason with the file name prefixed; callers tell the cases apart by error().
        SimConfig c = defaults();
        c.error_ = std::string("MurvaneVX.ini: ") + e.what();
        return c;
    }
}

int SimConfig::outputByName(std::string_view name) const
{
    // checkNames makes names unique ignoring case, so the first match is the only one.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (equalsIgnoreCase(outputs[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int SimConfig::inputByName(std::string_view name) const
{
    // The same case-insensitive linear search, over the inputs.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (equalsIgnoreCase(inputs[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace vorlix::soundengine
