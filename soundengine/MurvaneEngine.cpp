// The engine behind the exported command functions: set-up life cycle, command dispatch and SimControl.
#include "soundengine/MurvaneEngine.h"

#include "soundengine/PluginInstance.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace vorlix::soundengine {

namespace {

// Upper bound for the 'samples' key of "loadmem", checked before any sample is copied, so the
// count cast to size_t later never exceeds it.
constexpr int64_t kMaxSamples = 100000000;

/// The "xrun" reply: the under-runs since "start" and their two sources, the device's own xruns ("server") and
/// the blocks the engine was late with ("late").
void addXruns(const AudioSetup* setup, ReplyWriter& reply)
{
    // A null set-up, which dispatch passes when none exists, reports zero for all three keys
    // instead of failing.
    reply.add("xrunproc", setup ? setup->xruns() : 0);
    reply.add("server", setup ? setup->deviceXruns() : 0);
    reply.add("late", setup ? setup->lateBlocks() : 0);
}
// Largest linear gain of "loadmem" and "volume": far above any level a stimulus needs, and small
// enough that gain times a sample stays a number the float signal path can hold.
constexpr double kMaxGain = 1e6;
// Highest slot accepted by the vst commands, so each channel side offers positions 0 through 63.
constexpr int kMaxPosition = 63;

// Asks the dynamic loader which loaded object holds this function's own address, giving the path
// of the library this code lives in, or an empty string when dladdr fails or reports no file name.
std::string ownLibraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownLibraryPath), &info) != 0 && info.dli_fname) {
        return info.dli_fname;
    }
    return {};
}

// Joins with a comma only between names: {"a","b"} gives "a,b", and an empty list gives an empty
// string.
std::string joinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) {
            out += ',';
        }
        out += name;
    }
    return out;
}

// Each listed value must lie in [0, count) and exceed the one before it: with count 4, "0,2,3"
// passes, while "2,2", "3,1" or "4" throw. The returned indices are still positions in the
// caller's list, not hardware numbers.
std::vector<int> strictlyAscending(const ParsedCommand& cmd, std::string_view key, int count)
{
    std::vector<int> out;
    for (int32_t v : cmd.intList(key)) {
        if (v < 0 || v >= count || (!out.empty() && v <= out.back())) {
            throw CommandError("'" + std::string(key) + "' must list ascending, distinct hardware indices below " +
                               std::to_string(count));
        }
        out.push_back(v);
    }
    return out;
}

// Turns an integer address taken from command text into a function pointer by copying its bytes,
// which avoids a cast between integer and function pointer types; the static_assert refuses
// platforms where the two sizes differ.
template <typename T>
T procAddress(uintptr_t address)
{
    T proc = nullptr;
    static_assert(sizeof proc == sizeof address);
    std::memcpy(&proc, &address, sizeof proc);
    return proc;
}

}  // namespace

// Function-local static: built on first call under the language's thread-safe initialisation and
// destroyed at program exit, which runs the destructor below.
MurvaneEngine& MurvaneEngine::instance()
{
    static MurvaneEngine engine;
    return engine;
}

// Reading the configuration at construction means a bad file is already reported by the first
// command, before any "init".
MurvaneEngine::MurvaneEngine()
{
    reloadConfig();
}

// Nothing can receive an error during destruction, so the text stop writes is dropped.
MurvaneEngine::~MurvaneEngine()
{
    std::string error;
    if (setup_) {
        setup_->stop(error);
        setup_->closePlugins();
    }
}

// The environment variable wins when set and non-empty; otherwise MurvaneVX.ini is looked for
// beside the loaded library. If that path is unknown, the parent of an empty path is empty and the
// result is the bare file name, relative to the working directory.
std::string MurvaneEngine::configPath() const
{
    if (const char* path = std::getenv("MURVANEVX_CONFIG"); path && *path) {
        return path;
    }
    std::filesystem::path own(ownLibraryPath());
    return (own.parent_path() / "MurvaneVX.ini").string();
}

// The scene is copied under setupMutex_ because SimControl "scene" writes it from other threads;
// the cache fields configText_, configScene_ and configParsed_ are touched only by the constructor
// and by "init", which runs under commandMutex_.
void MurvaneEngine::reloadConfig()
{
    std::string scene;
    {
        std::lock_guard lock(setupMutex_);
        scene = scene_;
    }
    // The file is read at every "init"; only a changed text or scene needs parsing again.
    std::string text = SimConfig::readFile(configPath());
    // A scene changed by SimControl forces a new parse at the next "init" even when the file text
    // is the same.
    if (configParsed_ && text == configText_ && scene == configScene_) {
        return;
    }
    SimConfig config = SimConfig::fromFileText(text, scene);
    configText_ = std::move(text);
    configScene_ = scene;
    configParsed_ = true;
    std::lock_guard lock(setupMutex_);
    // config_ is swapped under setupMutex_ because control() reads it under that lock; the log's
    // capacity follows the new configuration's entry count.
    config_ = std::move(config);
    log_.setCapacity(static_cast<std::size_t>(config_.logEntries));
}

// Hands back a shared copy, so the caller keeps the set-up alive even if exitSetup resets setup_
// meanwhile.
std::shared_ptr<AudioSetup> MurvaneEngine::currentSetup()
{
    std::lock_guard lock(setupMutex_);
    return setup_;
}

// Reads setup_ without setupMutex_: its callers run inside dispatch under commandMutex_, the same
// lock held by the only code that changes setup_.
AudioSetup& MurvaneEngine::needSetup()
{
    if (!setup_) {
        throw CommandError("not initialized");
    }
    return *setup_;
}

// rc selects deliver or fail for the caller's buffer. A "wait timeout=0" poll that delivered is
// only counted, so tight polling does not fill the log; every other call is logged with the clock
// and block of the set-up in use, or -1 for both without one.
int MurvaneEngine::finish(const std::string& text, int rc, const std::string& reply, char* buffer, int size,
                          bool poll)
{
    int result = rc ? ReplyWriter::deliver(reply, buffer, size) : ReplyWriter::fail(reply, buffer, size);
    if (poll && result == 1) {
        log_.countPoll();
        return result;
    }
    // On an engine thread the running set-up is used directly, so logging from there takes no
    // setupMutex_.
    AudioSetup* engineSetup = AudioSetup::current();
    std::shared_ptr<AudioSetup> setup = engineSetup ? nullptr : currentSetup();
    AudioSetup* s = engineSetup ? engineSetup : setup.get();
    // The log shows what was written into the caller's buffer when there is one, else the reply
    // text itself.
    std::string shown = (buffer && size > 0) ? std::string(buffer) : reply;
    log_.add(s ? s->clock() : -1, s ? s->block() : -1, engineSetup ? "engine" : "cmd",
             text + " -> " + std::to_string(result) + " | " + shown);
    return result;
}

// Entry point for the exported command function and declared noexcept: every exception becomes a
// failure reply. Calls from an engine thread get the small engineThreadCommand subset without
// commandMutex_; all others are serialised under that mutex, with parked set-ups reaped first.
int MurvaneEngine::command(const char* text, char* reply, int replySize) noexcept
{
    std::string input;
    try {
        input = text ? text : "";
        ParsedCommand cmd = ParsedCommand::parse(input);
        ReplyWriter writer;
        if (AudioSetup* setup = AudioSetup::current()) {
            engineThreadCommand(*setup, cmd, writer);
            return finish(input, 1, writer.text(), reply, replySize, false);
        }
        std::lock_guard lock(commandMutex_);
        reap();
        // Only the literal text "0" marks a poll: "timeout=00" is treated as a normal wait and
        // logged.
        bool poll = cmd.name() == "wait" && cmd.find("timeout") && *cmd.find("timeout") == "0";
        // Once the command has had its effect, the caller has answered the notifications before it.
        struct Answered {
            const std::shared_ptr<AudioSetup>& setup;
            ~Answered()
            {
                if (setup) {
                    setup->callerAnswered();
                }
            }
        } answered{setup_};
        // Command errors are turned into a reply here, while the lock is still held; any other
        // exception leaves the scope first and reaches the outer handlers.
        try {
            dispatch(cmd, writer);
        } catch (const CommandError& e) {
            return finish(input, 0, e.what(), reply, replySize, false);
        }
        return finish(input, 1, writer.text(), reply, replySize, poll);
    } catch (const CommandError& e) {
        return finish(input, 0, e.what(), reply, replySize, false);
    } catch (const std::exception& e) {
        // finish itself can throw, for example while building log text; the fixed "internal error"
        // reply needs no allocation from this code.
        try {
            return finish(input, 0, e.what(), reply, replySize, false);
        } catch (...) {
            return ReplyWriter::fail("internal error", reply, replySize);
        }
    } catch (...) {
        return ReplyWriter::fail("internal error", reply, replySize);
    }
}

// Only keyless queries and a stop request are served on an engine thread; "stop" there only asks
// for the stop. Any other command is refused.
void MurvaneEngine::engineThreadCommand(AudioSetup& setup, const ParsedCommand& cmd, ReplyWriter& reply)
{
    const std::string& name = cmd.name();
    // An empty list refuses every key, so for example "stop x=1" fails here.
    cmd.allowOnly({});
    if (name == "stop") {
        setup.requestStop();
    } else if (name == "initialized") {
        reply.add("initialized", 1);
    } else if (name == "started") {
        reply.add("value", setup.started() ? 1 : 0);
    } else if (name == "xrun") {
        addXruns(&setup, reply);
    } else {
        throw CommandError("not allowed on an engine thread");
    }
}

// Set-ups left behind by a failed stop are finished once they report parked; the rest stay for a
// later command. Runs at the start of every command that is not from an engine thread.
void MurvaneEngine::reap()
{
    for (auto it = graveyard_.begin(); it != graveyard_.end();) {
        if ((*it)->parked()) {
            std::string error;
            (*it)->stop(error);
            (*it)->closePlugins();
            it = graveyard_.erase(it);
            log_.add(-1, -1, "cmd", "reap");
        } else {
            ++it;
        }
    }
}

// Returns true at once without a set-up. When stop fails, the set-up goes to the graveyard for
// reap, and the library is reopened with RTLD_NOLOAD | RTLD_NODELETE: this takes no new load, only
// marks the already loaded library so it is never unloaded while an engine thread may still be
// running its code.
bool MurvaneEngine::exitSetup(std::string& error)
{
    if (!setup_) {
        return true;
    }
    // The local copy keeps the set-up alive after setup_ is reset below.
    std::shared_ptr<AudioSetup> setup = setup_;
    bool stopped = setup->stop(error);
    if (stopped) {
        setup->closePlugins();
    } else {
        graveyard_.push_back(setup);
        std::string own = ownLibraryPath();
        if (!own.empty()) {
            dlopen(own.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
    {
        std::lock_guard lock(setupMutex_);
        // setup_ is cleared even when stop failed, so later commands report "not initialized"
        // rather than reach a set-up that may still be running.
        setup_.reset();
    }
    log_.closeSetupFile();
    return stopped;
}

// Runs under commandMutex_. While the configuration holds an error, only the five always-allowed
// commands and "init" (which reloads the file) get through; every other command replies with that
// error.
void MurvaneEngine::dispatch(const ParsedCommand& cmd, ReplyWriter& reply)
{
    const std::string& name = cmd.name();
    static const char* const kAlwaysAllowed[] = {"initialized", "started", "xrun", "stop", "exit"};
    bool always = std::any_of(std::begin(kAlwaysAllowed), std::end(kAlwaysAllowed),
                              [&](const char* n) { return name == n; });
    if (!always && !config_.error().empty() && name != "init") {
        throw CommandError(config_.error());
    }
    if (name == "getdrivers") {
        cmd.allowOnly({});
        reply.add("driver", "Simulation,JACK");
    } else if (name == "getchannels") {
        channels(cmd, reply);
    } else if (name == "getproperties") {
        cmd.allowOnly({});
        // Needs a set-up; the block size is the one chosen in init, which for a JACK device is the
        // server period.
        reply.add("bufsize", needSetup().params().blockSize);
    } else if (name == "init") {
        init(cmd);
    } else if (name == "initialized") {
        cmd.allowOnly({});
        reply.add("initialized", setup_ ? 1 : 0);
    } else if (name == "started") {
        cmd.allowOnly({});
        reply.add("value", setup_ && setup_->started() ? 1 : 0);
    } else if (name == "start") {
        cmd.allowOnly({"length"});
        // -1 stands for an absent 'length'; a given negative value such as "length=-5" is refused.
        int64_t length = cmd.int64Or("length", -1);
        if (cmd.has("length") && length < 0) {
            throw CommandError("invalid value for 'length': '" + cmd.text("length") + "'");
        }
        AudioSetup& setup = needSetup();
        // The configured clock applies unless SimControl "clock" has set an override; the override
        // is read under setupMutex_ because control() writes it from other threads.
        ClockMode mode = config_.clock;
        double speed = config_.speed;
        {
            std::lock_guard lock(setupMutex_);
            if (clockOverride_) {
                std::tie(mode, speed) = *clockOverride_;
            }
        }
        setup.start(length, mode, speed);
    } else if (name == "wait") {
        cmd.allowOnly({"timeout"});
        std::optional<int64_t> timeout;
        if (cmd.has("timeout")) {
            // Accepted timeouts run from 0 to 86400000; without the key the optional stays empty
            // and is passed that way to wait.
            timeout = cmd.int64("timeout");
            if (*timeout < 0 || *timeout > 86400000) {
                throw CommandError("invalid value for 'timeout': '" + cmd.text("timeout") + "'");
            }
        }
        // Without a set-up there is nothing to wait for, so the reply reports ended=1 at once.
        if (!setup_) {
            reply.add("ended", 1);
            return;
        }
        WaitResult result = setup_->wait(timeout);
        if (!result.error.empty()) {
            throw CommandError(result.error);
        }
        reply.add("ended", result.ended ? 1 : 0);
    } else if (name == "stop") {
        cmd.allowOnly({});
        std::string error;
        // "stop" with no set-up succeeds without doing anything.
        if (setup_ && !setup_->stop(error)) {
            throw CommandError(error);
        }
    } else if (name == "exit") {
        cmd.allowOnly({});
        std::string error;
        // Even on failure exitSetup has already cleared setup_; the error only tells the caller
        // the old set-up is still being stopped.
        if (!exitSetup(error)) {
            throw CommandError(error);
        }
    } else if (name == "xrun") {
        cmd.allowOnly({});
        addXruns(setup_.get(), reply);
    } else if (name == "trackload") {
        cmd.allowOnly({});
        std::string value;
        // The per-track load figures become one comma-separated value, e.g. {3,0,12} gives
        // "3,0,12".
        for (int64_t n : needSetup().trackLoad()) {
            value += (value.empty() ? "" : ",") + std::to_string(n);
        }
        reply.add("value", value);
    } else if (name == "loadmem") {
        loadMem(cmd);
    } else if (name == "cleardata") {
        cmd.allowOnly({});
        needSetup().clearData();
    } else if (name == "pause") {
        cmd.allowOnly({"value"});
        // The key must be present; boolOr then parses its value, so the false default is never
        // what decides.
        if (!cmd.has("value")) {
            throw CommandError("missing 'value'");
        }
        bool on = cmd.boolOr("value", false);
        needSetup().pause(on);
    } else if (name == "volume") {
        volume(cmd);
    } else if (name == "channelmute") {
        cmd.allowOnly({"value"});
        AudioSetup& setup = needSetup();
        // The list must hold exactly one 0 or 1 per track: with three tracks "1,0,0" mutes track 0
        // only, and "1,0" or "2,0,0" are refused before any mute changes.
        std::vector<int32_t> values = cmd.intList("value");
        if (static_cast<int>(values.size()) != setup.params().tracks) {
            throw CommandError("'value' must hold one 0 or 1 per track");
        }
        std::vector<bool> mutes;
        for (int32_t v : values) {
            if (v != 0 && v != 1) {
                throw CommandError("'value' must hold one 0 or 1 per track");
            }
            mutes.push_back(v == 1);
        }
        setup.setMutes(mutes);
    } else if (name == "iostatus") {
        cmd.allowOnly({"track", "input"});
        AudioSetup& setup = needSetup();
        int32_t track = cmd.int32("track");
        // track=-1 clears the route and never reads 'input'.
        if (track == -1) {
            setup.setRoute(-1, -1);
            return;
        }
        int32_t input = cmd.int32("input");
        if (track < 0 || track >= setup.params().tracks) {
            throw CommandError("invalid track " + std::to_string(track));
        }
        // 'input' indexes the set-up's input list, so a set-up made without inputs refuses every
        // route.
        if (input < 0 || input >= static_cast<int32_t>(setup.params().inputHw.size())) {
            throw CommandError("invalid input " + std::to_string(input));
        }
        setup.setRoute(input, track);
    } else if (name == "vstload" || name == "vstparam" || name == "vstprogramname" || name == "vstprogram") {
        vstCommand(cmd, reply);
    } else if (name == "showtracks") {
        cmd.allowOnly({});
    } else if (name == "showmixer") {
        cmd.allowOnly({"topmost"});
    } else if (name == "debugsave") {
        cmd.allowOnly({"value"});
    } else {
        throw CommandError("unknown command '" + name + "'");
    }
}

// The driver comes from the 'driver' key, otherwise from the current set-up, which then must
// exist. The lists' order gives the indices that init's 'output' and 'input' keys take: JACK port
// order, or the order of the configured simulation channels.
void MurvaneEngine::channels(const ParsedCommand& cmd, ReplyWriter& reply)
{
    cmd.allowOnly({"driver"});
    const std::string driver = cmd.has("driver") ? cmd.text("driver") : needSetup().params().driver;
    if (equalsIgnoreCase(driver, "JACK")) {
        JackChannels ports = JackDriver::channels();
        reply.add("input", joinNames(ports.inputs));
        reply.add("output", joinNames(ports.outputs));
        return;
    }
    if (!equalsIgnoreCase(driver, "Simulation")) {
        throw CommandError("unknown driver '" + driver + "'");
    }
    std::vector<std::string> inputs, outputs;
    for (const SimInput& in : config_.inputs) {
        inputs.push_back(in.name);
    }
    for (const SimOutput& out : config_.outputs) {
        outputs.push_back(out.name);
    }
    reply.add("input", joinNames(inputs));
    reply.add("output", joinNames(outputs));
}

void MurvaneEngine::init(const ParsedCommand& cmd)
{
    // Without force, a second "init" is refused and the current set-up stays.
    bool force = cmd.boolOr("force", false);
    if (setup_ && !force) {
        throw CommandError("already initialized");
    }
    // A forced "init" ends the old set-up before anything else, so a refused one leaves none behind.
    std::string exitError;
    // The error from ending the old set-up is dropped; a failed stop leaves it in the graveyard
    // for reap.
    exitSetup(exitError);
    cmd.allowOnly({"driver", "output", "input", "samplerate", "recdownsamplefactor", "ramplen", "autocleardata",
                   "force", "file2file", "f2fbufsize", "extprevstproc", "extpostvstproc", "extrecprevstproc",
                   "extrecpostvstproc", "extdoneproc", "extdatanotify", "datanotifytrack", "recprocesseddata",
                   "recfiledisable", "copyout2in", "logfile", "clientname"});
    // Reloaded at each "init" so edits to the file and a SimControl scene take effect for the new
    // set-up.
    reloadConfig();
    if (!config_.error().empty()) {
        throw CommandError(config_.error());
    }
    // The driver name matches without regard to case, and only the two names "getdrivers" reports
    // are accepted.
    const bool jack = equalsIgnoreCase(cmd.text("driver"), "JACK");
    if (!jack && !equalsIgnoreCase(cmd.text("driver"), "Simulation")) {
        throw CommandError("unknown driver '" + cmd.text("driver") + "'");
    }
    SetupParams p;
    p.driver = jack ? "JACK" : "Simulation";
    p.file2file = cmd.boolOr("file2file", false);
    // File-to-file runs need no device, so the JACK driver only opens a client for the other set-ups.
    const bool device = jack && !p.file2file;
    std::optional<JackChannels> ports;
    if (device) {
        // Port lists are read before the index checks below, which count against them.
        ports = JackDriver::channels();
    }
    if (p.file2file) {
        if (cmd.has("input")) {
            throw CommandError("'input' is not allowed with file2file=1");
        }
        // With file2file, 'output' is a plain track count from 1 to 1024, not a list of indices.
        int32_t count = cmd.int32("output");
        if (count < 1 || count > 1024) {
            throw CommandError("invalid value for 'output': '" + cmd.text("output") + "'");
        }
        p.tracks = count;
    } else {
        // Indices are checked against JACK ports or configured outputs. For simulation each index
        // is then swapped for its configured hw number: output=0,2 with outputs whose hw are 5 and
        // 7 gives {5,7} and two tracks; for JACK the port indices stay as they are.
        p.outputHw = strictlyAscending(
            cmd, "output", static_cast<int>(device ? ports->outputs.size() : config_.outputs.size()));
        for (int& hw : p.outputHw) {
            hw = device ? hw : config_.outputs[static_cast<std::size_t>(hw)].hw;
        }
        p.tracks = static_cast<int>(p.outputHw.size());
        if (cmd.has("input")) {
            p.inputHw = strictlyAscending(
                cmd, "input", static_cast<int>(device ? ports->inputs.size() : config_.inputs.size()));
            for (int& hw : p.inputHw) {
                hw = device ? hw : config_.inputs[static_cast<std::size_t>(hw)].hw;
            }
        }
    }
    p.sampleRate = cmd.real("samplerate");
    // Sample rates outside 8000 to 384000 are refused.
    if (p.sampleRate < 8000 || p.sampleRate > 384000) {
        throw CommandError("invalid value for 'samplerate': '" + cmd.text("samplerate") + "'");
    }
    p.downsample = cmd.int32Or("recdownsamplefactor", 1);
    if (p.downsample < 1 || p.downsample > 4096) {
        throw CommandError("invalid value for 'recdownsamplefactor': '" + cmd.text("recdownsamplefactor") + "'");
    }
    p.rampLength = cmd.int32Or("ramplen", 0);
    if (p.rampLength < 0) {
        throw CommandError("invalid value for 'ramplen': '" + cmd.text("ramplen") + "'");
    }
    cmd.boolOr("autocleardata", true);
    cmd.boolOr("recfiledisable", false);
    // f2fbufsize is checked even when file2file is off, so a bad value fails every "init".
    int32_t f2fSize = cmd.int32Or("f2fbufsize", 1024);
    if (f2fSize < 16 || f2fSize > 65536) {
        throw CommandError("invalid value for 'f2fbufsize': '" + cmd.text("f2fbufsize") + "'");
    }
    if (p.file2file) {
        p.blockSize = f2fSize;
        p.downsample = 1;
    } else {
        // The configured buffer is rounded up to a multiple of the down-sample factor, at least 16
        // times it: buffer 1000 with d=3 gives 1002; buffer 8 with d=1 gives 16. A JACK device
        // later replaces this with the server period.
        int32_t d = p.downsample;
        int32_t b = (config_.bufferSize + d - 1) / d * d;
        p.blockSize = std::max(b, 16 * d);
    }
    // Each absent key gives address 0 for its callback.
    p.pre = procAddress<RNVBufferProc>(cmd.addrOr("extprevstproc", 0));
    p.post = procAddress<RNVBufferProc>(cmd.addrOr("extpostvstproc", 0));
    p.recPre = procAddress<RNVBufferProc>(cmd.addrOr("extrecprevstproc", 0));
    p.recPost = procAddress<RNVBufferProc>(cmd.addrOr("extrecpostvstproc", 0));
    p.done = procAddress<RNVBufferProc>(cmd.addrOr("extdoneproc", 0));
    p.notify = procAddress<RNVNotifyProc>(cmd.addrOr("extdatanotify", 0));
    // -1, the default, up to tracks-1 are valid; with file2file, tracks is the 'output' count.
    p.notifyTrack = cmd.int32Or("datanotifytrack", -1);
    if (p.notifyTrack < -1 || p.notifyTrack >= p.tracks) {
        throw CommandError("invalid value for 'datanotifytrack': '" + cmd.text("datanotifytrack") + "'");
    }
    p.recProcessed = cmd.boolOr("recprocesseddata", false);
    p.copyOut2In = cmd.boolOr("copyout2in", false);
    // Copying output to input is refused on a JACK device; JACK with file2file has no device and
    // may use it.
    if (device && p.copyOut2In) {
        throw CommandError("'copyout2in' needs the Simulation driver");
    }
    // Points into cmd, which outlives this function body, and is used once the set-up exists.
    const std::string* logfile = cmd.find("logfile");

    // The set-up gets a copy of the configuration with the SimControl faults appended, so faults
    // set before "init" apply to the new set-up too.
    SimConfig config;
    {
        std::lock_guard lock(setupMutex_);
        config = config_;
        for (const auto& fault : controlFaults_) {
            config.faults.push_back(fault);
        }
    }
    std::unique_ptr<JackDriver> jackDevice;
    if (device) {
        // JackOptions supplies the client name unless 'clientname' is given and non-empty.
        JackOptions options;
        if (const std::string* name = cmd.find("clientname"); name && !name->empty()) {
            options.clientName = *name;
        }
        options.outputHw = p.outputHw;
        options.inputHw = p.inputHw;
        options.sampleRate = p.sampleRate;
        options.downsample = p.downsample;
        jackDevice = std::make_unique<JackDriver>(options);
        // The block size follows the period the JACK server dictates, overriding the value
        // computed above.
        p.blockSize = jackDevice->period();
        log_.add(-1, -1, "cmd",
                 "JACK client " + options.clientName + " period=" + std::to_string(p.blockSize) +
                     " latency=" + std::to_string(jackDevice->latency()));
    }
    // setup_ is assigned last: if building the set-up throws, setup_ stays empty since exitSetup
    // already cleared it.
    auto setup = std::make_shared<AudioSetup>(p, config, log_, threads_, std::move(jackDevice));
    setHostFormat(p.sampleRate, p.blockSize);
    if (logfile) {
        log_.openSetupFile(*logfile);
    }
    std::lock_guard lock(setupMutex_);
    setup_ = std::move(setup);
}

// Copies a mono block of doubles from a caller's address into the sample pool and queues it on one
// track; every key is checked before the memory is read.
void MurvaneEngine::loadMem(const ParsedCommand& cmd)
{
    cmd.allowOnly({"track", "data", "samples", "channels", "gain", "offset", "loopcount"});
    AudioSetup& setup = needSetup();
    int32_t track = cmd.int32("track");
    if (track < 0 || track >= setup.params().tracks) {
        throw CommandError("invalid track " + std::to_string(track));
    }
    // Only mono data is accepted.
    if (cmd.int32("channels") != 1) {
        throw CommandError("'channels' must be 1");
    }
    int64_t samples = cmd.int64("samples");
    if (samples < 0 || samples > kMaxSamples) {
        throw CommandError("invalid value for 'samples': '" + cmd.text("samples") + "'");
    }
    // A missing 'data' reads as 0 here and is then refused; 0 is allowed only with samples=0.
    uintptr_t data = cmd.addrOr("data", 0);
    if (!cmd.has("data")) {
        throw CommandError("missing 'data'");
    }
    if (data == 0 && samples > 0) {
        throw CommandError("'data' is 0 with samples");
    }
    double gain = cmd.realOr("gain", 1.0);
    int64_t offset = cmd.int64Or("offset", 0);
    int64_t passes = cmd.int64Or("loopcount", 1);
    if (gain < 0 || offset < 0 || passes < 0) {
        throw CommandError("negative value in 'loadmem'");
    }
    if (gain > kMaxGain) {
        throw CommandError("'gain' above 1000000: '" + cmd.text("gain") + "'");
    }
    // Keeps offset, and loopcount times samples, at or below 2^60, well inside int64: with
    // samples=100000000, loopcount may reach 11529215046.
    constexpr int64_t kFar = int64_t{1} << 60;
    if (offset > kFar || (passes > 0 && samples > 0 && passes > kFar / samples)) {
        throw CommandError("'offset' or 'loopcount' too large");
    }
    // The caller's memory is read as 'samples' doubles and copied at once; after this call only
    // the pool copy is used.
    const auto* source = reinterpret_cast<const double*>(data);
    const auto count = static_cast<std::size_t>(samples);
    // One copy of the samples serves the queue, which plays them times the gain, and the log.
    auto kept = samplePool_->copy(source, count);
    const std::vector<double>& values = *kept;
    // Whole-array loops: the peak in four running maxima, the first and last non-zero sample searched from
    // either end.
    double peaks[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    // Four separate maxima over steps of four, the tail folded into peaks[0]: count 10 covers 0..7
    // in the loop and 8..9 in the tail.
    for (; i + 4 <= count; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            peaks[k] = std::max(peaks[k], std::fabs(values[i + k]));
        }
    }
    for (; i < count; ++i) {
        peaks[0] = std::max(peaks[0], std::fabs(values[i]));
    }
    const double peak = std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3]));
    const auto nonZero = [](double x) { return x != 0; };
    const auto first = std::find_if(values.begin(), values.end(), nonZero);
    // Both ends are -1 when the data is empty or all zeros. For {0,3,0,5,0} the first non-zero is
    // 1, and the reverse search stops on index 3, so rend minus it is 4 and less one gives 3.
    const int64_t firstNz = first == values.end() ? -1 : first - values.begin();
    const int64_t lastNz =
        first == values.end() ? -1 : values.rend() - std::find_if(values.rbegin(), values.rend(), nonZero) - 1;
    // The set-up gets its shared reference before the log takes kept by move, so queue and log
    // hold the same copy.
    setup.loadMem(track, kept, gain, offset, passes);
    std::string line = cmd.name() + " track=" + std::to_string(track) + " #n=" + std::to_string(samples) +
                       " #peak=" + std::to_string(peak) + " #nz=" + std::to_string(firstNz) + "-" +
                       std::to_string(lastNz);
    log_.addLoad(setup.clock(), setup.block(), "cmd", line, std::move(kept));
}

// Without 'channel', 'value' sets the master volume; with it, both lists pair track and volume by
// position. Every entry is checked before any is applied, so one bad track or value changes
// nothing.
void MurvaneEngine::volume(const ParsedCommand& cmd)
{
    cmd.allowOnly({"value", "channel"});
    AudioSetup& setup = needSetup();
    if (!cmd.has("channel")) {
        double value = cmd.real("value");
        if (value < 0) {
            throw CommandError("volume must not be negative");
        }
        if (value > kMaxGain) {
            throw CommandError("volume above 1000000: '" + cmd.text("value") + "'");
        }
        setup.setMasterVolume(value);
        return;
    }
    std::vector<int32_t> tracks = cmd.intList("channel");
    std::vector<double> values = cmd.realList("value");
    if (tracks.size() != values.size()) {
        throw CommandError("'channel' and 'value' must have the same length");
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i] < 0 || tracks[i] >= setup.params().tracks) {
            throw CommandError("invalid track " + std::to_string(tracks[i]));
        }
        if (values[i] < 0) {
            throw CommandError("volume must not be negative");
        }
        if (values[i] > kMaxGain) {
            throw CommandError("volume above 1000000 for track " + std::to_string(tracks[i]));
        }
    }
    setup.setTrackVolumes(tracks, values);
}

// Each vst command has its own key set. 'type' picks the input or output side, case-insensitive,
// output by default.
void MurvaneEngine::vstCommand(const ParsedCommand& cmd, ReplyWriter& reply)
{
    const std::string& name = cmd.name();
    if (name == "vstload") {
        cmd.allowOnly({"filename", "output", "input", "position", "type"});
    } else if (name == "vstparam") {
        cmd.allowOnly({"parameter", "input", "output", "value", "position", "type"});
    } else if (name == "vstprogramname") {
        cmd.allowOnly({"programname", "input", "output", "position", "type"});
    } else {
        cmd.allowOnly({"userconfig", "program", "position", "type", "input", "output"});
    }
    AudioSetup& setup = needSetup();
    bool inputSide = false;
    if (const std::string* type = cmd.find("type")) {
        if (equalsIgnoreCase(*type, "input")) {
            inputSide = true;
        } else if (!equalsIgnoreCase(*type, "output")) {
            throw CommandError("invalid value for 'type': '" + *type + "'");
        }
    }
    int32_t channel = 0;
    // On the output side without 'output', the channel comes from 'input': "input=2" with no type
    // means output channel 2. Only "vstprogram" may leave out both keys, then using channel 0.
    if (!inputSide && cmd.has("output")) {
        channel = cmd.int32("output");
    } else {
        channel = name == "vstprogram" ? cmd.int32Or("input", 0) : cmd.int32("input");
    }
    if (cmd.has("output") && cmd.has("input") && cmd.int32("output") != cmd.int32("input")) {
        throw CommandError("'output' and 'input' differ");
    }
    // The channel is checked against the side's count: input channels of the set-up, or its
    // tracks.
    int32_t channels = inputSide ? static_cast<int32_t>(setup.params().inputHw.size()) : setup.params().tracks;
    if (channel < 0 || channel >= channels) {
        throw CommandError("invalid channel " + std::to_string(channel));
    }
    int32_t position = cmd.int32("position");
    if (position < 0 || position > kMaxPosition) {
        throw CommandError("invalid position " + std::to_string(position));
    }
    auto side = inputSide ? AudioSetup::Side::Input : AudioSetup::Side::Output;
    if (name == "vstload") {
        // Loading needs a stopped set-up and an empty slot; a slot is never replaced.
        if (setup.started()) {
            throw CommandError("not allowed while started");
        }
        if (setup.plugin(side, channel, position)) {
            throw CommandError("position " + std::to_string(position) + " is occupied");
        }
        // The plug-in is loaded with the set-up's rate and block size outside the block lock; only
        // adding it to the chain happens under the lock.
        auto loaded = PluginInstance::load(cmd.text("filename"), setup.params().sampleRate, setup.params().blockSize);
        // After a stop that timed out the engine thread may still be inside the chain: change it under the block lock.
        setup.underBlockLock([&] { setup.addPlugin(side, channel, position, std::move(loaded)); });
        return;
    }
    PluginInstance* plugin = setup.plugin(side, channel, position);
    if (!plugin) {
        if (name == "vstprogram") {
            throw CommandError("no filter function at position " + std::to_string(position));
        }
        throw CommandError("no plug-in at position " + std::to_string(position));
    }
    if (name == "vstparam") {
        if (setup.started()) {
            throw CommandError("not allowed while started");
        }
        double value = cmd.real("value");
        // Parameter values are normalised: anything outside 0 to 1 is refused before the plug-in
        // is touched.
        if (value < 0 || value > 1) {
            throw CommandError("invalid value for 'value': '" + cmd.text("value") + "'");
        }
        // No control call may overlap processReplacing, which a timed-out stop can leave running.
        setup.underBlockLock([&] { plugin->setParameter(cmd.text("parameter"), static_cast<float>(value)); });
    } else if (name == "vstprogramname") {
        const std::string& text = cmd.text("programname");
        setup.underBlockLock([&] { plugin->setProgramName(text); });
    } else {
        // The filter function comes back as address text; an empty one means the plug-in has none,
        // reported like an empty slot.
        std::string address;
        setup.underBlockLock([&] { address = plugin->filterFunction(); });
        if (address.empty()) {
            throw CommandError("no filter function at position " + std::to_string(position));
        }
        reply.add("program", address);
    }
}

// Entry point for SimControl. Unlike command it takes no commandMutex_ and reaps nothing, so it
// can run while a command is in progress; replies to "log" skip finish, so reading the log adds no
// lines to it.
int MurvaneEngine::simControl(const char* text, char* reply, int replySize) noexcept
{
    std::string input;
    try {
        input = text ? text : "";
        ParsedCommand cmd = ParsedCommand::parse(input);
        ReplyWriter writer;
        try {
            control(cmd, writer);
        } catch (const CommandError& e) {
            return finish("SimControl " + input, 0, e.what(), reply, replySize, false);
        }
        if (cmd.name() == "log") {
            return ReplyWriter::deliver(writer.text(), reply, replySize);
        }
        return finish("SimControl " + input, 1, writer.text(), reply, replySize, false);
    } catch (const std::exception& e) {
        try {
            return finish("SimControl " + input, 0, e.what(), reply, replySize, false);
        } catch (...) {
            return ReplyWriter::fail("internal error", reply, replySize);
        }
    } catch (...) {
        return ReplyWriter::fail("internal error", reply, replySize);
    }
}

// The set-up is the engine thread's own when called from one, otherwise a shared copy that stays
// alive for the whole call.
void MurvaneEngine::control(const ParsedCommand& cmd, ReplyWriter& reply)
{
    const std::string& name = cmd.name();
    AudioSetup* engineSetup = AudioSetup::current();
    std::shared_ptr<AudioSetup> held = engineSetup ? nullptr : currentSetup();
    AudioSetup* setup = engineSetup ? engineSetup : held.get();
    // Fails with "not initialized" when there is no set-up or it has no simulation world.
    auto needWorld = [&]() -> SimulationWorld& {
        if (!setup || !setup->world()) {
            throw CommandError("not initialized");
        }
        return *setup->world();
    };
    // A configured channel name maps to its hw number; text that names no channel must be a
    // non-negative integer used as the hw number itself. With "mic" configured at hw 4, "mic"
    // gives 4 and "7" gives 7.
    auto hardwareIndex = [&](std::string_view key, bool output) {
        const std::string& value = cmd.text(key);
        std::lock_guard lock(setupMutex_);
        int index = output ? config_.outputByName(value) : config_.inputByName(value);
        if (index >= 0) {
            return output ? config_.outputs[static_cast<std::size_t>(index)].hw
                          : config_.inputs[static_cast<std::size_t>(index)].hw;
        }
        auto number = parseInt32(value);
        if (!number || *number < 0) {
            throw CommandError("unknown " + std::string(output ? "output" : "input") + " '" + value + "'");
        }
        return static_cast<int>(*number);
    };
    if (name == "state") {
        cmd.allowOnly({});
        // The lock guards config_.scene; without a set-up, clock and block read -1 and the counts
        // read 0.
        std::lock_guard lock(setupMutex_);
        reply.add("clock", setup ? setup->clock() : -1);
        reply.add("block", setup ? setup->block() : -1);
        reply.add("started", setup && setup->started() ? 1 : 0);
        reply.add("paused", setup && setup->paused() ? 1 : 0);
        reply.add("xruns", setup ? setup->xruns() : 0);
        reply.add("dry", setup ? setup->dryCount() : 0);
        reply.add("scene", config_.scene);
    } else if (name == "log") {
        cmd.allowOnly({"from", "max"});
        int64_t from = cmd.int64Or("from", 0);
        // Lines are read from sequence number 'from', at most 'max' of them, 1000 by default; the
        // text goes into the reply unchanged.
        int64_t max = cmd.int64Or("max", 1000);
        if (from < 0 || max < 0) {
            throw CommandError("negative value in 'log'");
        }
        reply.setRaw(log_.lines(static_cast<uint64_t>(from), static_cast<std::size_t>(max)));
    } else if (name == "logclear") {
        cmd.allowOnly({});
        log_.clear();
    } else if (name == "logdata") {
        cmd.allowOnly({"seq", "file"});
        int64_t seq = cmd.int64("seq");
        // Writes the data kept with log line 'seq', such as a "loadmem" copy; a line with no kept
        // data gives the same error as a negative seq.
        if (seq < 0 || !log_.writeData(static_cast<uint64_t>(seq), cmd.text("file"))) {
            throw CommandError("no data kept for line " + cmd.text("seq"));
        }
    } else if (name == "scene") {
        cmd.allowOnly({"name"});
        std::lock_guard lock(setupMutex_);
        // The scene is only stored; it takes effect when the next "init" reloads the
        // configuration.
        scene_ = cmd.text("name");
    } else if (name == "calibrator") {
        cmd.allowOnly({"input", "on", "db", "hz"});
        SimulationWorld& world = needWorld();
        CalibratorSetting setting;
        // Defaults are on, 94 dB and 1000 Hz; hz must lie above 0 and at most 1e6.
        setting.on = cmd.boolOr("on", true);
        setting.db = cmd.realOr("db", 94);
        setting.hz = cmd.realOr("hz", 1000);
        if (setting.hz <= 0 || setting.hz > 1e6) {
            throw CommandError("invalid value for 'hz': '" + cmd.text("hz") + "'");
        }
        world.setCalibrator(hardwareIndex("input", false), setting);
    } else if (name == "meter") {
        cmd.allowOnly({"output"});
        auto db = needWorld().meterDb(hardwareIndex("output", true));
        if (!db) {
            throw CommandError("unknown output '" + cmd.text("output") + "'");
        }
        char buffer[64];
        // Levels below -999 dB, such as silence, are shown as -999.0000.
        std::snprintf(buffer, sizeof buffer, "%.4f", std::max(*db, -999.0));
        reply.add("spl", buffer);
    } else if (name == "fault") {
        // Starts from the set-up's current faults, or none, and takes every item in order, with no
        // key list. clear=1 empties what has built up so far, so "clear=1 b=2" leaves only b.
        FaultSet faults = setup ? setup->faults() : FaultSet{};
        std::vector<std::pair<std::string, std::string>> keys;
        for (const CommandItem& item : cmd.items()) {
            if (item.key == "clear") {
                if (item.value != "1") {
                    throw CommandError("invalid value for 'clear': '" + item.value + "'");
                }
                faults = FaultSet{};
                continue;
            }
            faults.set(item.key, item.value);
            keys.emplace_back(item.key, item.value);
        }
        std::lock_guard lock(setupMutex_);
        // The same keys are kept in controlFaults_ so the next "init" applies them to its new
        // set-up.
        if (cmd.has("clear")) {
            controlFaults_.clear();
        }
        for (auto& key : keys) {
            controlFaults_.push_back(std::move(key));
        }
        if (setup) {
            setup->setFaults(faults);
        }
    } else if (name == "clock") {
        cmd.allowOnly({"mode", "speed"});
        // Mode must parse; speed lies above 0 and at most 1e6, default 1. The pair is stored and
        // used from the next "start" on.
        const std::string& mode = cmd.text("mode");
        ClockMode clock = ClockMode::Realtime;
        if (!parseClockMode(mode, clock)) {
            throw CommandError("invalid value for 'mode': '" + mode + "'");
        }
        double speed = cmd.realOr("speed", 1);
        if (speed <= 0 || speed > 1e6) {
            throw CommandError("invalid value for 'speed': '" + cmd.text("speed") + "'");
        }
        std::lock_guard lock(setupMutex_);
        clockOverride_ = std::make_pair(clock, speed);
    } else if (name == "tap") {
        cmd.allowOnly({"output", "input", "file", "on"});
        bool output = cmd.has("output");
        // Exactly one of 'output' or 'input' must be given; 'file' is read only when on, and off
        // passes an empty name.
        if (output == cmd.has("input")) {
            throw CommandError("'tap' needs either 'output' or 'input'");
        }
        bool on = cmd.boolOr("on", true);
        std::string file = on ? cmd.text("file") : std::string();
        if (!needWorld().tap(output, hardwareIndex(output ? "output" : "input", output), file)) {
            throw CommandError("cannot tap that channel");
        }
    } else if (name == "spikes") {
        cmd.allowOnly({"input", "file"});
        std::vector<int64_t> onsets = needWorld().spikes(hardwareIndex("input", false));
        // The onsets are written as raw native int64 values; no onsets leaves an empty file, and
        // the file is closed on every path.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(cmd.text("file").c_str(), "wb"), std::fclose);
        if (!file ||
            (!onsets.empty() && std::fwrite(onsets.data(), sizeof(int64_t), onsets.size(), file.get()) != onsets.size())) {
            throw CommandError("cannot write '" + cmd.text("file") + "'");
        }
    } else if (name == "load") {
        cmd.allowOnly({});
        // Only a set-up with a JACK device has callback load figures.
        const JackDriver* device = setup ? setup->device() : nullptr;
        if (!device) {
            throw CommandError("no JACK set-up");
        }
        const CallbackLoad& load = device->load();
        char buffer[96];
        // The 0.99 quantile and the maximum are formatted to six decimals; the period count and
        // late blocks go out as integers.
        std::snprintf(buffer, sizeof buffer, "%.6f", load.quantile(0.99));
        reply.add("periods", load.periods());
        reply.add("p99", buffer);
        std::snprintf(buffer, sizeof buffer, "%.6f", load.max());
        reply.add("max", buffer);
        reply.add("late", device->lateBlocks());
    } else if (name == "reset") {
        // Clears everything SimControl set: faults, scene and clock override, then the calibrator
        // of each configured input, then the log.
        cmd.allowOnly({});
        {
            std::lock_guard lock(setupMutex_);
            controlFaults_.clear();
            scene_.clear();
            clockOverride_.reset();
            if (setup) {
                setup->setFaults(FaultSet{});
            }
        }
        if (setup && setup->world()) {
            std::lock_guard lock(setupMutex_);
            for (const SimInput& in : config_.inputs) {
                setup->world()->setCalibrator(in.hw, CalibratorSetting{});
            }
        }
        log_.clear();
    } else {
        throw CommandError("unknown command '" + name + "'");
    }
}

}  // namespace vorlix::soundengine
