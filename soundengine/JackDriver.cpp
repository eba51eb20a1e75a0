// The "JACK" driver: one JACK client whose process callback only exchanges ready blocks with the engine thread.
#include "soundengine/JackDriver.h"

#include "soundengine/CommandParser.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/thread.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <mutex>

namespace vorlix::soundengine {

namespace {

// Opens a JACK client, registers one port per chosen physical channel, connects the ports, and
// then trades blocks with the engine thread through two rings. The engine thread fills out_ with
// pushOutput and drains in_ with popInput. The process callback copies the front output block to
// the ports, records the inputs under that block's tag, and posts wake_, which ends the engine
// thread's waitForDevice. run_ ties blocks to a run: begin sets it, end clears it, and the
// callback drops output blocks tagged with another run. The xrun, buffer-size, freewheel and
// shutdown callbacks only set flags or counters and wake the engine thread.
constexpr const char* kNoServer = "JACK server not running";

// libjack keeps what its initialisation allocates for the life of the process: it stays mapped when the engine
// library is unloaded, so that those allocations stay reachable and no libjack thread outlives its code.
[[maybe_unused]] const bool kLibjackPinned = [] {
    // dladdr finds the file that holds jack_client_open, RTLD_NOLOAD returns the copy already
    // loaded without loading anything, and RTLD_NODELETE keeps it mapped; failures are ignored and
    // the flag is always true.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) != 0 && info.dli_fname) {
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return true;
}();

void quiet(const char*) {}

/// libjack writes every failed connection attempt to stderr; the engine reports failures itself.
void silenceLibrary()
{
    static std::once_flag once;
    // call_once installs the handlers once, even when clients open concurrently; they stay for the
    // process.
    std::call_once(once, [] {
        jack_set_error_function(&quiet);
        jack_set_info_function(&quiet);
    });
}

/// Port names become list items, ini keys and command values: names that would break those are left out.
bool usableName(const char* name)
{
    if (!name || !*name) {
        return false;
    }
    for (const char* c = name; *c; ++c) {
        // Control characters and any of , ; = [ ] exclude a port; for example, a name holding ';'
        // would split a command item.
        if (static_cast<unsigned char>(*c) < 0x20 || std::strchr(",;=[]", *c)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> physicalPorts(jack_client_t* client, unsigned long direction)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | direction);
    if (!ports) {
        return names;
    }
    for (const char** p = ports; *p; ++p) {
        if (usableName(*p)) {
            names.emplace_back(*p);
        }
    }
    // The array belongs to JACK and goes back through jack_free; the usable names were copied out
    // first.
    jack_free(static_cast<void*>(ports));
    return names;
}

JackChannels physical(jack_client_t* client)
{
    // Capture ports are the server's outputs into the graph, playback ports its inputs.
    return {physicalPorts(client, JackPortIsOutput), physicalPorts(client, JackPortIsInput)};
}

jack_client_t* openClient(const std::string& name)
{
    silenceLibrary();
    jack_status_t status{};
    // With JackNoStartServer, a missing server is reported instead of started, and status tells
    // that case apart from other failures.
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client) {
        return client;
    }
    if (status & (JackServerFailed | JackServerError)) {
        throw CommandError(kNoServer);
    }
    throw CommandError("cannot open JACK client '" + name + "'");
}

std::string number(double value)
{
    char buffer[32];
    // to_chars with no format writes the shortest text that reads back, so 48000.0 becomes
    // "48000"; on failure the result is empty.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

int64_t maxLatency(jack_client_t* client, const std::vector<std::string>& names, const std::vector<int>& chosen,
                   jack_latency_callback_mode_t mode)
{
    int64_t most = 0;
    // The constructor's registerPorts checks chosen against the size of names before the first
    // call. A port JACK cannot find adds nothing, and the largest range.max among the chosen ports
    // counts.
    for (int hw : chosen) {
        if (jack_port_t* port = jack_port_by_name(client, names[static_cast<std::size_t>(hw)].c_str())) {
            jack_latency_range_t range{};
            jack_port_get_latency_range(port, mode, &range);
            most = std::max<int64_t>(most, range.max);
        }
    }
    return most;
}

}  // namespace

void JackDriver::ClientCloser::operator()(_jack_client* client) const
{
    jack_client_close(client);
}

JackChannels JackDriver::channels()
{
    // A throwaway client lists the ports and is closed by the unique_ptr on return or throw.
    std::unique_ptr<jack_client_t, ClientCloser> client(openClient("Vorlix"));
    return physical(client.get());
}

JackDriver::JackDriver(const JackOptions& options)
    : client_(openClient(options.clientName)),
      period_(static_cast<int32_t>(jack_get_buffer_size(client_.get()))),
      sampleRate_(jack_get_sample_rate(client_.get())),
      out_(kRunAhead, options.outputHw.size(), static_cast<std::size_t>(period_)),
      in_(2 * kRunAhead + 2, options.inputHw.size(), static_cast<std::size_t>(period_))
{
    // Both semaphores start at zero, so the first waits block until a callback or a push posts.
    // They are made before the try, so the catch can destroy them.
    sem_init(&wake_, 0, 0);
    sem_init(&ready_, 0, 0);
    try {
        if (sampleRate_ != options.sampleRate) {
            throw CommandError("JACK runs at " + number(sampleRate_) + " Hz, not " + number(options.sampleRate) + " Hz");
        }
        const int32_t d = options.downsample;
        // The period must be a multiple of the factor and hold at least 16 downsampled frames:
        // with factor 4, a period of 64 passes, while 60 or 48 is refused.
        if (period_ % d != 0 || period_ < 16 * d) {
            throw CommandError("JACK period of " + std::to_string(period_) + " frames does not suit " +
                               "recdownsamplefactor " + std::to_string(d));
        }
        const JackChannels ports = physical(client_.get());
        auto registerPorts = [&](const std::vector<int>& chosen, const std::vector<std::string>& names,
                                 const char* prefix, unsigned long flags, std::vector<jack_port_t*>& out) {
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                // The index is checked against the physical list before anything uses it; ports
                // register as out_1, out_2 and so on in chosen order.
                if (chosen[i] < 0 || static_cast<std::size_t>(chosen[i]) >= names.size()) {
                    throw CommandError("JACK has no physical port " + std::to_string(chosen[i]));
                }
                const std::string name = prefix + std::to_string(i + 1);
                jack_port_t* port = jack_port_register(client_.get(), name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
                if (!port) {
                    throw CommandError("cannot register JACK port '" + name + "'");
                }
                out.push_back(port);
            }
        };
        registerPorts(options.outputHw, ports.outputs, "out_", JackPortIsOutput, outPorts_);
        registerPorts(options.inputHw, ports.inputs, "in_", JackPortIsInput, inPorts_);
        jack_set_process_callback(client_.get(), &JackDriver::processEntry, this);
        jack_set_xrun_callback(client_.get(), &JackDriver::xrunEntry, this);
        jack_set_buffer_size_callback(client_.get(), &JackDriver::bufferSizeEntry, this);
        jack_set_freewheel_callback(client_.get(), &JackDriver::freewheelEntry, this);
        jack_on_info_shutdown(
            client_.get(),
            [](jack_status_t code, const char* reason, void* self) { shutdownEntry(code, reason, self); }, this);
        // All callbacks are set before activation. Once active, process may already run, and with
        // run_ still 0 it only writes silence.
        if (jack_activate(client_.get()) != 0) {
            throw CommandError("cannot activate JACK client '" + options.clientName + "'");
        }
        auto connect = [&](const char* from, const char* to) {
            if (jack_connect(client_.get(), from, to) != 0) {
                throw CommandError(std::string("cannot connect JACK port '") + from + "' to '" + to + "'");
            }
        };
        for (std::size_t t = 0; t < outPorts_.size(); ++t) {
            connect(jack_port_name(outPorts_[t]), ports.outputs[static_cast<std::size_t>(options.outputHw[t])].c_str());
        }
        for (std::size_t m = 0; m < inPorts_.size(); ++m) {
            connect(ports.inputs[static_cast<std::size_t>(options.inputHw[m])].c_str(), jack_port_name(inPorts_[m]));
        }
        // The round trip counts the worst playback port plus the worst capture port, in the frames
        // JACK reports.
        latency_ = maxLatency(client_.get(), ports.outputs, options.outputHw, JackPlaybackLatency) +
                   maxLatency(client_.get(), ports.inputs, options.inputHw, JackCaptureLatency);
    } catch (...) {
        // The process callback reads the rings: the client goes before they do.
        client_.reset();
        sem_destroy(&wake_);
        sem_destroy(&ready_);
        throw;
    }
}

JackDriver::~JackDriver()
{
    // closing_ and the post end a freewheeling wait in awaitBlock. Closing the client stops the
    // callbacks, and only then may the semaphores go.
    closing_ = true;
    sem_post(&ready_);
    client_.reset();
    sem_destroy(&wake_);
    sem_destroy(&ready_);
}

void JackDriver::begin(uint64_t run)
{
    // The counters are reset before run_ is published with release, so a callback that sees the
    // new run also sees them cleared.
    serverXruns_ = 0;
    late_ = 0;
    lastXrun_ = {};
    load_.reset();
    paused_ = false;
    run_.store(run, std::memory_order_release);
}

void JackDriver::end()
{
    // Clearing run_ makes the callback drop this run's blocks and play silence. The posts release
    // a freewheeling wait and the engine thread's waitForDevice.
    run_.store(0, std::memory_order_release);
    sem_post(&ready_);
    wake();
}

void JackDriver::setPaused(bool paused)
{
    paused_ = paused;
    sem_post(&ready_);
}

bool JackDriver::acquireRealTime()
{
    if (!jack_is_realtime(client_.get())) {
        return false;
    }
    // Below the process callback, so that rendering ahead never delays a period's exchange.
    const int priority = std::max(1, jack_client_real_time_priority(client_.get()) - 1);
    return jack_acquire_real_time_scheduling(pthread_self(), priority) == 0;
}

void JackDriver::dropRealTime()
{
    jack_drop_real_time_scheduling(pthread_self());
}

void JackDriver::wake()
{
    sem_post(&wake_);
}

void JackDriver::waitForDevice(std::chrono::microseconds timeout)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    // sem_timedwait needs an absolute real-time deadline, so the timeout is added to now and whole
    // seconds carry out of the nanoseconds: 0.9 s plus 300 ms gives one more second and 0.2 s.
    const auto ns = static_cast<long long>(deadline.tv_nsec) +
                    std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    // Only a signal retries; a post or the deadline both return.
    while (sem_timedwait(&wake_, &deadline) != 0 && errno == EINTR) {
    }
}

void JackDriver::pushOutput(const float* const* tracks, const BlockTag& tag)
{
    const std::size_t frames = out_.frames();
    for (std::size_t t = 0; t < out_.channels(); ++t) {
        // tracks holds one buffer of the period's frames per output port. commit makes the block
        // visible to the callback.
        std::memcpy(out_.writeChannel(t), tracks[t], frames * sizeof(float));
    }
    out_.commit(tag);
    sem_post(&ready_);
}

BlockTag JackDriver::popInput(float* const* inputs)
{
    const std::size_t frames = in_.frames();
    for (std::size_t m = 0; m < in_.channels(); ++m) {
        std::memcpy(inputs[m], in_.readChannel(m), frames * sizeof(float));
    }
    // The tag is read before pop; it is the tag of the output block this input was recorded
    // against.
    BlockTag tag = in_.frontTag();
    in_.pop();
    sem_post(&ready_);
    return tag;
}

int JackDriver::processEntry(uint32_t frames, void* self)
{
    return static_cast<JackDriver*>(self)->process(frames);
}

int JackDriver::xrunEntry(void* self)
{
    auto* driver = static_cast<JackDriver*>(self);
    // Xruns outside a run or while paused are not counted.
    if (driver->run_.load() == 0 || driver->paused_.load()) {
        return 0;
    }
    // JACK notifies one interruption once per cycle that the graph stays unfinished: notifications within a
    // few periods of the last counted one belong to it.
    const auto now = std::chrono::steady_clock::now();
    // With a window of, for example, 3 periods of 256 frames at 48 kHz, notifications within 16 ms
    // of the last counted one add nothing. lastXrun_ moves only when a notification is counted.
    const auto window = std::chrono::duration<double>(kXrunWindowPeriods * driver->period_ / driver->sampleRate_);
    if (driver->lastXrun_ == std::chrono::steady_clock::time_point{} || now - driver->lastXrun_ > window) {
        ++driver->serverXruns_;
        driver->lastXrun_ = now;
    }
    return 0;
}

void JackDriver::freewheelEntry(int starting, void* self)
{
    auto* driver = static_cast<JackDriver*>(self);
    driver->freewheel_ = starting != 0;
    sem_post(&driver->ready_);
}

// Freewheeling, the server has no deadline and the callback runs off the real-time thread: it may wait for
// the engine thread, in slices, so that an end, a pause or the close still reach it.
void JackDriver::awaitBlock(uint64_t run)
{
    while ((out_.empty() || in_.full()) && freewheel_.load() && run_.load() == run && !paused_.load() &&
           !closing_.load()) {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        // Each slice lasts 20 ms; the carry keeps tv_nsec below one second.
        deadline.tv_nsec += 20000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        // The result is ignored: a post, a timeout or a signal all lead back to the loop test.
        sem_timedwait(&ready_, &deadline);
    }
}

int JackDriver::bufferSizeEntry(uint32_t frames, void* self)
{
    auto* driver = static_cast<JackDriver*>(self);
    // Only a size other than the one the rings were made for is reported; the engine thread reads
    // changedPeriod_ after the wake.
    if (static_cast<int32_t>(frames) != driver->period_) {
        driver->changedPeriod_ = static_cast<int32_t>(frames);
        driver->wake();
    }
    return 0;
}

void JackDriver::shutdownEntry(int, const char*, void* self)
{
    auto* driver = static_cast<JackDriver*>(self);
    driver->gone_ = true;
    driver->wake();
}

void JackDriver::silence(uint32_t frames)
{
    for (jack_port_t* port : outPorts_) {
        // Only the output buffers are zeroed; the inputs are left unread.
        std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
    }
}

// Real time: no lock, no allocation, no system call but the semaphore post (and the waits of awaitBlock,
// which run only while the server freewheels).
int JackDriver::process(uint32_t frames)
{
    timespec begun{};
    clock_gettime(CLOCK_MONOTONIC, &begun);
    const uint64_t run = run_.load(std::memory_order_acquire);
    // A period of another size cannot use the rings sized for period_, so it plays silence and
    // reports the new size.
    if (static_cast<int32_t>(frames) != period_) {
        silence(frames);
        changedPeriod_ = static_cast<int32_t>(frames);
        wake();
        return 0;
    }
    // Blocks of an earlier run are dropped even while stopped, so a new run starts from its own
    // blocks.
    while (!out_.empty() && out_.frontTag().run != run) {
        out_.pop();
    }
    if (run == 0 || paused_.load()) {
        silence(frames);
        return 0;
    }
    // A new run starts only once kRunAhead blocks are queued, so playback begins with the full
    // lead. Until then each period is silent and is not counted late.
    if (armedRun_ != run) {
        if (out_.size() < kRunAhead) {
            silence(frames);
            return 0;
        }
        armedRun_ = run;
        starved_ = false;
    }
    awaitBlock(run);
    if (run_.load(std::memory_order_acquire) != run || paused_.load()) {
        // The run ended or paused while the period waited: nothing was due.
        silence(frames);
        return 0;
    }
    if (out_.empty() || in_.full()) {
        // The engine thread is late: the device plays silence until the block is ready, which counts once.
        silence(frames);
        // starved_ makes each stretch of starved periods count once: three silent periods in a row
        // add 1.
        if (!starved_) {
            starved_ = true;
            late_.fetch_add(1);
        }
    } else {
        starved_ = false;
        const std::size_t bytes = frames * sizeof(float);
        for (std::size_t t = 0; t < outPorts_.size(); ++t) {
            std::memcpy(jack_port_get_buffer(outPorts_[t], frames), out_.readChannel(t), bytes);
        }
        for (std::size_t m = 0; m < inPorts_.size(); ++m) {
            std::memcpy(in_.writeChannel(m), jack_port_get_buffer(inPorts_[m], frames), bytes);
        }
        // The input block takes the tag of the output block it played against, and then that
        // output block is freed.
        in_.commit(out_.frontTag());
        out_.pop();
    }
    // The engine thread is woken every period, late or not.
    wake();
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    const double seconds =
        static_cast<double>(ended.tv_sec - begun.tv_sec) + static_cast<double>(ended.tv_nsec - begun.tv_nsec) * 1e-9;
    // The load is the callback's time as a share of the period: 0.5 ms at 48 kHz with 256 frames
    // gives 0.0005 * 48000 / 256 = 0.094.
    load_.add(seconds * sampleRate_ / period_);
    return 0;
}

}  // namespace vorlix::soundengine
