// The "JACK" driver: one JACK client whose process callback only exchanges ready blocks with the engine thread.
#pragma once

#include "soundengine/BlockRing.h"
#include "soundengine/CallbackLoad.h"

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace vorlix::soundengine {

/// The physical ports of a JACK server by full name: capture ports are inputs, playback ports outputs.
struct JackChannels {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

/// What "init" asks of the driver.
struct JackOptions {
    std::string clientName = "Vorlix";
    std::vector<int> outputHw;  // physical playback port per track
    std::vector<int> inputHw;   // physical capture port per input position
    double sampleRate = 48000;
    int32_t downsample = 1;
};

/// A JACK client for one set-up. The engine thread renders blocks ahead and pushes them into a ring; the
/// process callback plays one per period and hands the period's capture back, tagged with that block. While
/// the server freewheels (no deadline), a period waits for its block instead of playing silence.
class JackDriver {
public:
    /// Periods the engine thread renders ahead of the device.
    static constexpr std::size_t kRunAhead = 8;
    /// JACK notifications of an xrun closer than this many periods to the last counted one are the same xrun.
    static constexpr double kXrunWindowPeriods = 8;

    /// The physical ports of the server; throws CommandError "JACK server not running" without a server.
    static JackChannels channels();

    /// Opens the client, registers one port per track and input, activates it and connects the ports to the
    /// chosen physical ports; throws CommandError (and leaves nothing behind) on any failure.
    explicit JackDriver(const JackOptions& options);
    /// Closes the client.
    ~JackDriver();

    JackDriver(const JackDriver&) = delete;
    JackDriver& operator=(const JackDriver&) = delete;

    /// The server's period in frames (the block length).
    int32_t period() const { return period_; }
    /// Maximum playback latency of the chosen outputs plus maximum capture latency of the chosen inputs, frames.
    int64_t latency() const { return latency_; }

    /// Starts delivering the blocks tagged with `run` once kRunAhead of them are ready; resets the counts.
    void begin(uint64_t run);
    /// Ends delivery: the device plays silence and drops the blocks still queued.
    void end();
    /// While paused the device plays silence and keeps the queued blocks.
    void setPaused(bool paused);
    /// Under-runs since begin: the server's own xruns plus the blocks that were late.
    int64_t xruns() const { return serverXruns_.load() + late_.load(); }
    /// Xruns the server reported since begin (its graph missed a deadline), whatever the engine thread did.
    int64_t serverXruns() const { return serverXruns_.load(); }
    /// Blocks since begin that the engine thread had not rendered, or whose capture it had not taken, when
    /// their period came.
    int64_t lateBlocks() const { return late_.load(); }
    /// True once the server has shut the client down.
    bool serverGone() const { return gone_.load(); }
    /// The period the server changed to, or 0 while it is unchanged.
    int32_t changedPeriod() const { return changedPeriod_.load(); }
    /// Time in the process callback per period since begin, as fractions of the period.
    const CallbackLoad& load() const { return load_; }

    /// Engine thread: when the server runs in real time, gives the calling thread real-time scheduling just
    /// below the process callback's, through JACK; false where the server does not or it is not permitted.
    bool acquireRealTime();
    /// Engine thread: returns the calling thread to normal scheduling after acquireRealTime.
    void dropRealTime();

    /// Wakes a thread in waitForDevice.
    void wake();
    /// Waits until the next period has been processed, a wake or the timeout.
    void waitForDevice(std::chrono::microseconds timeout);

    /// Engine thread: true when the ring has room for another block.
    bool outputFree() const { return !out_.full(); }
    /// Engine thread: queues one block (frames = period per track).
    void pushOutput(const float* const* tracks, const BlockTag& tag);
    /// Engine thread: true when a played block's capture is waiting.
    bool inputReady() const { return !in_.empty(); }
    /// Engine thread: copies the oldest capture into `inputs` and returns its block's tag.
    BlockTag popInput(float* const* inputs);

private:
    static int processEntry(uint32_t frames, void* self);
    static int xrunEntry(void* self);
    static int bufferSizeEntry(uint32_t frames, void* self);
    static void shutdownEntry(int code, const char* reason, void* self);
    static void freewheelEntry(int starting, void* self);
    void awaitBlock(uint64_t run);
    int process(uint32_t frames);
    void silence(uint32_t frames);

    struct ClientCloser {
        void operator()(_jack_client* client) const;
    };

    std::unique_ptr<_jack_client, ClientCloser> client_;
    std::vector<_jack_port*> outPorts_;
    std::vector<_jack_port*> inPorts_;
    int32_t period_ = 0;
    double sampleRate_ = 0;
    int64_t latency_ = 0;
    BlockRing out_;
    BlockRing in_;
    CallbackLoad load_;
    std::atomic<uint64_t> run_{0};
    std::atomic<bool> paused_{false};
    uint64_t armedRun_ = 0;         // process thread only
    bool starved_ = false;          // process thread only: the block due is not ready yet
    std::atomic<int64_t> serverXruns_{0};
    std::atomic<int64_t> late_{0};
    std::chrono::steady_clock::time_point lastXrun_;  // JACK's notification thread
    std::atomic<bool> gone_{false};
    std::atomic<int32_t> changedPeriod_{0};
    std::atomic<bool> freewheel_{false};
    std::atomic<bool> closing_{false};
    sem_t wake_{};
    sem_t ready_{};  // posted when the engine thread has pushed a block or taken a capture
};

}  // namespace vorlix::soundengine
