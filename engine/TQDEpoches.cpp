// The epoch store: trigger search, epoch cutting, trigger counting, epoch files and the epoch queue.
#include "engine/TQDEpoches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/IMessagePump.h"
#include "engine/IRecordingHost.h"
#include "engine/SoundSettingsCheck.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// A trigger sample counts as high from this level on.
constexpr float TriggerLevel = 0.2f;
// Largest deviation of a trigger distance from the expected one that is still in order.
constexpr std::int64_t TriggerTolerance = 5;

// Once-per-process reports of the engine-thread work.
std::atomic<bool> reportedTriggerChannel{false};
std::atomic<bool> reportedTriggerIsElectrode{false};
std::atomic<bool> reportedCountInChannel{false};
std::atomic<bool> reportedCountOutChannel{false};
std::atomic<bool> reportedDroppedEpoch{false};

// Spare recording buffer sets kept ready, so that a cut takes zeroed buffers while the writing thread is busy.
constexpr std::size_t SpareBufferSets = 2;

}  // namespace

// StoreEpoch runs for every epoch the Writer takes from its queue.
TQDEpoches::TQDEpoches(IRecordingHost& host, IMessagePump& pump)
    : host_(host), pump_(pump), Writer([this](CutEpoch& epoch) { StoreEpoch(epoch); }) {}

TQDEpoches::~TQDEpoches() = default;

// Clear runs first, so epochs queued under the old size are dropped by their generation; negative
// sizes give empty buffers.
void TQDEpoches::SetSize(int channels, int samples) {
    Clear();
    {
        std::lock_guard lock(RecordingLock);
        RecBuffers.assign(static_cast<std::size_t>(std::max(channels, 0)),
                          common::vaf(static_cast<std::size_t>(std::max(samples, 0)), 0.0f));
    }
    std::lock_guard lock(ListLock);
    Thresholds.resize(static_cast<std::size_t>(std::max(channels, 0)), 0.0);  // kept values stay, new ones 0
}

int TQDEpoches::GetChannelCount() const {
    std::lock_guard lock(RecordingLock);
    return static_cast<int>(RecBuffers.size());
}

int TQDEpoches::GetSampleCount() const {
    std::lock_guard lock(RecordingLock);
    return RecBuffers.empty() ? 0 : static_cast<int>(RecBuffers[0].size());
}

double TQDEpoches::GetThreshold(int channel) const {
    std::lock_guard lock(ListLock);
    if (channel < 0 || static_cast<std::size_t>(channel) >= Thresholds.size()) {
        throw VxError("spike channel index exceeded");
    }
    return Thresholds[static_cast<std::size_t>(channel)];
}

void TQDEpoches::SetThreshold(int channel, double value) {
    std::lock_guard lock(ListLock);
    if (channel < 0 || static_cast<std::size_t>(channel) >= Thresholds.size()) {
        throw VxError("spike channel index exceeded");
    }
    Thresholds[static_cast<std::size_t>(channel)] = value;
}

void TQDEpoches::SetResultPath(const std::string& folder) {
    std::lock_guard lock(FileLock);
    ResultPath = folder;
}

// Flush comes before the swap so queued epochs land in the files they were cut for. The
// swapped-out files end up in the parameters and are destroyed when the function returns, outside
// FileLock.
void TQDEpoches::SwapFiles(std::unique_ptr<PcmFile> epochFile, std::unique_ptr<PcmFile> probeMicFile) {
    // Epochs on their way belong to the files open now.
    Writer.Flush();
    {
        std::lock_guard lock(FileLock);
        std::swap(EpochFile, epochFile);
        std::swap(ProbeMicFile, probeMicFile);
    }
    // The files swapped out close here, outside the lock.
}

// The open files are flushed and released before the new ones are created; ResultPath is read once
// under FileLock. ProbeMicEpochsKept -1 tells PrepareRecording there is nothing to trim.
void TQDEpoches::CreateFiles(bool withProbeMics) {
    SwapFiles(nullptr, nullptr);
    std::string folder;
    {
        std::lock_guard lock(FileLock);
        folder = ResultPath;
    }
    auto epochFile = std::make_unique<PcmFile>();
    epochFile->Create(folder + EpochFileName);
    std::unique_ptr<PcmFile> probeMicFile;
    if (withProbeMics) {
        probeMicFile = std::make_unique<PcmFile>();
        probeMicFile->Create(folder + ProbeMicFileName);
    }
    SwapFiles(std::move(epochFile), std::move(probeMicFile));
    std::lock_guard lock(FileLock);
    ProbeMicEpochsKept = -1;
}

// Keeps the smaller of the file's whole epochs and keptEpochs epochs and returns the bytes cut:
// with 8000-byte epochs, a 20500-byte file and keptEpochs 5 keeps 16000 and returns 4500;
// keptEpochs 1 keeps 8000 and returns 12500. A missing file or epochBytes 0 returns 0 and touches
// nothing.
std::uintmax_t TQDEpoches::CutToEpochs(const std::string& fileName, std::uintmax_t epochBytes, int keptEpochs) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(fileName, error);
    if (epochBytes == 0 || error) {
        return 0;
    }
    const std::uintmax_t kept =
        std::min(bytes - bytes % epochBytes, static_cast<std::uintmax_t>(std::max(keptEpochs, 0)) * epochBytes);
    if (kept == bytes) {
        return 0;
    }
    std::filesystem::resize_file(fileName, kept, error);
    if (error) {
        throw VxError("Cannot cut '" + fileName + "' back to its whole epochs: " + error.message());
    }
    return bytes - kept;
}

// The epoch size comes from the buffers set by SetSize, which must have run first; with no
// channels epochBytes is 0 and nothing is cut.
std::uintmax_t TQDEpoches::OpenFiles(bool withProbeMics, int keptEpochs) {
    SwapFiles(nullptr, nullptr);
    std::string folder;
    {
        std::lock_guard lock(FileLock);
        folder = ResultPath;
    }
    auto epochFile = std::make_unique<PcmFile>();
    epochFile->OpenAppend(folder + EpochFileName);
    std::unique_ptr<PcmFile> probeMicFile;
    if (withProbeMics) {
        probeMicFile = std::make_unique<PcmFile>();
        probeMicFile->OpenAppend(folder + ProbeMicFileName);
    }
    // Appended epochs must start at whole-epoch offsets behind the kept ones, where every reader looks for
    // them; a refused opening leaves the file as it was.
    const auto epochBytes = static_cast<std::uintmax_t>(GetChannelCount()) *
                            static_cast<std::uintmax_t>(GetSampleCount()) * sizeof(float);
    const std::uintmax_t cut = CutToEpochs(folder + EpochFileName, epochBytes, keptEpochs);
    SwapFiles(std::move(epochFile), std::move(probeMicFile));
    std::lock_guard lock(FileLock);
    // The probe-microphone file is only marked here; PrepareRecording trims it by this count once
    // it knows how many probe microphones there are, and -1 means no trim.
    ProbeMicEpochsKept = withProbeMics ? std::max(keptEpochs, 0) : -1;
    return cut;
}

void TQDEpoches::Flush() {
    Writer.Flush();
}

EpochWriter& TQDEpoches::GetWriter() { return Writer; }

// Messages are processed only when the pump's owner thread calls this.
void TQDEpoches::CloseFiles() {
    SwapFiles(nullptr, nullptr);
    if (pump_.IsOwnerThread()) {
        pump_.ProcessMessages();
    }
}

void TQDEpoches::SetTriggerChannel(int column) {
    TriggerChannel.store(column);
}

// Bumping Generation makes StoreEpoch and AddEpocheLocked drop epochs cut or in flight before this
// call. RecordingLock is taken before ListLock, the same order FinishEpoch uses while SoundProc
// holds RecordingLock.
void TQDEpoches::Clear() {
    std::lock_guard recording(RecordingLock);
    std::lock_guard list(ListLock);
    Generation.fetch_add(1);
    Epochs.clear();
    EpochCounter.store(0);
    CutCounter = 0;
    WritePosition = -1;
}

// Callers hold RecordingLock.
void TQDEpoches::ZeroBuffers() {
    ZeroSamples(RecBuffers);
    ZeroSamples(ProbeMicBuffers);
}

// StimulusCounter is read before RecordingLock is taken. With TotalSamples 48000 and quietSamples
// 4800, no trigger is searched before sample 52800; a negative quiet time counts as 0.
void TQDEpoches::ResetRecording(std::int64_t quietSamples) {
    const int counter = host_.StimulusCounter();
    std::lock_guard lock(RecordingLock);
    ZeroBuffers();
    // Waiting for a trigger: the next epoch starts at a trigger, not in the middle of a block.
    WritePosition = -1;
    TriggersIn.store(0);
    TriggersOut.store(0);
    // The output before the reset is still on its way through the device and the input filters: its
    // last trigger would start an epoch of the old output and spoil the first trigger distance.
    QuietUntil = TotalSamples + std::max<std::int64_t>(quietSamples, 0);
    // The presentations played before count as triggered: only one played after the reset without a
    // trigger means that the first trigger is missing. The next trigger is checked as a first one.
    StartStimulusCounter = counter;
    FirstTriggerError.store(-1);
}

// Everything that can throw is checked before any state changes; then the writer is flushed, the
// probe-microphone file trimmed under FileLock, and the recording state reset under RecordingLock.
void TQDEpoches::PrepareRecording(const RecordingSetup& setup) {
    const double divider = host_.SampleRateDivider();
    if (!IsValidSampleRateDivider(divider)) {
        throw VxError("'SampleRateDevider' missing or invalid in 'Settings'");
    }
    const std::vector<int> probeMics = setup.Used.GetProbeMicIndices();
    std::vector<int> blockOrder;
    if (setup.SaveProbeMics) {
        // ProbeMicOrder gives the output of each microphone; block j of the file holds output j's microphone.
        blockOrder.assign(probeMics.size(), -1);
        if (setup.ProbeMicOrder.size() != probeMics.size()) {
            throw VxError("probe microphone order does not match the probe microphone inputs");
        }
        // Example: ProbeMicOrder {2,0,1} says microphone 0 feeds output 2, so blockOrder becomes
        // {1,2,0}; an output out of range or given twice throws.
        for (std::size_t i = 0; i < setup.ProbeMicOrder.size(); ++i) {
            const int output = setup.ProbeMicOrder[i];
            if (output < 0 || static_cast<std::size_t>(output) >= blockOrder.size() ||
                blockOrder[static_cast<std::size_t>(output)] >= 0) {
                throw VxError("probe microphone order does not match the probe microphone inputs");
            }
            blockOrder[static_cast<std::size_t>(output)] = static_cast<int>(i);
        }
    }
    // The divider was checked as a whole number from 1, so the truncation is exact and the
    // divisions below never divide by zero.
    const int wholeDivider = static_cast<int>(divider);
    const double sampleRate = host_.StimulusSampleRate();
    const int startCounter = host_.StimulusCounter();
    const auto probeMicEpochBytes = static_cast<std::uintmax_t>(probeMics.size()) *
                                    static_cast<std::uintmax_t>(GetSampleCount()) * sizeof(float);
    Writer.Flush();
    {
        std::lock_guard files(FileLock);
        // The probe-microphone file of a continued run follows the epoch file's kept epochs, each of
        // one block per probe microphone.
        if (ProbeMicFile && ProbeMicEpochsKept >= 0 && setup.SaveProbeMics) {
            // Trimmed once: ProbeMicEpochsKept goes back to -1 right after, whether or not this
            // recording saves probe microphones. The epoch size counts all probe-microphone inputs
            // of the setup.
            CutToEpochs(ResultPath + ProbeMicFileName, probeMicEpochBytes, ProbeMicEpochsKept);
        }
        ProbeMicEpochsKept = -1;
        ProbeMicBlockOrder = std::move(blockOrder);
    }

    std::lock_guard lock(RecordingLock);
    WritePosition = -1;
    InCarry = 0;
    OutCarry = 0;
    TriggersIn.store(0);
    TriggersOut.store(0);
    TotalSamples = 0;
    QuietUntil = 0;
    LastTriggerPosition = 0;
    MeasuredDistance = 0;
    TriggerError.store(false);
    FirstTriggerError.store(-1);
    // With TriggerSamples 480 and divider 2, pulses are 240 samples long and the first pulse is
    // checked 960 samples after its onset.
    FirstTriggerCheckOffset = 4 * setup.TriggerSamples / wholeDivider;
    PulseSamples = setup.TriggerSamples / wholeDivider;
    StartStimulusCounter = startCounter;
    StimulusSampleRate = sampleRate;
    Setup = setup;
    UsedTriggerIn.store(setup.Used.GetTriggerChannel(RowInputs));
    // Cut epochs are numbered on from the epochs already stored, and that number is what
    // GetStimulusIndex and GetRepetitionIndex receive.
    CutCounter = EpochCounter.load();
    const std::size_t length = RecBuffers.empty() ? 0 : RecBuffers[0].size();
    // Same length as the electrode buffers; empty when probe microphones are not saved, which
    // makes CopyBlock skip their columns.
    ProbeMicBuffers.assign(setup.SaveProbeMics ? probeMics.size() : 0, common::vaf(length, 0.0f));
    Writer.Reserve(SpareBufferSets, RecBuffers, ProbeMicBuffers);
    {
        std::lock_guard error(ErrorLock);
        RecordingErrorText.clear();
    }
    // Release pairs with the acquire loads in HasRecordingFailed and StoreEpoch; the flag is
    // cleared last, after the state it guards was reset.
    RecordingFailed.store(false, std::memory_order_release);
}

TQDEpoche* TQDEpoches::AddEpoche(const std::vector<common::vaf>& buffers, const std::vector<double>& thresholds,
                                 int stimIndex, int repetitionIndex) {
    std::lock_guard lock(FileLock);
    return AddEpocheLocked(buffers, thresholds, stimIndex, repetitionIndex, Generation.load());
}

// Callers hold FileLock; ListLock is taken only after the file write. Scratch holds the channels
// one after another, the layout ReadBack expects, and the epoch keeps its own copy in Data.
// Buffers of different lengths throw before anything is written. The index is the count of epochs
// so far, the block number ReadBack later uses.
TQDEpoche* TQDEpoches::AddEpocheLocked(const std::vector<common::vaf>& buffers, const std::vector<double>& thresholds,
                                       int stimIndex, int repetitionIndex, std::uint64_t generation) {
    if (buffers.empty()) {
        return nullptr;
    }
    const std::size_t n = buffers[0].size();
    const std::size_t c = buffers.size();
    auto epoch = std::make_unique<TQDEpoche>(static_cast<int>(c), static_cast<int>(n), stimIndex, repetitionIndex,
                                             thresholds, ResultPath + EpochFileName);
    Scratch.resize(c * n);
    for (std::size_t i = 0; i < c; ++i) {
        if (buffers[i].size() != n) {
            throw VxError("recording buffers of different lengths in TQDEpoches::AddEpoche");
        }
        std::copy(buffers[i].begin(), buffers[i].end(), Scratch.begin() + static_cast<std::ptrdiff_t>(i * n));
        std::copy(buffers[i].begin(), buffers[i].end(), epoch->Data[i].begin());
    }
    // One write per epoch, before it is counted: a failed write counts and queues nothing.
    if (EpochFile) {
        EpochFile->Append(Scratch.data(), Scratch.size());
    }
    TQDEpoche* result = epoch.get();
    std::lock_guard list(ListLock);
    // A Clear during the write returns nullptr without counting or queuing the epoch.
    if (generation != Generation.load()) {
        return nullptr;  // the store was cleared meanwhile
    }
    epoch->EpocheIndex = EpochCounter.load();
    EpochCounter.fetch_add(1);
    Epochs.push_back(std::move(epoch));
    return result;
}

// Ownership passes to the caller; isEmpty is written only when an epoch is returned, and then
// tells whether the queue is now empty.
std::unique_ptr<TQDEpoche> TQDEpoches::PopEpoche(bool& isEmpty) {
    std::lock_guard lock(ListLock);
    if (Epochs.empty()) {
        return nullptr;
    }
    auto epoch = std::move(Epochs.front());
    Epochs.pop_front();
    isEmpty = Epochs.empty();
    return epoch;
}

// A negative index gives the newest epoch. The store keeps ownership, so the pointer lasts only
// until the epoch is popped or Clear runs.
TQDEpoche* TQDEpoches::GetEpoche(int index) {
    std::lock_guard lock(ListLock);
    if (Epochs.empty()) {
        return nullptr;
    }
    if (index < 0) {
        return Epochs.back().get();
    }
    if (static_cast<std::size_t>(index) >= Epochs.size()) {
        return nullptr;
    }
    return Epochs[static_cast<std::size_t>(index)].get();
}

int TQDEpoches::GetEpocheCount() const {
    std::lock_guard lock(ListLock);
    return static_cast<int>(Epochs.size());
}

// The trigger-channel comparison runs before the lock and only reports. Once RecordingFailed is
// set, every later block is ignored until PrepareRecording clears it; any exception from counting
// or cutting goes to Fail and never leaves the function.
void TQDEpoches::SoundProc(const RNVBuffers& buffers, bool triggerTest) noexcept {
    try {
        if (UsedTriggerIn.load() != TriggerChannel.load()) {
            platform::DebugOutputOnce(reportedTriggerChannel, "error 1 TQDEpoches::SoundProc");
        }
        std::lock_guard lock(RecordingLock);
        if (RecordingFailed.load(std::memory_order_relaxed)) {
            return;
        }
        try {
            if (triggerTest) {
                CountTriggersInLocked(buffers);
            } else {
                CutBlock(buffers);
            }
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail("unknown exception");
        }
    } catch (...) {
        // Only the reporting itself can fail here; an engine thread must not see an exception.
    }
}

// The text is stored under ErrorLock before the flag is released, so a reader that sees the flag
// also finds the text.
void TQDEpoches::Fail(const std::string& message) {
    {
        std::lock_guard error(ErrorLock);
        RecordingErrorText = message;
    }
    RecordingFailed.store(true, std::memory_order_release);
    platform::DebugOutput("TQDEpoches::SoundProc: " + message);
}

// Callers hold RecordingLock. TotalSamples counts the block first, so TotalSamples - n is the
// absolute position of its first sample. With 1000-sample epochs and 256-sample blocks, a pulse
// onset at 100 copies 156 samples and returns; a later block with WritePosition 900 copies 100
// samples, finishes the epoch and searches on from sample 100 in the second pass, so one epoch can
// end and the next start within a block.
void TQDEpoches::CutBlock(const RNVBuffers& buffers) {
    if (RecBuffers.empty() || RecBuffers[0].empty()) {
        throw VxError("epoches not initialized");
    }
    if (buffers.count != Setup.Used.GetCount(RowInputs) || buffers.frames < 0 || buffers.data == nullptr) {
        throw VxError("recorded buffers do not match the used input channels");
    }
    const int triggerColumn = TriggerChannel.load();
    if (triggerColumn < 0 || triggerColumn >= buffers.count) {
        throw VxError("trigger input is not among the recorded inputs");
    }
    const float* trigger = buffers.data[triggerColumn];
    const int n = buffers.frames;
    const int length = static_cast<int>(RecBuffers[0].size());
    TotalSamples += n;
    CheckFirstPulse(trigger, n);

    int p = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (WritePosition < 0) {
            // The search starts behind what this block already gave to an epoch and behind a quiet time.
            p = static_cast<int>(std::clamp<std::int64_t>(QuietUntil - (TotalSamples - n), p, n));
            if (p >= n) {
                return;
            }
            // If even the largest remaining sample is below TriggerLevel, the rest of the block
            // holds no trigger.
            const float* peak = std::max_element(trigger + p, trigger + n);
            if (*peak < TriggerLevel) {
                return;
            }
            p = PulseOnset(trigger, p, static_cast<int>(peak - trigger));
            OnTrigger(trigger, n, p);
            WritePosition = 0;
        }
        const int k = std::min(length - WritePosition, n - p);
        CopyBlock(buffers, p, k);
        WritePosition += k;
        p += k;
        if (WritePosition >= length) {
            FinishEpoch();
            WritePosition = -1;
        }
        if (WritePosition >= 0) {
            return;
        }
    }
}

// Walks back from the peak while samples stay at or above half its height, never before from: a
// peak of 0.9 at 50, with samples 47 to 49 at 0.45 or more and 46 at 0.1, gives onset 47.
int TQDEpoches::PulseOnset(const float* trigger, int from, int peak) {
    // The trigger input's filter leaves the pulse top uneven by a few thousandths, so the largest sample
    // may lie anywhere on it; the onset is the rising edge of the pulse that holds it.
    const float half = trigger[peak] * 0.5f;
    int onset = peak;
    while (onset > from && trigger[onset - 1] >= half) {
        --onset;
    }
    return onset;
}

// Runs once per block before the trigger search. FirstTriggerError holds -1 while undecided, 0
// when the first trigger was in order, 1 when its pulse was not high FirstTriggerCheckOffset
// samples after the onset, and 2 when a presentation started without any trigger. In free-search
// mode 2 is set only once the position passes TriggerDelay plus three seconds, e.g. 144000 samples
// at 48000 Hz.
void TQDEpoches::CheckFirstPulse(const float* trigger, int n) {
    if (!host_.IsFreeSearchMode()) {
        if (TriggersIn.load() == 1 && FirstTriggerError.load() < 0) {
            // The check sample's place relative to this block's first sample; a place outside the
            // block counts as low.
            const std::int64_t i = LastTriggerPosition + FirstTriggerCheckOffset - (TotalSamples - n);
            const bool high = i >= 0 && i <= n - 1 && trigger[i] >= TriggerLevel;
            FirstTriggerError.store(high ? 0 : 1);
        }
        if (StartStimulusCounter < host_.StimulusCounter() && TriggersIn.load() == 0) {
            FirstTriggerError.store(2);
        }
        return;
    }
    FirstTriggerError.store(0);
    const auto threeSeconds = static_cast<std::int64_t>(std::floor(StimulusSampleRate)) * 3;
    if (TriggersIn.load() == 0 && Setup.TriggerDelay + threeSeconds < host_.FreeSearchPosition()) {
        FirstTriggerError.store(2);
    }
}

// Onsets are absolute sample numbers. From the second trigger on, a distance off by more than 5
// from TriggerDistance sets TriggerError; expected 48000 and measured 48007 gives
// "expected/measured distance: 48000/48007".
void TQDEpoches::OnTrigger(const float* trigger, int n, int p) {
    const int count = TriggersIn.fetch_add(1) + 1;
    const std::int64_t onset = TotalSamples - n + p;
    MeasuredDistance = onset - LastTriggerPosition;
    if (count > 1 && std::llabs(MeasuredDistance - TriggerDistance) > TriggerTolerance) {
        TriggerErrorText =
            "expected/measured distance: " + std::to_string(TriggerDistance) + "/" + std::to_string(MeasuredDistance);
        TriggerError.store(true);
    }
    LastTriggerPosition = onset;
    if (host_.IsFreeSearchMode()) {
        FirstTriggerError.store(0);
    } else if (count == 1 && FirstTriggerCheckOffset < n - p && FirstTriggerError.load() < 0) {
        // Decided once: after a missing first trigger the next presentation's single pulse is no news.
        FirstTriggerError.store(trigger[p + FirstTriggerCheckOffset] < TriggerLevel ? 1 : 0);
    }
}

// Input columns are walked in order, and each electrode or saved probe microphone takes the next
// buffer of its kind, so the buffers follow column order; other columns are skipped. Each call
// must fill every electrode buffer, or it throws.
void TQDEpoches::CopyBlock(const RNVBuffers& buffers, int p, int k) {
    std::size_t electrode = 0;
    std::size_t probeMic = 0;
    const int triggerColumn = TriggerChannel.load();
    for (int column = 0; column < buffers.count; ++column) {
        const int type = Setup.Used.GetChannelType(column, RowInputs);
        std::vector<common::vaf>* target = nullptr;
        std::size_t* next = nullptr;
        if (type == ctElectrode) {
            if (column == triggerColumn) {
                platform::DebugOutputOnce(reportedTriggerIsElectrode, "error 2 TQDEpoches::SoundProc");
            }
            target = &RecBuffers;
            next = &electrode;
        } else if (type == ctProbeMic && !ProbeMicBuffers.empty()) {
            target = &ProbeMicBuffers;
            next = &probeMic;
        } else {
            continue;
        }
        // The target buffer must exist and hold WritePosition + k samples.
        if (*next >= target->size() || (*target)[*next].size() < static_cast<std::size_t>(WritePosition + k)) {
            throw VxError("recorded channels do not match the recording buffers");
        }
        const float* source = buffers.data[column] + p;
        std::copy(source, source + k, (*target)[*next].begin() + WritePosition);
        ++*next;
    }
    if (electrode != RecBuffers.size()) {
        throw VxError("fewer recorded electrode channels than recording buffers");
    }
}

// A dropped epoch does not advance CutCounter, so the next epoch asks for the same presentation,
// and its samples are zeroed so the next epoch starts from zeros. The thresholds are copied as
// they stand at the cut.
void TQDEpoches::FinishEpoch() {
    const int epoch = CutCounter;
    const int stimulus = host_.GetStimulusIndex(epoch);
    if (stimulus < 0) {
        // A trigger after the last presentation: there is no stimulus to file the epoch under.
        platform::DebugOutputOnce(reportedDroppedEpoch,
                                  "TQDEpoches::SoundProc: epoch after the last presentation dropped");
        ZeroBuffers();
        return;
    }
    const int repetition = host_.GetRepetitionIndex(epoch);
    CutEpoch cut;
    cut.StimIndex = stimulus;
    cut.RepetitionIndex = repetition;
    cut.Generation = Generation.load();
    {
        std::lock_guard list(ListLock);
        cut.Thresholds = Thresholds;
    }
    // The writing thread writes, counts and queues it; zeroed buffers take the place of the filled ones.
    Writer.Post(RecBuffers, ProbeMicBuffers, std::move(cut));
    ++CutCounter;
}

// Runs for each epoch the Writer delivers. FileLock is held across both writes, so the
// probe-microphone block follows its epoch block, and it is written only when the epoch itself was
// stored. Exceptions go to Fail.
void TQDEpoches::StoreEpoch(CutEpoch& epoch) noexcept {
    if (RecordingFailed.load(std::memory_order_acquire) || epoch.Generation != Generation.load()) {
        return;  // after a failure nothing more is written or queued; nor what was cut before a Clear
    }
    try {
        std::lock_guard files(FileLock);
        if (AddEpocheLocked(epoch.Electrodes, epoch.Thresholds, epoch.StimIndex, epoch.RepetitionIndex,
                            epoch.Generation) != nullptr &&
            ProbeMicFile && !epoch.ProbeMics.empty()) {
            WriteProbeMics(epoch.ProbeMics);
        }
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("unknown exception");
    }
}

// Block j of the file takes buffer ProbeMicBlockOrder[j]: with order {1,2,0} the blocks hold
// microphones 1, 2 and 0. Every buffer is taken to have buffers[0]'s length.
void TQDEpoches::WriteProbeMics(const std::vector<common::vaf>& buffers) {
    const std::size_t length = buffers[0].size();
    Scratch.resize(ProbeMicBlockOrder.size() * length);
    for (std::size_t j = 0; j < ProbeMicBlockOrder.size(); ++j) {
        const auto& buffer = buffers[static_cast<std::size_t>(ProbeMicBlockOrder[j])];
        std::copy(buffer.begin(), buffer.end(), Scratch.begin() + static_cast<std::ptrdiff_t>(j * length));
    }
    ProbeMicFile->Append(Scratch.data(), Scratch.size());
}

// Counts samples whose magnitude reaches TriggerLevel, either polarity, then skips PulseSamples
// more. carry holds that skip across blocks: with PulseSamples 240 and 256 frames, a pulse at 200
// leaves carry 184, where the next block's count begins.
void TQDEpoches::CountPulses(const RNVBuffers& buffers, int column, int& carry, std::atomic<int>& counter) {
    if (column < 0 || column >= buffers.count || buffers.data == nullptr) {
        throw VxError("trigger channel is not among the buffers");
    }
    const float* x = buffers.data[column];
    const std::int64_t n = buffers.frames;
    std::int64_t i = carry;
    carry = 0;
    for (; i < n; ++i) {
        if (std::fabs(x[i]) >= TriggerLevel) {
            counter.fetch_add(1);
            // Dead time of one pulse: the next sample examined is PulseSamples + 1 further.
            i += PulseSamples;
            if (i >= n) {
                carry = static_cast<int>(i - n);
            }
        }
    }
}

void TQDEpoches::CountTriggersIn(const RNVBuffers& buffers) {
    std::lock_guard lock(RecordingLock);
    CountTriggersInLocked(buffers);
}

// Counts into TriggersIn, the counter CutBlock also uses, with InCarry for pulses spanning blocks.
void TQDEpoches::CountTriggersInLocked(const RNVBuffers& buffers) {
    if (Setup.Used.GetTriggerChannel(RowInputs) != TriggerChannel.load()) {
        platform::DebugOutputOnce(reportedCountInChannel, "error 1 TQDEpoches::CountTriggersIn");
    }
    CountPulses(buffers, TriggerChannel.load(), InCarry, TriggersIn);
}

// A negative trigger-out column is reported and then throws in CountPulses. In trigger-test blocks
// only this count advances TotalSamples.
void TQDEpoches::CountTriggersOut(const RNVBuffers& buffers) {
    std::lock_guard lock(RecordingLock);
    const int column = Setup.Used.GetTriggerChannel(RowOutputs);
    if (column < 0) {
        platform::DebugOutputOnce(reportedCountOutChannel, "error 1 TQDEpoches::CountTriggersOut");
    }
    CountPulses(buffers, column, OutCarry, TriggersOut);
    TotalSamples += buffers.frames;
}

std::string TQDEpoches::GetTriggerErrorText() const {
    std::lock_guard lock(RecordingLock);
    return TriggerErrorText;
}

bool TQDEpoches::HasRecordingFailed() const {
    return RecordingFailed.load(std::memory_order_acquire);
}

std::string TQDEpoches::GetRecordingErrorText() const {
    std::lock_guard lock(ErrorLock);
    return RecordingErrorText;
}

// -1 while waiting for a trigger, otherwise the number of samples already in the running epoch.
int TQDEpoches::GetWritePosition() const {
    std::lock_guard lock(RecordingLock);
    return WritePosition;
}

std::int64_t TQDEpoches::GetMeasuredDistance() const {
    std::lock_guard lock(RecordingLock);
    return MeasuredDistance;
}

}  // namespace vorlix::engine
