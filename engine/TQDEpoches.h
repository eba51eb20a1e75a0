// The epoch store: cuts recorded blocks into epochs at trigger pulses, writes and queues them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/text/Types.h"
#include "engine/EpochWriter.h"
#include "engine/PcmFile.h"
#include "engine/QDRNVHWChannels.h"
#include "engine/TQDEpoche.h"
#include "platform/core/PriorityMutex.h"
#include "platform/abi/engine_abi.h"

namespace vorlix::engine {

class IMessagePump;
class IRecordingHost;

/// Name of the epoch file in the result folder.
inline constexpr const char* EpochFileName = "epoches.pcm";
/// Name of the probe-microphone file in the result folder.
inline constexpr const char* ProbeMicFileName = "probemics.pcm";

/// What the engine set-up hands to the recording at each start (copied; read by engine threads).
struct RecordingSetup {
    QDRNVHWChannels Used;            ///< channels of the engine set-up; input columns = recorded buffers
    std::vector<int> ProbeMicOrder;  ///< output index of each probe microphone, in input order
    bool SaveProbeMics = false;      ///< in-situ mode with SaveProbeMic: write "probemics.pcm"
    int TriggerSamples = 0;          ///< device samples of one trigger pulse
    int TriggerDelay = 0;            ///< trigger latency plus plug-in latency in device samples
};

/// The epoch store. SoundProc, CountTriggersIn and CountTriggersOut run on engine threads under
/// RecordingLock. A completed epoch is handed to the store's writing thread, which writes it to the epoch
/// file and then counts and queues it (under FileLock, then ListLock); so the engine thread neither writes
/// nor allocates when an epoch completes. Lock order: RecordingLock, then ListLock; FileLock, then ListLock.
/// The GUI thread drains the queue. An engine thread never stops the engine: a failure of the cutting or
/// writing work sets a flag and a text that the GUI thread reads (HasRecordingFailed, GetRecordingErrorText).
class TQDEpoches {
public:
    /// Makes an empty store reading the measurement through host; pump dispatches the GUI's messages
    /// after the files are closed. Both must outlive the store.
    TQDEpoches(IRecordingHost& host, IMessagePump& pump);
    /// Closes the files and frees the queued epochs.
    ~TQDEpoches();
    TQDEpoches(const TQDEpoches&) = delete;
    TQDEpoches& operator=(const TQDEpoches&) = delete;

    /// Clears the store, then makes channels recording buffers of samples zeros; thresholds resized.
    void SetSize(int channels, int samples);
    /// Number of recording buffers (electrode channels).
    int GetChannelCount() const;
    /// Epoch length in recorded samples (length of the first recording buffer, 0 without buffers).
    int GetSampleCount() const;
    /// Spike threshold of the channel; throws VxError "spike channel index exceeded".
    double GetThreshold(int channel) const;
    /// Sets the spike threshold of the channel; throws VxError "spike channel index exceeded".
    void SetThreshold(int channel, double value);

    /// Sets the result folder (with a trailing '/') that holds the epoch files; not while recording.
    void SetResultPath(const std::string& folder);
    /// Creates "epoches.pcm" (and "probemics.pcm" when asked) in the result folder; throws VxError.
    void CreateFiles(bool withProbeMics);
    /// Opens the existing files of the result folder for appending behind their first keptEpochs epochs:
    /// the epoch file is cut back to at most that many whole epochs at once (an incomplete epoch at its end
    /// or epochs that no result marks done), the probe-microphone file to as many at the next
    /// PrepareRecording, which knows its epoch size. Returns the bytes cut off the epoch file; throws VxError.
    std::uintmax_t OpenFiles(bool withProbeMics, int keptEpochs);
    /// Writes the epochs still on their way, closes both files, then dispatches the GUI's pending messages
    /// (on the GUI thread).
    void CloseFiles();
    /// Waits until every epoch cut so far is written and queued (or dropped after a failure); not on an
    /// engine thread.
    void Flush();
    /// The thread that writes, counts and queues the cut epochs (tests hold or slow it there).
    EpochWriter& GetWriter();

    /// Sets the trigger-input column of the used channels, given by the set-up after "init".
    void SetTriggerChannel(int column);
    /// Frees every queued epoch and drops those on their way; EpochCounter 0; waiting for a trigger.
    void Clear();
    /// Zeroes the buffers and restarts the trigger checks; triggers of the next quietSamples samples are ignored.
    void ResetRecording(std::int64_t quietSamples);
    /// Writes the epochs still on their way, then resets the trigger state for a start; throws VxError for a
    /// divider that is not an integer >= 1.
    void PrepareRecording(const RecordingSetup& setup);

    /// Makes an epoch of the buffers (written to the open epoch file) and queues it; null for no buffers.
    TQDEpoche* AddEpoche(const std::vector<common::vaf>& buffers, const std::vector<double>& thresholds,
                         int stimIndex, int repetitionIndex);
    /// Removes the first queued epoch (null when none; isEmpty then untouched), isEmpty = queue now empty.
    std::unique_ptr<TQDEpoche> PopEpoche(bool& isEmpty);
    /// The queued epoch at index (negative: the last); null when out of range. The store keeps it.
    TQDEpoche* GetEpoche(int index);
    /// Number of queued epochs.
    int GetEpocheCount() const;

    /// Engine thread: cuts one recorded block (one buffer per used input column), or in the trigger test
    /// counts its trigger pulses; never throws: a failure sets the flag and the text instead.
    void SoundProc(const RNVBuffers& buffers, bool triggerTest) noexcept;
    /// Engine thread: counts trigger pulses on the recorded trigger input (trigger test); throws VxError.
    void CountTriggersIn(const RNVBuffers& buffers);
    /// Engine thread: counts trigger pulses sent on the trigger output's track (trigger test).
    void CountTriggersOut(const RNVBuffers& buffers);

    /// "expected/measured distance: <expected>/<measured>" of the last trigger error.
    std::string GetTriggerErrorText() const;
    /// True after the cutting work failed (until the next PrepareRecording).
    bool HasRecordingFailed() const;
    /// The message of that failure.
    std::string GetRecordingErrorText() const;
    /// Samples of the current epoch collected so far; -1 while waiting for a trigger.
    int GetWritePosition() const;
    /// Distance of the last two trigger onsets in recorded samples.
    std::int64_t GetMeasuredDistance() const;

    double EpocheLength = 0;             ///< seconds
    double PreStimulus = 0;              ///< seconds
    int TriggerDistance = 0;             ///< expected distance of two trigger onsets in recorded samples
    std::atomic<int> EpochCounter{0};    ///< epochs written and queued (and the next EpocheIndex)
    std::atomic<int> TriggersIn{0};      ///< trigger pulses found on the input
    std::atomic<int> TriggersOut{0};     ///< trigger test: pulses sent
    std::atomic<bool> TriggerError{false};     ///< a trigger distance was off by more than 5 samples
    std::atomic<int> FirstTriggerError{-1};    ///< -1 open, 0 in order, 1 pulse too short, 2 no pulse

private:
    void CutBlock(const RNVBuffers& buffers);
    void CountTriggersInLocked(const RNVBuffers& buffers);
    static int PulseOnset(const float* trigger, int from, int peak);
    void CheckFirstPulse(const float* trigger, int n);
    void OnTrigger(const float* trigger, int n, int p);
    void CopyBlock(const RNVBuffers& buffers, int p, int k);
    void FinishEpoch();
    TQDEpoche* AddEpocheLocked(const std::vector<common::vaf>& buffers, const std::vector<double>& thresholds,
                               int stimIndex, int repetitionIndex, std::uint64_t generation);
    void StoreEpoch(CutEpoch& epoch) noexcept;
    void WriteProbeMics(const std::vector<common::vaf>& buffers);
    void ZeroBuffers();
    void CountPulses(const RNVBuffers& buffers, int column, int& carry, std::atomic<int>& counter);
    void Fail(const std::string& message);
    void SwapFiles(std::unique_ptr<PcmFile> epochFile, std::unique_ptr<PcmFile> probeMicFile);
    static std::uintmax_t CutToEpochs(const std::string& fileName, std::uintmax_t epochBytes, int keptEpochs);

    IRecordingHost& host_;
    IMessagePump& pump_;
    // The engine thread takes these for each block: they lend their holder its priority.
    mutable platform::PriorityMutex ListLock;
    mutable platform::PriorityMutex RecordingLock;
    mutable platform::PriorityMutex FileLock;
    mutable platform::PriorityMutex ErrorLock;
    std::atomic<std::uint64_t> Generation{0};  // changed by Clear: epochs cut before it are not stored
    std::atomic<int> TriggerChannel{-1};
    std::atomic<int> UsedTriggerIn{-1};

    // Guarded by RecordingLock.
    int WritePosition = -1;
    int InCarry = 0;
    int OutCarry = 0;
    int FirstTriggerCheckOffset = 0;
    int PulseSamples = 0;
    int StartStimulusCounter = 0;
    int CutCounter = 0;  // epochs cut, stored or on their way (the next epoch's index)
    std::int64_t TotalSamples = 0;
    std::int64_t QuietUntil = 0;  // no trigger is searched before this recorded sample (see ResetRecording)
    std::int64_t LastTriggerPosition = 0;
    std::int64_t MeasuredDistance = 0;
    std::string TriggerErrorText;
    std::vector<common::vaf> RecBuffers;
    std::vector<common::vaf> ProbeMicBuffers;
    RecordingSetup Setup;
    double StimulusSampleRate = 0;
    std::atomic<bool> RecordingFailed{false};

    // Guarded by ErrorLock.
    std::string RecordingErrorText;

    // Guarded by FileLock.
    std::string ResultPath;
    std::unique_ptr<PcmFile> EpochFile;
    std::unique_ptr<PcmFile> ProbeMicFile;
    std::vector<int> ProbeMicBlockOrder;  // buffer written as block j of "probemics.pcm"
    int ProbeMicEpochsKept = -1;          // epochs the opened probe-microphone file keeps; -1 no cut due
    std::vector<float> Scratch;

    // Guarded by ListLock.
    std::deque<std::unique_ptr<TQDEpoche>> Epochs;
    std::vector<double> Thresholds;

    // Last, so that it stores what is on its way and ends before anything it uses goes away.
    EpochWriter Writer;
};

}  // namespace vorlix::engine
