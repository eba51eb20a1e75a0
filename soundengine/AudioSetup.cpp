// One engine set-up: tracks, inputs, callbacks, plug-in chains and the engine thread that runs the blocks.
#include "soundengine/AudioSetup.h"

#include "soundengine/CommandParser.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vorlix::soundengine {

namespace {

// Which set-up owns each running engine and done thread. A registry rather than thread-local variables:
// this library is loaded and unloaded at run time, and a thread's dynamic TLS block of an unloaded library
// leaves a stale range behind for tools that scan every thread's memory at exit.
struct OwnedThread {
    // Compared with std::this_thread::get_id() both by current() and by the ThreadOwnership
    // destructor.
    std::thread::id id;
    // The set-up that current() returns for that thread.
    AudioSetup* setup;
};
// Every read and write of ownedThreads takes this lock, because the engine, done and command
// threads all touch the list.
platform::PriorityMutex ownedThreadsMutex;
// One entry per registered thread; a set-up with two callback threads has two entries, one for the
// engine thread and one for the done thread.
std::vector<OwnedThread> ownedThreads;

// Registers the calling thread as owned by a set-up for the lifetime of this object.
class ThreadOwnership {
public:
    // Registers the thread that constructs it, so it has to be built on the thread it names, as
    // the first statement of each thread body here is.
    explicit ThreadOwnership(AudioSetup* setup)
    {
        std::lock_guard lock(ownedThreadsMutex);
        ownedThreads.push_back({std::this_thread::get_id(), setup});
    }
    // Removes every entry with the caller's id, after which current() returns nullptr on this
    // thread.
    ~ThreadOwnership()
    {
        std::lock_guard lock(ownedThreadsMutex);
        std::erase_if(ownedThreads, [](const OwnedThread& t) { return t.id == std::this_thread::get_id(); });
    }
    // A copy's destructor would deregister the thread while the original still claims it.
    ThreadOwnership(const ThreadOwnership&) = delete;
    ThreadOwnership& operator=(const ThreadOwnership&) = delete;
};

using Clock = std::chrono::steady_clock;

}  // namespace

// A linear scan under the registry lock; command threads are never registered, so they get
// nullptr, which is how log() tells "engine" from "cmd".
AudioSetup* AudioSetup::current()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(ownedThreadsMutex);
    for (const OwnedThread& t : ownedThreads) {
        if (t.id == self) {
            return t.setup;
        }
    }
    return nullptr;
}

// callbackThreads_ is forced to 1 in file-to-file mode. The late-block threshold is two block
// durations, for example 2 * 512 / 48000 ≈ 21.3 ms. rec_ holds blockSize / downsample frames in
// integer division, so 512 / 4 gives 128.
AudioSetup::AudioSetup(const SetupParams& params, const SimConfig& config, CommandLog& log, EngineThreads& threads,
                       std::unique_ptr<JackDriver> device)
    : params_(params),
      stopTimeoutMs_(config.stopTimeoutMs),
      callbackThreads_(params.file2file ? 1 : config.callbackThreads),
      countLateBlocks_(config.countLateBlocks),
      lateBlocks_(std::chrono::duration<double>(2.0 * params.blockSize / params.sampleRate)),
      log_(log),
      device_(std::move(device)),
      inFlight_(2 * JackDriver::kRunAhead),
      out_(static_cast<std::size_t>(params.tracks), static_cast<std::size_t>(params.blockSize)),
      in_(params.inputHw.size(), static_cast<std::size_t>(params.blockSize)),
      prevRaw_(params.inputHw.size(), static_cast<std::size_t>(params.blockSize)),
      rec_(params.inputHw.size(), static_cast<std::size_t>(params.blockSize / params.downsample)),
      queues_(static_cast<std::size_t>(params.tracks)),
      volumes_(static_cast<std::size_t>(params.tracks), 1.0),
      mutes_(static_cast<std::size_t>(params.tracks), false),
      routes_(static_cast<std::size_t>(params.tracks), -1),
      hadData_(static_cast<std::size_t>(params.tracks), false)
{
    // Faults from the configuration are copied in before any thread starts, so the first block
    // latches them.
    for (const auto& [key, value] : config.faults) {
        faults_.set(key, value);
    }
    // The simulated world exists only when there is neither a device nor file-to-file mode;
    // runBlock uses world_ only outside file-to-file mode, and a device sends its blocks through
    // deviceLoop instead.
    if (!params.file2file && !device_) {
        world_ = std::make_unique<SimulationWorld>(config, params.sampleRate, params.outputHw, params.inputHw,
                                                   params.copyOut2In, params.blockSize);
    }
    // In file-to-file mode each "start" hands the engine thread its blocks as one job: between runs the thread
    // waits outside the set-up, so that ending the set-up need not wake it.
    thread_ = params.file2file ? threads.lease() : threads.run([this] { threadMain(); });
    // If the done thread cannot be started, the constructor throws and no destructor runs, so
    // endThreads has to stop the engine thread already running.
    if (callbackThreads_ == 2) {
        try {
            doneThread_ = threads.run([this] { doneThreadMain(); });
        } catch (...) {
            endThreads();
            throw;
        }
    }
}

AudioSetup::~AudioSetup()
{
    endThreads();
}

// quit_ and stopRequest_ are set under stateMutex_ so that the wait predicates see them. The
// device is woken because deviceLoop may be asleep in waitForDevice rather than on a condition
// variable. Both handles are then joined.
void AudioSetup::endThreads()
{
    {
        std::lock_guard lock(stateMutex_);
        quit_ = true;
        stopRequest_ = true;
    }
    stateCv_.notify_all();
    doneCv_.notify_all();
    if (device_) {
        device_->wake();
    }
    thread_.join();
    doneThread_.join();
}

// Stamps the entry with the current clock and block index; the source is "engine" only on a thread
// that this set-up owns.
void AudioSetup::log(std::string_view text)
{
    log_.add(clock_.load(), block_.load(), current() == this ? "engine" : "cmd", text);
}

// lateOnDone_, set by acquireQuiet, chooses whose callback to name. With a 2000 ms timeout the
// text reads, for example, "stop: callback extdoneproc has not returned after 2000 ms".
std::string AudioSetup::lateError(const char* what) const
{
    const char* key = lateOnDone_ ? currentDoneCallback_.load() : currentCallback_.load();
    return std::string(what) + ": callback " + (key ? key : "(none)") + " has not returned after " +
           std::to_string(stopTimeoutMs_) + " ms";
}

// On success the caller holds blockLock_, plus doneLock_ with two callback threads, and must call
// releaseQuiet. On failure it holds nothing, and lateOnDone_ says whether the done side was the
// one that ran late.
bool AudioSetup::acquireQuiet(Clock::time_point deadline, bool drainDone)
{
    lateOnDone_ = false;
    if (!blockLock_.try_lock_until(deadline)) {
        return false;
    }
    if (callbackThreads_ == 2) {
        // With drainDone the done thread first finishes every block the engine thread has handed over.
        bool drained = true;
        // The drain also ends on a stop request, so a stop that arrives during a pause is not held
        // up by queued jobs.
        if (drainDone) {
            std::unique_lock lock(stateMutex_);
            drained = doneCv_.wait_until(lock, deadline, [&] {
                return (doneQueue_.empty() && !doneBusy_) || stopRequest_.load();
            });
        }
        // blockLock_ is released on this path so that a failed attempt leaves no lock held.
        if (!drained || !doneLock_.try_lock_until(deadline)) {
            lateOnDone_ = true;
            blockLock_.unlock();
            return false;
        }
    }
    return true;
}

// Releases in the reverse order of acquireQuiet.
void AudioSetup::releaseQuiet()
{
    if (callbackThreads_ == 2) {
        doneLock_.unlock();
    }
    blockLock_.unlock();
}

// Refuses a second start and refuses to start while an earlier stop has timed out; stopPending_
// stays set until a stop succeeds.
void AudioSetup::start(int64_t length, ClockMode clock, double speed)
{
    if (started_) {
        throw CommandError("already started");
    }
    if (stopPending_) {
        throw CommandError("still stopping");
    }
    // The last file-to-file run's job has seen its end, but may not have returned yet: were it still
    // running when this start clears the stop request, it would run on into this run's blocks.
    if (params_.file2file) {
        // Blocks until the previous posted job has returned.
        thread_.wait();
    }
    // After a natural end the engine thread may still be finishing its last block: wait for it
    // as "stop" does rather than failing a start that follows "wait" at once.
    if (!acquireQuiet(Clock::now() + std::chrono::milliseconds(stopTimeoutMs_))) {
        throw CommandError("still stopping");
    }
    try {
        // Every effect still resumed is suspended before any is resumed.
        for (auto* chain : {&outputPlugins_, &inputPlugins_}) {
            // First pass: suspend everything, so no effect is resumed twice in a row.
            for (auto& [pos, plugin] : *chain) {
                plugin->suspend();
            }
        }
        // Second pass: resume in the same chain order.
        for (auto* chain : {&outputPlugins_, &inputPlugins_}) {
            for (auto& [pos, plugin] : *chain) {
                plugin->resume();
            }
        }
    } catch (...) {
        // A plug-in exception leaves the run unstarted and the locks free.
        releaseQuiet();
        throw;
    }
    {
        // The run state is reset under stateMutex_ while the block lock is still held, so no block
        // can see a mix of old and new values.
        std::lock_guard lock(stateMutex_);
        failure_.clear();
        stopRequest_ = false;
        deviceXruns_ = 0;
        lateCount_ = 0;
        dry_ = 0;
        rampPos_ = 0;
        paused_ = false;
        doneQueue_.clear();
        notifyingJobs_ = 0;
        awaitingAnswer_ = false;
        // File-to-file runs always use the free clock: blocks run back to back with no pacing.
        clockMode_ = params_.file2file ? ClockMode::Free : clock;
        speed_ = speed;
        t0_ = Clock::now();
        blocksSinceStart_ = 0;
        lateBlocks_.reset();
        endless_ = length == 0;
        const int64_t now = clock_.load();
        // A length of zero or less gives -1 (no end sample); zero also sets endless_, while a
        // negative length ends once every queue is empty. With now = 1000 and length = 4800 the
        // end is 5800; a sum that would overflow is clamped to INT64_MAX.
        endSample_ = length <= 0 ? -1 : length > INT64_MAX - now ? INT64_MAX : now + length;
        running_ = true;
        finished_ = false;
        started_ = true;
    }
    // A new run number tags this run's blocks, so deviceLoop drops any capture still tagged with
    // the previous run.
    if (device_) {
        inFlight_.clear();
        device_->begin(++run_);
    }
    // The locks are released before the engine thread is woken, so it does not wake up only to
    // block on them.
    releaseQuiet();
    log("start");
    // In real-time and lockstep modes start returns at once; threadMain wakes on stateCv_.
    if (!params_.file2file) {
        stateCv_.notify_all();
        return;
    }
    // In file-to-file mode the start command stays busy until the run ends or is stopped, then
    // stops the set-up itself.
    thread_.post([this] { fileToFileBlocks(); });
    std::string failure;
    {
        std::unique_lock lock(stateMutex_);
        endCv_.wait(lock, [&] { return finished_ || stopRequest_.load(); });
        failure = failure_;
    }
    std::string error;
    // A callback failure is reported ahead of a stop timeout.
    bool stopped = stop(error);
    if (!failure.empty()) {
        throw CommandError(failure);
    }
    if (!stopped) {
        throw CommandError(error);
    }
}

// started_ is cleared and stopRequest_ set before waiting, so a running block bails out at its
// next callback check. On timeout stopPending_ is set, and later starts throw until a stop
// succeeds.
bool AudioSetup::stop(std::string& error)
{
    {
        std::lock_guard lock(stateMutex_);
        stopRequest_ = true;
        started_ = false;
    }
    haltDevice();
    stateCv_.notify_all();
    doneCv_.notify_all();
    endCv_.notify_all();
    if (!acquireQuiet(Clock::now() + std::chrono::milliseconds(stopTimeoutMs_))) {
        stopPending_ = true;
        error = lateError("stop");
        log("stop timeout: " + error);
        return false;
    }
    {
        // With running_ cleared, the engine thread goes back to waiting in its loop head.
        std::lock_guard lock(stateMutex_);
        running_ = false;
        paused_ = false;
        doneQueue_.clear();
        notifyingJobs_ = 0;
    }
    {
        // Queued entries are discarded up to the last rendered sample, pulled_.
        std::lock_guard lock(dataMutex_);
        for (TrackQueue& q : queues_) {
            q.clear(pulled_);
        }
    }
    // Suspended while both locks are still held, so no block can call into a plug-in at the same
    // time.
    for (auto* chain : {&outputPlugins_, &inputPlugins_}) {
        for (auto& [pos, plugin] : *chain) {
            plugin->suspend();
        }
    }
    stopPending_ = false;
    releaseQuiet();
    endCv_.notify_all();
    return true;
}

// The same flags as stop, plus finished_ so that a file-to-file start stops waiting, but no block
// lock is taken, so this returns without waiting for the running block.
void AudioSetup::requestStop()
{
    {
        std::lock_guard lock(stateMutex_);
        stopRequest_ = true;
        started_ = false;
        finished_ = true;
    }
    haltDevice();
    stateCv_.notify_all();
    doneCv_.notify_all();
    endCv_.notify_all();
}

// Does nothing unless a lockstep block is waiting for an answer. The device is also woken because
// deviceLoop sleeps on the device, not on stateCv_.
void AudioSetup::callerAnswered()
{
    {
        std::lock_guard lock(stateMutex_);
        if (!awaitingAnswer_) {
            return;
        }
        awaitingAnswer_ = false;
    }
    stateCv_.notify_all();
    if (device_) {
        device_->wake();
    }
}

// In file-to-file mode this returns at once with ended set.
WaitResult AudioSetup::wait(std::optional<int64_t> timeoutMs)
{
    WaitResult result;
    std::unique_lock lock(stateMutex_);
    // started_ is cleared by stop, requestStop, fail and finishRun.
    auto ended = [&] { return !started_.load(); };
    if (params_.file2file) {
        result.ended = true;  // "start" ran the whole file and reported any failure itself
        return result;
    }
    // A caller blocked here sends nothing more: the lockstep clock must not wait for it meanwhile. A poll
    // answers once, as any command.
    const int blocking = !timeoutMs || *timeoutMs > 0 ? 1 : 0;
    // A nonzero count satisfies callerHasAnsweredLocked, so lockstep blocks keep running while the
    // caller waits here.
    callerWaiting_ += blocking;
    if (blocking > 0) {
        // A poll leaves the engine thread asleep: it would only take this lock again to find nothing new.
        stateCv_.notify_all();
    }
    if (timeoutMs) {
        // wait_for returns the predicate's value, so a timeout while the run is still going leaves
        // ended false.
        result.ended = endCv_.wait_for(lock, std::chrono::milliseconds(*timeoutMs), ended);
    } else {
        endCv_.wait(lock, ended);
        result.ended = true;
    }
    callerWaiting_ -= blocking;
    // The first recorded failure, empty if there was none.
    result.error = failure_;
    return result;
}

void AudioSetup::pause(bool on)
{
    // A pause or resume outside a run is ignored.
    if (!started_) {
        return;
    }
    // Resume moves t0_ forward by the time spent paused, so that paceBlock's due times continue
    // instead of running catch-up blocks: a 500 ms pause moves t0_ by 500 ms.
    if (!on) {
        std::lock_guard lock(stateMutex_);
        if (paused_) {
            paused_ = false;
            t0_ += Clock::now() - pauseStart_;
        }
        if (device_) {
            device_->setPaused(false);
        }
        stateCv_.notify_all();
        doneCv_.notify_all();
        return;
    }
    // drainDone lets queued done jobs finish before the pause takes effect.
    if (!acquireQuiet(Clock::now() + std::chrono::milliseconds(stopTimeoutMs_), true)) {
        throw CommandError(lateError("pause"));
    }
    {
        std::lock_guard lock(stateMutex_);
        // A repeated pause keeps the first pauseStart_, so resume subtracts the whole pause.
        if (!paused_) {
            paused_ = true;
            pauseStart_ = Clock::now();
        }
        if (device_) {
            device_->setPaused(true);
        }
    }
    releaseQuiet();
}

// Only the block lock is taken, not doneLock_; adopt_lock makes the guard release it even if fn
// throws.
void AudioSetup::underBlockLock(const std::function<void()>& fn)
{
    lateOnDone_ = false;
    if (!blockLock_.try_lock_for(std::chrono::milliseconds(stopTimeoutMs_))) {
        throw CommandError(lateError("block lock"));
    }
    std::lock_guard lock(blockLock_, std::adopt_lock);
    fn();
}

void AudioSetup::clearData()
{
    underBlockLock([this] {
        std::lock_guard lock(dataMutex_);
        for (TrackQueue& q : queues_) {
            q.clear(pulled_);
        }
    });
}

// A false result from the queue becomes a command error. hadData_ marks the track so that
// completeQueues reports it as dry only after it has held data.
void AudioSetup::loadMem(int track, std::shared_ptr<const std::vector<double>> samples, double gain, int64_t offset,
                         int64_t passes)
{
    std::lock_guard lock(dataMutex_);
    if (!queues_[static_cast<std::size_t>(track)].load(std::move(samples), gain, offset, passes, pulled_)) {
        throw CommandError("'offset' or 'loopcount' too large");
    }
    hadData_[static_cast<std::size_t>(track)] = true;
}

// One load value per track, in track order.
std::vector<int64_t> AudioSetup::trackLoad()
{
    std::lock_guard lock(dataMutex_);
    std::vector<int64_t> out;
    for (const TrackQueue& q : queues_) {
        out.push_back(q.load());
    }
    return out;
}

void AudioSetup::setMasterVolume(double value)
{
    std::lock_guard lock(dataMutex_);
    masterVolume_ = value;
}

// tracks[i] is paired with values[i], so values needs at least as many entries as tracks.
void AudioSetup::setTrackVolumes(const std::vector<int32_t>& tracks, const std::vector<double>& values)
{
    std::lock_guard lock(dataMutex_);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        volumes_[static_cast<std::size_t>(tracks[i])] = values[i];
    }
}

// The whole vector is replaced; outputStage indexes it once per track, so it needs one entry per
// track.
void AudioSetup::setMutes(const std::vector<bool>& mutes)
{
    std::lock_guard lock(dataMutex_);
    mutes_ = mutes;
}

// A negative track clears every route. Otherwise the track copies input `input` from the previous
// block, and -1 disables the route.
void AudioSetup::setRoute(int input, int track)
{
    std::lock_guard lock(dataMutex_);
    if (track < 0) {
        std::fill(routes_.begin(), routes_.end(), -1);
    } else {
        routes_[static_cast<std::size_t>(track)] = input;
    }
}

void AudioSetup::setFaults(const FaultSet& faults)
{
    std::lock_guard lock(dataMutex_);
    faults_ = faults;
}

FaultSet AudioSetup::faults()
{
    std::lock_guard lock(dataMutex_);
    return faults_;
}

// Each (channel, position) key holds one effect; a taken key throws instead of replacing it.
void AudioSetup::addPlugin(Side side, int channel, int position, std::unique_ptr<PluginInstance> plugin)
{
    auto& chain = side == Side::Output ? outputPlugins_ : inputPlugins_;
    auto key = std::make_pair(channel, position);
    if (chain.count(key)) {
        throw CommandError("position " + std::to_string(position) + " is occupied");
    }
    chain[key] = std::move(plugin);
}

// Returns nullptr for an empty slot; the chain keeps ownership of the effect.
PluginInstance* AudioSetup::plugin(Side side, int channel, int position)
{
    auto& chain = side == Side::Output ? outputPlugins_ : inputPlugins_;
    auto it = chain.find({channel, position});
    return it == chain.end() ? nullptr : it->second.get();
}

void AudioSetup::closePlugins()
{
    for (auto* chain : {&outputPlugins_, &inputPlugins_}) {
        for (auto& [pos, plugin] : *chain) {
            plugin->close();
        }
    }
}

// A check that does not block: true only when no block and no done job is running at this moment;
// the locks it took are released before it returns.
bool AudioSetup::parked()
{
    if (!blockLock_.try_lock()) {
        return false;
    }
    if (callbackThreads_ == 2 && !doneLock_.try_lock()) {
        blockLock_.unlock();
        return false;
    }
    releaseQuiet();
    return true;
}

// Only the first failure text is kept for wait and start; later ones are still logged.
void AudioSetup::fail(const std::string& text)
{
    {
        std::lock_guard lock(stateMutex_);
        if (failure_.empty()) {
            failure_ = text;
        }
        stopRequest_ = true;
        started_ = false;
        finished_ = true;
    }
    haltDevice();
    log("callback failure: " + text);
    stateCv_.notify_all();
    doneCv_.notify_all();
    endCv_.notify_all();
}

// Clears started_, which ends wait(). Without a device, the notify is deferred through endPending_
// to the loop that calls runBlock.
void AudioSetup::finishRun()
{
    {
        std::lock_guard lock(stateMutex_);
        running_ = false;
        started_ = false;
        finished_ = true;
    }
    haltDevice();
    log("natural end");
    // The engine thread tells the waiters once it has left the block: a "start" of file-to-file mode goes on
    // to take the block lock at once.
    if (device_) {
        endCv_.notify_all();
    } else {
        endPending_ = true;
    }
}

// Any exception becomes a recorded failure. The return value is false once a stop has been
// requested, including the one the failure just made.
template <typename Call>
bool AudioSetup::guarded(const char* key, const char* what, Call&& call)
{
    // Each thread names its own callback, so a late stop reports the one that blocks it.
    std::atomic<const char*>& current =
        std::this_thread::get_id() == doneThreadId_.load() ? currentDoneCallback_ : currentCallback_;
    // Named before the call so that lateError can report it while the call hangs.
    current = key;
    try {
        call();
    } catch (const std::exception& e) {
        fail(std::string(what) + " " + key + " raised: " + e.what());
    } catch (...) {
        fail(std::string(what) + " " + key + " raised: unknown exception");
    }
    // Cleared afterwards, so a late report with nothing running shows "(none)".
    current = nullptr;
    return !stopRequest_;
}

// A pending stop skips the call, while a null callback counts as success.
bool AudioSetup::callBuffers(const char* key, RNVBufferProc proc, const AlignedBuffers& buffers, int32_t frames)
{
    if (stopRequest_) {
        return false;
    }
    if (!proc) {
        return true;
    }
    RNVBuffers arg{static_cast<int32_t>(buffers.channels()), frames, buffers.data()};
    return guarded(key, "callback", [&] { proc(&arg); });
}

// Effects are always guarded under the key "processReplacing".
bool AudioSetup::callPlugin(PluginInstance& plugin, float* data, int32_t frames)
{
    return guarded("processReplacing", "plug-in", [&] { plugin.process(data, frames); });
}

// Same rules as callBuffers for a callback with no arguments.
bool AudioSetup::callNotify(RNVNotifyProc proc)
{
    if (stopRequest_) {
        return false;
    }
    if (!proc) {
        return true;
    }
    return guarded("extdatanotify", "callback", [&] { proc(); });
}

// The done callback runs only for recorded blocks; notify then runs once per completed entry (3
// entries, 3 calls) and stops at the first failure.
bool AudioSetup::runDoneStage(const AlignedBuffers& rec, int notifications, bool record)
{
    if (record && !callBuffers("extdoneproc", params_.done, rec, static_cast<int32_t>(rec.frames()))) {
        return false;
    }
    for (int i = 0; i < notifications; ++i) {
        if (!callNotify(params_.notify)) {
            return false;
        }
    }
    return true;
}

// Fault-injected xruns plus those the device reports.
int64_t AudioSetup::deviceXruns() const
{
    return deviceXruns_.load() + (device_ ? device_->serverXruns() : 0);
}

int64_t AudioSetup::lateBlocks() const
{
    return lateCount_.load() + (device_ ? device_->lateBlocks() : 0);
}

void AudioSetup::haltDevice()
{
    if (device_) {
        device_->end();
    }
}

// With a device, deviceLoop replaces the timed loop.
void AudioSetup::threadMain()
{
    ThreadOwnership owned(this);
    if (device_) {
        deviceLoop();
        return;
    }
    while (true) {
        {
            std::unique_lock lock(stateMutex_);
            // Sleeps until the set-up quits or a run is active, not stopped and not paused.
            stateCv_.wait(lock, [&] { return quit_ || (running_ && !stopRequest_ && !paused_); });
            if (quit_) {
                return;
            }
            // An interrupted wait goes back to the loop head to test the flags again.
            if (!paceBlock(lock)) {
                continue;
            }
            // Counted after pacing, so block 0 is due at t0_ and each later block one block length
            // after the one before.
            ++blocksSinceStart_;
        }
        // Taken after stateMutex_ is released; a stop or pause that came in between is tested
        // again under the lock.
        std::unique_lock blockLock(blockLock_);
        if (stopRequest_ || paused_) {
            continue;
        }
        runBlock();
        blockLock.unlock();
        // finishRun set the flag during runBlock; waiters are told only now that the block lock is
        // free.
        if (std::exchange(endPending_, false)) {
            endCv_.notify_all();
        }
    }
}

// One file-to-file run: the blocks back to back until every track is exhausted or a stop request.
void AudioSetup::fileToFileBlocks()
{
    // Registered on the leased thread for the length of this run only.
    ThreadOwnership owned(this);
    while (!stopRequest_) {
        std::unique_lock blockLock(blockLock_);
        if (stopRequest_) {
            return;
        }
        runBlock();
        blockLock.unlock();
        // A natural end ends this job; the thread goes back to the lease.
        if (std::exchange(endPending_, false)) {
            endCv_.notify_all();
            return;
        }
    }
}

// False when notifyTrack is out of range (for example -1), or when its queue is empty or loops.
bool AudioSetup::notifyTrackEnds()
{
    if (params_.notifyTrack < 0 || params_.notifyTrack >= params_.tracks) {
        return false;
    }
    std::lock_guard lock(dataMutex_);
    const TrackQueue& queue = queues_[static_cast<std::size_t>(params_.notifyTrack)];
    return !queue.empty() && !queue.hasLoop();
}

// Caller must hold stateMutex_. True while a caller blocks in wait, or when no answer is owed and
// no notifying job is still queued.
bool AudioSetup::callerHasAnsweredLocked() const
{
    return callerWaiting_ > 0 || (!awaitingAnswer_ && notifyingJobs_ == 0);
}

// Waits until the next block is due; false when a stop, pause or quit came first.
bool AudioSetup::paceBlock(std::unique_lock<platform::PriorityMutex>& lock)
{
    auto interrupted = [&] { return quit_ || stopRequest_ || paused_ || !running_; };
    // Free clock: no waiting at all.
    if (clockMode_ == ClockMode::Free) {
        return true;
    }
    if (clockMode_ == ClockMode::Lockstep) {
        // While the notification track plays entries that end (a run), no wall clock: each block waits until
        // the caller has sent a command since the last one began and the done thread has made the
        // notifications before it, so a caller that polls and refills on notification can never let the
        // queues run dry, however slow it is. Otherwise (loops, nothing queued) the fast clock paces.
        stateCv_.wait(lock, [&] { return interrupted() || callerHasAnsweredLocked(); });
        if (interrupted()) {
            return false;
        }
        // The block that starts now must be answered by callerAnswered before the next one runs.
        if (notifyTrackEnds()) {
            awaitingAnswer_ = true;
            return true;
        }
    }
    // Real-time always uses the sample rate. At 48000 Hz with speed 4 the rate is 192000, so
    // 512-frame blocks come 2.67 ms apart, and block 10 is due 26.7 ms after t0_.
    double rate = params_.sampleRate * (clockMode_ == ClockMode::Realtime ? 1.0 : speed_);
    auto offset =
        std::chrono::duration<double>(static_cast<double>(blocksSinceStart_) * params_.blockSize / rate);
    auto due = t0_ + std::chrono::duration_cast<Clock::duration>(offset);
    // Negative while the block is early.
    const auto ready = Clock::now() - due;
    // wait_until returns true only if the predicate ended the wait; a timeout means the block is
    // now due.
    if (ready < Clock::duration::zero() && stateCv_.wait_until(lock, due, interrupted)) {
        return false;
    }
    // A block more than two blocks late is an under-run, counted once however many blocks catch up behind it.
    if (lateBlocks_.blockStarts(ready, Clock::now() - due) && countLateBlocks_ && clockMode_ != ClockMode::Lockstep) {
        ++lateCount_;
        log("xrun");
    }
    return true;
}

void AudioSetup::doneThreadMain()
{
    ThreadOwnership owned(this);
    // Published so that guarded() writes this thread's callback into currentDoneCallback_.
    doneThreadId_.store(std::this_thread::get_id());
    auto ready = [&] { return !doneQueue_.empty() && !stopRequest_ && !paused_; };
    while (true) {
        {
            std::unique_lock lock(stateMutex_);
            doneCv_.wait(lock, [&] { return quit_ || ready(); });
            if (quit_) {
                return;
            }
        }
        // Pause and stop hold the done lock while they change the state: test it again under that lock.
        std::lock_guard quiet(doneLock_);
        // Holding doneLock_ during the whole job lets acquireQuiet wait for a job in progress.
        DoneJob job;
        {
            std::lock_guard lock(stateMutex_);
            // State may have changed while this thread waited for doneLock_.
            if (!ready()) {
                continue;
            }
            job = std::move(doneQueue_.front());
            doneQueue_.pop_front();
            // doneBusy_ keeps the queue from looking drained while a popped job is still running.
            doneBusy_ = true;
        }
        // Fresh aligned buffers per job, since the callbacks need a pointer array and rec_ is
        // reused by the engine thread.
        AlignedBuffers rec(job.rec.size(), rec_.frames());
        for (std::size_t c = 0; c < job.rec.size(); ++c) {
            std::copy(job.rec[c].begin(), job.rec[c].end(), rec[c]);
        }
        // The result is not needed: a failure has already gone through fail().
        runDoneStage(rec, job.notifications, job.record);
        {
            std::lock_guard lock(stateMutex_);
            doneBusy_ = false;
            // Matches the increment in inputStage, which lets lockstep pacing go on.
            notifyingJobs_ -= job.notifications > 0 ? 1 : 0;
        }
        doneCv_.notify_all();
        stateCv_.notify_all();
    }
}

// The JACK device paces the blocks: the output side of a block runs up to JackDriver::kRunAhead periods before
// the device plays it; its input side runs once the device hands back the capture of the period that played it.
void AudioSetup::deviceLoop()
{
    // One block in microseconds, truncated, plus one: 512 frames at 48000 Hz give 10666 + 1 =
    // 10667.
    const auto period =
        std::chrono::microseconds(static_cast<int64_t>(1e6 * params_.blockSize / params_.sampleRate) + 1);
    int64_t xrunsSeen = 0;
    // The device's deadlines pace this thread: where the server runs in real time, so does the thread, which
    // the pool gets back with normal scheduling.
    struct RealTime {
        JackDriver& device;
        bool granted;
        // Returns the thread to normal scheduling only if real-time priority was granted.
        ~RealTime()
        {
            if (granted) {
                device.dropRealTime();
            }
        }
    } realTime{*device_, device_->acquireRealTime()};
    while (true) {
        bool answered = true;  // lockstep: the caller has answered the last notification
        {
            std::unique_lock lock(stateMutex_);
            stateCv_.wait(lock, [&] { return quit_ || (running_ && !stopRequest_ && !paused_); });
            if (quit_) {
                return;
            }
            if (clockMode_ == ClockMode::Lockstep) {
                answered = callerHasAnsweredLocked();
                // Once set, awaitingAnswer_ stays set until callerAnswered clears it.
                awaitingAnswer_ = awaitingAnswer_ || (answered && notifyTrackEnds());
            }
        }
        bool worked = false;
        std::string failure;
        {
            std::unique_lock blockLock(blockLock_);
            if (stopRequest_ || paused_) {
                continue;
            }
            // Output comes first: a block is rendered only if the caller has answered, the device
            // has room and fewer than 2 * kRunAhead blocks are waiting for capture.
            if (answered && device_->outputFree() && !inFlight_.full()) {
                BlockContext block;
                const bool rendered = outputStage(block);
                // The clock moves on even when the output stage failed, but only a rendered block
                // is pushed and kept for its capture.
                advance(block);
                if (rendered) {
                    device_->pushOutput(out_.data(), BlockTag{run_, block.index});
                    inFlight_.push_back(block);
                }
                worked = true;
            } else if (device_->inputReady()) {
                const BlockTag tag = device_->popInput(in_.data());
                // Captures of an earlier run are dropped.
                if (tag.run == run_ && !inFlight_.empty() && inFlight_.front().index == tag.block) {
                    const BlockContext block = inFlight_.front();
                    inFlight_.pop_front();
                    // The clock already moved when this block's output was rendered.
                    inputStage(block, false);
                }
                worked = true;
            } else if (device_->serverGone()) {
                failure = "JACK server shut down";
            } else if (const int32_t changed = device_->changedPeriod(); changed != 0) {
                failure = "JACK period changed to " + std::to_string(changed) + " frames";
            }
        }
        // fail() takes stateMutex_ and halts the device, so it runs after the block lock is
        // released.
        if (!failure.empty()) {
            fail(failure);
            continue;
        }
        const int64_t xruns = device_->xruns();
        // One log entry per rise, however many xruns it contains.
        if (xruns > xrunsSeen) {
            log("xrun");
        }
        xrunsSeen = xruns;
        // Sleeps, for at most one period, only when a pass did nothing.
        if (!worked) {
            device_->waitForDevice(period);
        }
    }
}

void AudioSetup::advance(const BlockContext& block)
{
    // The next block starts where this one ends.
    clock_ = block.start + params_.blockSize;
    block_ = block.index + 1;
}

// Returns the entries completed on the notification track. A track that had data and becomes empty
// in this block is listed in dryTracks: track 2 adds " track=2" and raises dry_ by one.
int AudioSetup::completeQueues(int64_t blockEnd, std::string& dryTracks)
{
    int notifications = 0;
    std::lock_guard lock(dataMutex_);
    for (std::size_t t = 0; t < queues_.size(); ++t) {
        bool wasEmpty = queues_[t].empty();
        int n = queues_[t].completeUpTo(blockEnd);
        if (static_cast<int>(t) == params_.notifyTrack) {
            notifications = n;
        }
        if (!wasEmpty && queues_[t].empty() && hadData_[t]) {
            dryTracks += " track=" + std::to_string(t);
            ++dry_;
        }
    }
    return notifications;
}

bool AudioSetup::queuesEmpty()
{
    std::lock_guard lock(dataMutex_);
    return std::all_of(queues_.begin(), queues_.end(), [](const TrackQueue& q) { return q.empty(); });
}

// Simulated and file-to-file blocks; device blocks are split across deviceLoop.
bool AudioSetup::runBlock()
{
    BlockContext block;
    if (!outputStage(block)) {
        advance(block);
        return false;
    }
    // File-to-file mode has no world and no input side; the run ends once every queue is empty.
    if (params_.file2file) {
        std::string dryTracks;
        completeQueues(block.start + params_.blockSize, dryTracks);
        advance(block);
        if (queuesEmpty()) {
            finishRun();
        }
        return true;
    }
    // 8-9: the device and the world.
    const FaultSet& faults = latchedFaults_;
    TriggerFaults trigger{faults.trigJitter, faults.trigMissFirst, faults.trigMissHalf, faults.trigOff};
    // The world reads this block's output and writes the captured input into in_.
    world_->process(block.start, params_.blockSize, out_.data(), in_.data(), trigger);
    return inputStage(block, true);
}

bool AudioSetup::outputStage(BlockContext& block)
{
    const int32_t frames = params_.blockSize;
    const auto tracks = static_cast<std::size_t>(params_.tracks);
    // The index of the block about to run, read before anything else moves it.
    block.index = block_.load();

    // 1-2: latch the controls and pull the due samples.
    out_.clear();
    {
        // All controls are copied under one lock so the whole block uses one consistent set,
        // whatever commands arrive during it.
        std::lock_guard lock(dataMutex_);
        block.start = clock_.load();
        latchedMaster_ = masterVolume_;
        latchedVolumes_ = volumes_;
        latchedMutes_ = mutes_;
        latchedRoutes_ = routes_;
        latchedFaults_ = faults_;
        for (std::size_t t = 0; t < tracks; ++t) {
            queues_[t].render(block.start, frames, out_[t]);
        }
        // Marks how far the queues have been read, so clear and load act after the rendered
        // samples.
        pulled_ = block.start + frames;
    }
    const FaultSet& faults = latchedFaults_;
    block.zeroIn = faults.zeroIn;
    block.clipIn = faults.clipIn;
    // A block whose record is dropped skips the recpost and done callbacks.
    block.record = !faults.dropsRecord(block.index);
    if (std::find(faults.xrunBlocks.begin(), faults.xrunBlocks.end(), block.index) != faults.xrunBlocks.end()) {
        ++deviceXruns_;
        log("xrun");
    }

    // 3-7: output side.
    if (!callBuffers("extprevstproc", params_.pre, out_, frames)) {
        return false;
    }
    // The ramp's samples first, then the rest of the block at the track's plain gain.
    const int32_t ramped = static_cast<int32_t>(std::clamp<int64_t>(params_.rampLength - rampPos_, 0, frames));
    // Each track's gain is master × track volume, or 0 when muted.
    for (std::size_t t = 0; t < tracks; ++t) {
        const double gain = latchedMaster_ * latchedVolumes_[t] * (latchedMutes_[t] ? 0.0 : 1.0);
        float* samples = out_[t];
        for (int32_t i = 0; i < ramped; ++i) {
            // With rampLength 1000, rampPos_ 512 and 512 frames, ramped is 488, and sample i is
            // scaled by (512 + i) / 1000.
            const double ramp = static_cast<double>(rampPos_ + i) / static_cast<double>(params_.rampLength);
            samples[i] = static_cast<float>(samples[i] * (gain * ramp));
        }
        const double plain = gain * 1.0;
        // A unit gain leaves the rest of the block as it is; the ramped samples were already
        // scaled above.
        if (plain == 1.0) {
            continue;  // x * 1 is x
        }
        for (int32_t i = ramped; i < frames; ++i) {
            samples[i] = static_cast<float>(samples[i] * plain);
        }
    }
    // Grows with each block; once it reaches rampLength, ramped stays 0.
    rampPos_ += frames;
    // Each effect processes the output buffer of the channel in its key.
    for (auto& [key, plugin] : outputPlugins_) {
        if (stopRequest_ || !callPlugin(*plugin, out_[static_cast<std::size_t>(key.first)], frames)) {
            return false;
        }
    }
    if (faults.clipOut >= 0 && static_cast<std::size_t>(faults.clipOut) < tracks) {
        // Fault injection: the first sample of one track is set out of range.
        out_[static_cast<std::size_t>(faults.clipOut)][0] = 1.5f;
    }
    if (!callBuffers("extpostvstproc", params_.post, out_, frames)) {
        return false;
    }
    // Routed tracks are replaced by the previous block's raw input, after the post callback has
    // run.
    for (std::size_t t = 0; t < tracks; ++t) {
        int route = latchedRoutes_[t];
        if (route >= 0 && static_cast<std::size_t>(route) < prevRaw_.channels()) {
            std::copy(prevRaw_[static_cast<std::size_t>(route)], prevRaw_[static_cast<std::size_t>(route)] + frames,
                      out_[t]);
        }
    }
    return true;
}

// advanceClock is false when deviceLoop already advanced the clock at output time.
bool AudioSetup::inputStage(const BlockContext& block, bool advanceClock)
{
    const int32_t frames = params_.blockSize;
    // Every exit passes through here, so the clock moves whether or not the block succeeds.
    auto leave = [&](bool ok) {
        if (advanceClock) {
            advance(block);
        }
        return ok;
    };
    const std::size_t inputs = in_.channels();
    for (std::size_t m = 0; m < inputs; ++m) {
        // Input faults are applied before the raw copy, so routes and raw recording carry them
        // too.
        if (static_cast<int>(m) == block.zeroIn) {
            std::fill(in_[m], in_[m] + frames, 0.0f);
        }
        if (static_cast<int>(m) == block.clipIn) {
            in_[m][0] = 1.0f;
        }
        std::copy(in_[m], in_[m] + frames, prevRaw_[m]);
    }

    // 10-14: input side.
    if (inputs > 0) {
        // With no inputs, the input callbacks and effects are skipped.
        if (!callBuffers("extrecprevstproc", params_.recPre, in_, frames)) {
            return leave(false);
        }
        for (auto& [key, plugin] : inputPlugins_) {
            if (stopRequest_ || !callPlugin(*plugin, in_[static_cast<std::size_t>(key.first)], frames)) {
                return leave(false);
            }
        }
        if (block.record && !callBuffers("extrecpostvstproc", params_.recPost, in_, frames)) {
            return leave(false);
        }
        // Until the next block's routes read it, prevRaw_ holds this block's raw input.
        const AlignedBuffers& source = params_.recProcessed ? in_ : prevRaw_;
        // For d = 4, rec_[m] takes samples 0, 4, 8, … of the source: one of every d, with no
        // filtering.
        const auto d = static_cast<std::size_t>(params_.downsample);
        for (std::size_t m = 0; m < inputs; ++m) {
            if (d == 1) {
                std::copy(source[m], source[m] + rec_.frames(), rec_[m]);
                continue;
            }
            for (std::size_t j = 0; j < rec_.frames(); ++j) {
                rec_[m][j] = source[m][j * d];
            }
        }
    }

    // 15: completed entries, then the done and notify calls.
    std::string dryTracks;
    // The block end is passed so entries finished within this block are counted.
    const int notifications = completeQueues(block.start + frames, dryTracks);
    if (!dryTracks.empty()) {
        log("dry" + dryTracks);
    }
    // Only recorded blocks with inputs go to the done callback.
    bool recordStage = block.record && inputs > 0;
    if (callbackThreads_ == 2) {
        DoneJob job;
        job.notifications = notifications;
        job.record = recordStage;
        for (std::size_t m = 0; m < inputs; ++m) {
            // The job takes its own copy because rec_ is overwritten by the next block.
            job.rec.emplace_back(rec_[m], rec_[m] + rec_.frames());
        }
        {
            std::lock_guard lock(stateMutex_);
            // Counted before the job is queued, so lockstep pacing sees a notifying job at once.
            notifyingJobs_ += job.notifications > 0 ? 1 : 0;
            doneQueue_.push_back(std::move(job));
        }
        doneCv_.notify_all();
    } else if (!runDoneStage(rec_, notifications, recordStage)) {
        return leave(false);
    }

    // 16: natural end.
    leave(true);
    // Endless runs never end here. With an end sample of 5800, a block starting at 5632 with 512
    // frames ends at 6144 and is the last; without an end sample the run ends when every queue is
    // empty.
    bool ended = endless_ ? false
                 : endSample_ >= 0 ? block.start + frames >= endSample_
                                   : queuesEmpty();
    if (ended) {
        if (callbackThreads_ == 2) {
            std::unique_lock lock(stateMutex_);
            // The end is reported only after the done thread has finished every queued job; a stop
            // or quit during this wait cancels it.
            doneCv_.wait(lock, [&] { return quit_ || stopRequest_ || (doneQueue_.empty() && !doneBusy_); });
            if (stopRequest_ || quit_) {
                return false;
            }
        }
        finishRun();
    }
    return true;
}

}  // namespace vorlix::soundengine
