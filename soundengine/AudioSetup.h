// One engine set-up: tracks, inputs, callbacks, plug-in chains and the engine thread that runs the blocks.
#pragma once

#include "platform/abi/engine_abi.h"
#include "platform/core/PriorityCondition.h"
#include "platform/core/PriorityMutex.h"
#include "soundengine/AlignedBuffers.h"
#include "soundengine/BlockLock.h"
#include "soundengine/CommandLog.h"
#include "soundengine/EngineThreads.h"
#include "soundengine/FaultSet.h"
#include "soundengine/FixedQueue.h"
#include "soundengine/JackDriver.h"
#include "soundengine/LateBlockCounter.h"
#include "soundengine/PluginInstance.h"
#include "soundengine/SimConfig.h"
#include "soundengine/SimulationWorld.h"
#include "soundengine/TrackQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorlix::soundengine {

/// What "init" asked for, already checked.
struct SetupParams {
    std::string driver = "Simulation";
    std::vector<int> outputHw;  // hardware index per track (empty in file-to-file mode)
    std::vector<int> inputHw;   // hardware index per input position
    int tracks = 0;
    double sampleRate = 48000;
    int32_t downsample = 1;
    int32_t blockSize = 512;
    int64_t rampLength = 0;
    bool file2file = false;
    RNVBufferProc pre = nullptr, post = nullptr, recPre = nullptr, recPost = nullptr, done = nullptr;
    RNVNotifyProc notify = nullptr;
    int notifyTrack = -1;
    bool recProcessed = false;
    bool copyOut2In = false;
};

/// Result of "wait".
struct WaitResult {
    bool ended = false;
    std::string error;
};

/// One set-up and its engine thread (plus the done thread in stress mode).
class AudioSetup {
public:
    /// Side of a plug-in chain.
    enum class Side { Output, Input };

    /// Builds the set-up, whose engine thread (and done thread) `threads` lends it; throws CommandError or
    /// std::runtime_error. With a JACK device the blocks go to it instead of the Simulation's world.
    AudioSetup(const SetupParams& params, const SimConfig& config, CommandLog& log, EngineThreads& threads,
               std::unique_ptr<JackDriver> device = nullptr);
    /// Hands the engine thread back; the set-up must be stopped (or parked after a late stop).
    ~AudioSetup();

    AudioSetup(const AudioSetup&) = delete;
    AudioSetup& operator=(const AudioSetup&) = delete;

    /// The set-up of the calling engine thread, or null on other threads.
    static AudioSetup* current();

    /// Starts the blocks; length < 0 runs to the natural end, 0 endlessly. File-to-file runs synchronously.
    void start(int64_t length, ClockMode clock, double speed);
    /// Stops within the stop bound; false with the error when a callback has not returned.
    bool stop(std::string& error);
    /// Stop request from a callback: sets the request and returns at once.
    void requestStop();
    /// A command from the caller (not from an engine thread) arrived: the lockstep clock may go on.
    void callerAnswered();
    /// Waits for the end condition; no timeout blocks.
    WaitResult wait(std::optional<int64_t> timeoutMs);
    /// Pauses (true) once every begun block has made its done and notify calls, or resumes; throws CommandError
    /// on a late callback.
    void pause(bool on);
    /// Empties every queue; cursors move to the next block.
    void clearData();
    /// Queues samples on a track, played times gain.
    void loadMem(int track, std::shared_ptr<const std::vector<double>> samples, double gain, int64_t offset,
                 int64_t passes);
    /// Entries not completely played, per track.
    std::vector<int64_t> trackLoad();
    /// Sets the master volume.
    void setMasterVolume(double value);
    /// Sets the volume of each listed track.
    void setTrackVolumes(const std::vector<int32_t>& tracks, const std::vector<double>& values);
    /// Sets the mute of every track.
    void setMutes(const std::vector<bool>& mutes);
    /// Routes raw input `input` onto `track`; a negative track clears all routes.
    void setRoute(int input, int track);
    /// Sets the faults from the next block.
    void setFaults(const FaultSet& faults);
    /// The faults set last.
    FaultSet faults();

    /// Inserts a plug-in at a free position of a chain.
    void addPlugin(Side side, int channel, int position, std::unique_ptr<PluginInstance> plugin);
    /// The plug-in at a position, or null.
    PluginInstance* plugin(Side side, int channel, int position);
    /// Runs `fn` under the block lock (bounded like "stop"); throws CommandError on a late callback.
    void underBlockLock(const std::function<void()>& fn);
    /// Sends effClose to every plug-in.
    void closePlugins();
    /// True when the engine thread has left every callback (a late stop can be completed).
    bool parked();

    /// Blocks run while started (also paused).
    bool started() const { return started_.load(); }
    /// True while paused.
    bool paused() const { return paused_.load(); }
    /// True after a stop that timed out until a later stop completes it.
    bool stopPending() const { return stopPending_; }
    /// Under-runs since "start": the device's own xruns plus the blocks the engine was late with.
    int64_t xruns() const { return deviceXruns() + lateBlocks(); }
    /// Xruns of the device since "start" that no lateness of the engine caused (the JACK server's, injected ones).
    int64_t deviceXruns() const;
    /// Blocks since "start" that the engine was late with.
    int64_t lateBlocks() const;
    /// Sample clock of the next block.
    int64_t clock() const { return clock_.load(); }
    /// Blocks since "init".
    int64_t block() const { return block_.load(); }
    /// Dry events since "start".
    int64_t dryCount() const { return dry_.load(); }
    /// The set-up's parameters.
    const SetupParams& params() const { return params_; }
    /// The world model, or null in file-to-file mode and with a JACK device.
    SimulationWorld* world() { return world_.get(); }
    /// The JACK device, or null.
    const JackDriver* device() const { return device_.get(); }

private:
    struct DoneJob {
        std::vector<std::vector<float>> rec;
        int notifications = 0;
        bool record = true;
    };

    /// One block on its way from the output side to the input side.
    struct BlockContext {
        int64_t start = 0;
        int64_t index = 0;
        int zeroIn = -1;
        int clipIn = -1;
        bool record = true;
    };

    void threadMain();
    void fileToFileBlocks();
    void endThreads();
    bool paceBlock(std::unique_lock<platform::PriorityMutex>& lock);
    bool callerHasAnsweredLocked() const;
    bool notifyTrackEnds();
    void deviceLoop();
    void doneThreadMain();
    bool runBlock();
    bool outputStage(BlockContext& block);
    bool inputStage(const BlockContext& block, bool advanceClock);
    void advance(const BlockContext& block);
    int completeQueues(int64_t blockEnd, std::string& dryTracks);
    bool queuesEmpty();
    void haltDevice();
    template <typename Call>
    bool guarded(const char* key, const char* what, Call&& call);
    bool callBuffers(const char* key, RNVBufferProc proc, const AlignedBuffers& buffers, int32_t frames);
    bool callNotify(RNVNotifyProc proc);
    bool callPlugin(PluginInstance& plugin, float* data, int32_t frames);
    bool runDoneStage(const AlignedBuffers& rec, int notifications, bool record);
    void fail(const std::string& text);
    void finishRun();
    bool acquireQuiet(std::chrono::steady_clock::time_point deadline, bool drainDone = false);
    void releaseQuiet();
    std::string lateError(const char* what) const;
    void log(std::string_view text);

    SetupParams params_;
    int stopTimeoutMs_;
    int callbackThreads_;
    bool countLateBlocks_;
    LateBlockCounter lateBlocks_;  // engine thread, reset by "start"
    CommandLog& log_;
    std::unique_ptr<SimulationWorld> world_;
    std::unique_ptr<JackDriver> device_;
    uint64_t run_ = 0;                   // starts so far; tags the blocks handed to the device
    FixedQueue<BlockContext> inFlight_;  // blocks handed to the device whose capture is not yet processed

    // Engine-thread buffers.
    AlignedBuffers out_;
    AlignedBuffers in_;
    AlignedBuffers prevRaw_;
    AlignedBuffers rec_;

    // Queues, mixing controls and faults, shared with the command thread. The engine thread's locks lend their
    // holder its priority: a command thread holding one is never kept from releasing it by busy threads.
    platform::PriorityMutex dataMutex_;
    std::vector<TrackQueue> queues_;
    double masterVolume_ = 1;
    std::vector<double> volumes_;
    std::vector<bool> mutes_;
    std::vector<int> routes_;  // input per track, -1 none
    FaultSet faults_;
    int64_t pulled_ = 0;
    std::vector<bool> hadData_;

    // Latched per block (engine thread only).
    double latchedMaster_ = 1;
    std::vector<double> latchedVolumes_;
    std::vector<bool> latchedMutes_;
    std::vector<int> latchedRoutes_;
    FaultSet latchedFaults_;
    int64_t rampPos_ = 0;

    std::map<std::pair<int, int>, std::unique_ptr<PluginInstance>> outputPlugins_;  // (track, position)
    std::map<std::pair<int, int>, std::unique_ptr<PluginInstance>> inputPlugins_;

    // Run state.
    BlockLock blockLock_;
    BlockLock doneLock_;
    platform::PriorityMutex stateMutex_;
    platform::PriorityCondition stateCv_;
    platform::PriorityCondition endCv_;
    platform::PriorityCondition doneCv_;
    bool quit_ = false;
    bool running_ = false;
    bool finished_ = false;  // file-to-file run done
    bool endPending_ = false;  // engine thread: a natural end to announce once the block lock is free
    std::deque<DoneJob> doneQueue_;
    bool doneBusy_ = false;
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> started_{false};
    std::atomic<const char*> currentCallback_{nullptr};      // running on the engine thread
    std::atomic<const char*> currentDoneCallback_{nullptr};  // running on the done thread
    std::atomic<std::thread::id> doneThreadId_{};
    bool awaitingAnswer_ = false;  // lockstep: a notification went out and the caller has not answered yet
    int callerWaiting_ = 0;        // commands inside a "wait" that may block
    int notifyingJobs_ = 0;        // queued or running done jobs that notify
    bool lateOnDone_ = false;  // the last bounded wait of a command ran out on the done lock
    std::atomic<int64_t> deviceXruns_{0};  // injected with the "xrun" fault
    std::atomic<int64_t> lateCount_{0};    // of the paced clock
    std::atomic<int64_t> clock_{0};
    std::atomic<int64_t> block_{0};
    std::atomic<int64_t> dry_{0};
    std::string failure_;
    bool stopPending_ = false;
    int64_t endSample_ = -1;  // first sample after the requested length, -1 none
    bool endless_ = false;
    ClockMode clockMode_ = ClockMode::Realtime;
    double speed_ = 1;
    std::chrono::steady_clock::time_point t0_;
    std::chrono::steady_clock::time_point pauseStart_;
    int64_t blocksSinceStart_ = 0;

    EngineThreads::Job thread_;
    EngineThreads::Job doneThread_;
};

}  // namespace vorlix::soundengine
