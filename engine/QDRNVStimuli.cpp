// Stimulus loading and streaming: trigger and stimulus buffers per presentation, search, free search,
// trigger test and the monitor routing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "common/levels/Levels.h"
#include "common/model/TQDAudioData.h"
#include "common/model/TQDStimuli.h"
#include "common/model/TQDStimulus.h"
#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "engine/IMainWindow.h"
#include "engine/IRunHost.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// Presentations kept queued ahead on the trigger track.
constexpr int kQueueAhead = 10;

// Passes only the address of data's storage, one channel, and the given sample count. Callers pass
// their vector's size, so the vector must still hold that buffer when the command is sent.
CommandParams LoadMemParams(int track, const std::vector<double>& data, std::int64_t samples) {
    CommandParams params;
    params.Add("track", track).AddAddress("data", reinterpret_cast<std::uintptr_t>(data.data()));
    params.Add("samples", samples).Add("channels", 1);
    return params;
}

}  // namespace

void QDRNV::LoadMem(const CommandParams& params, const std::string& what) {
    // The command text holds the engine's grammar and a memory address: the user sees what was loaded.
    if (!SendCommand("loadmem", params, false)) {
        // LastError is appended, so the message names what failed together with the engine's
        // reason.
        throw VxError(what + ": " + LastError);
    }
}

void QDRNV::CheckLoadGain(double gain, const std::string& what, const std::string& reason) {
    // NaN and infinities are rejected first, because neither would fail the comparison with
    // kMaxLoadGain below.
    if (!std::isfinite(gain)) {
        throw VxError(what + ": the gain is not a finite number (" + reason + ")");
    }
    if (gain > kMaxLoadGain) {
        throw VxError(what + ": the gain " + common::DoubleToStr(gain) + " is above the sound engine's limit of " +
                      common::DoubleToStr(kMaxLoadGain) + " (" + reason + ")");
    }
}

int QDRNV::BufferSamples() const {
    if (epoches_ == nullptr || host_ == nullptr) {
        throw VxError("epoches not initialized");
    }
    // The divider is truncated to int: TriggerDistance 1000 with divider 2 gives 2000 samples, and
    // a divider of 1.5 counts as 1.
    return epoches_->TriggerDistance * static_cast<int>(host_->SampleRateDivider());
}

int QDRNV::PreStimulusSamples(double rate, int n) const {
    if (epoches_ == nullptr) {
        throw VxError("epoches not initialized");
    }
    // A pre-stimulus time as long as the period leaves no room for the sound: nothing is copied.
    return std::clamp(common::MsToSamples(epoches_->PreStimulus * 1000, rate), 0, n);
}

void QDRNV::CompareOutputTracks(const char* method) {
    CheckSameList(UsedChannels.GetOutputIndices(), OutputTracks, "A", "V", method);
}

// Builds the trigger buffer and an empty stimulus buffer, each one repetition period long, checks
// the track and level-parameter layout, then loads free search, a single row, or the start of the
// stimulus sequence. A VxError ends the engine with Exit and is shown; other exception types pass
// to the caller.
bool QDRNV::Prepare(int row) {
    try {
        const double rate = RunSampleRate();
        const int n = BufferSamples();
        // On top of the latency's samples, FFTLen is added once, and twice for method 1: with
        // FFTLen 2048 that is 4096 extra samples for method 1 and 2048 otherwise.
        TriggerDelay = common::MsToSamples(TriggerLatency * 1000, rate) + FFTLen + (EqualisationMethod == 1 ? FFTLen : 0);
        // The trigger pattern covers 5 * TriggerSamples, a full pulse at 0 and a half-height pulse
        // at 4 * TriggerSamples, so the period must hold at least that.
        if (n < 5 * TriggerSamples) {
            throw VxError("Repetition period too short for the trigger pulses (" + std::to_string(n) + " samples)");
        }
        TriggerSignal.assign(static_cast<std::size_t>(n), 0.0);
        std::fill_n(TriggerSignal.begin(), TriggerSamples, static_cast<double>(TriggerAttenuation));
        std::fill_n(TriggerSignal.begin() + 4 * TriggerSamples, TriggerSamples, TriggerAttenuation / 2.0);
        StimulusSignal.assign(static_cast<std::size_t>(n), 0.0);
        Check(UsedChannels.GetTriggerChannel(RowOutputs) == TriggerOutTrack, "error TO1 QDRNV::Prepare");
        Check(UsedChannels.GetMonitorChannel() == MonitorTrack, "error TM1 QDRNV::Prepare");

        // Counts the template outputs plus the trigger track, plus the monitor track when one
        // exists; count then leaves out the trigger and monitor tracks. With 2 template outputs
        // and a monitor this gives 4 tracks, and count 2 when both special tracks lie among 0 to
        // 3.
        const int tracks = static_cast<int>(TemplateOutputs.size()) + 1 + (HWChannels.GetMonitorChannel() >= 0 ? 1 : 0);
        int count = 0;
        for (int t = 0; t < tracks; ++t) {
            count += t != TriggerOutTrack && t != MonitorTrack ? 1 : 0;
        }
        const common::TQDStimuli& stimuli = Host().Stimuli();
        if (stimuli.LevelColumns > 1 && stimuli.LevelColumns != count) {
            throw VxError("fatal error: internal gain/output channel sizing error");
        }
        OutputTracks = UsedChannels.GetOutputIndices();
        LevelParameterIndices.clear();
        for (int k = 1; k <= count; ++k) {
            // With a single level column every output uses "Level_1"; otherwise output k uses
            // "Level_k".
            const int index = stimuli.Parameters.IndexOf(stimuli.LevelColumns == 1 ? "Level_1" : "Level_" + std::to_string(k));
            if (index < 0) {
                throw VxError("fatal error: 'Level_" + std::to_string(k) + "' missing in parameters");
            }
            LevelParameterIndices.push_back(index);
        }

        if (row == PrepareFreeSearch) {
            LoadFreeSearchStim();
        } else if (row >= 0) {
            LoadStim(row, true, 0);
        } else {
            // Every stimulus's gain is checked before the first is queued, so that a run does not stop
            // half-way at a stimulus that cannot be played.
            CheckStimulusGains();
            NextSequenceIndex = Host().StimulusCounter();
            const std::vector<int>& sequence = Host().StimSequence();
            if (NextSequenceIndex < 0 || static_cast<std::size_t>(NextSequenceIndex) >= sequence.size()) {
                throw VxError("internal stimulus index error: " + std::to_string(sequence.size()) + ", " +
                              std::to_string(NextSequenceIndex));
            }
            LoadStim(sequence[static_cast<std::size_t>(NextSequenceIndex)], true, 1);
            ++NextSequenceIndex;
            // The half-height pulse is cleared only after the first presentation is loaded, so the
            // trigger buffer that LoadStimuli queues afterwards holds only the first pulse.
            std::fill_n(TriggerSignal.begin() + 4 * TriggerSamples, TriggerSamples, 0.0);
            if (static_cast<std::size_t>(NextSequenceIndex) == sequence.size()) {
                // The only presentation left is loaded: LoadStimuli has nothing to load and would not
                // queue the silent buffer that lets its epoch complete.
                LoadFinalDummyTrigger();
            } else {
                LoadStimuli();
            }
        }
        if (ShowTracks) {
            SendCommand("showtracks");
        }
        return true;
    } catch (const VxError& e) {
        Exit();
        ShowError(e.what());
        return false;
    }
}

std::string QDRNV::StimulusName(const common::TQDStimulus& stimulus) {
    return "stimulus '" + stimulus.Name + "' (sound file '" + stimulus.FileName + "')";
}

// Raw outputs play at gain 1. Otherwise the gain is DbToFactor(level - calibration - RMS): level
// 70, calibration 90 and RMS -3 give DbToFactor(-17). Mono audio uses RmsUsed[0] for every output.
double QDRNV::StimulusGain(const common::TQDStimulus& stimulus, const common::TQDAudioData& audio, std::size_t i) {
    if (UsedChannels.IsRaw(OutputTracks.at(i))) {
        return 1.0;
    }
    const double calibration = GetCalibrationValueN(static_cast<int>(i));
    if (calibration == 0) {
        throw VxError("Calibration value(s) missing, check settings (error 1)");
    }
    const double level = stimulus.Values.at(static_cast<std::size_t>(LevelParameterIndices.at(i)));
    const double rms = audio.RmsUsed.at(audio.Samples.size() == 1 ? 0 : i);
    const double factor = common::DbToFactor(level - calibration - rms);
    CheckLoadGain(factor, "error loading signal of " + StimulusName(stimulus) + ", output " + std::to_string(i + 1),
                  "level " + common::DoubleToStr(level) + " dB, calibration value " + common::DoubleToStr(calibration) +
                      " dB, RMS of the sound " + common::DoubleToStr(rms) + " dB");
    return factor;
}

void QDRNV::CheckStimulusGains() {
    const common::TQDStimuli& stimuli = Host().Stimuli();
    for (const common::TQDStimulus& stimulus : stimuli.Stimuli) {
        const common::TQDAudioData* audio = stimuli.FindAudioData(stimulus.FileName);
        if (audio == nullptr || (audio->Samples.size() != 1 && audio->Samples.size() != OutputTracks.size())) {
            // These are stimuli with missing audio or the wrong channel count.
            continue;  // LoadStim reports these when the stimulus comes up
        }
        for (std::size_t i = 0; i < OutputTracks.size(); ++i) {
            StimulusGain(stimulus, *audio, i);
        }
    }
}

void QDRNV::LoadStim(int row, bool withOffset, int loopCount) {
    Check(UsedChannels.GetTriggerChannel(RowOutputs) == TriggerOutTrack, "error TO1 QDRNV::LoadStim");
    const double rate = RunSampleRate();
    const int n = static_cast<int>(TriggerSignal.size());
    // The base offset is floor(2 * rate) samples when looping and floor(rate / 5) otherwise, e.g.
    // 96000 or 9600 at 48000. The trigger gets base + TriggerDelay, while the stimulus tracks get
    // base + TotalRecOffset.
    std::int64_t base = static_cast<std::int64_t>(loopCount != 0 ? std::floor(2 * rate) : std::floor(rate / 5));
    CommandParams trigger = LoadMemParams(TriggerOutTrack, TriggerSignal, n);
    trigger.Add("offset", withOffset ? base + TriggerDelay : 0).Add("loopcount", loopCount);
    LoadMem(trigger, "error loading trigger");
    const common::TQDStimuli& stimuli = Host().Stimuli();
    if (row < 0 || static_cast<std::size_t>(row) >= stimuli.Stimuli.size()) {
        throw VxError("internal stimulus index error: " + std::to_string(stimuli.Stimuli.size()) + ", " +
                      std::to_string(row));
    }
    const common::TQDStimulus& stimulus = stimuli.Stimuli[static_cast<std::size_t>(row)];
    const common::TQDAudioData* audio = stimuli.FindAudioData(stimulus.FileName);
    if (audio == nullptr) {
        throw VxError("fatal error: audio data missing (1)");
    }
    CompareOutputTracks("QDRNV::LoadStim");
    const std::size_t channels = audio->Samples.size();
    if (channels != 1 && channels != OutputTracks.size()) {
        throw VxError("fatal error: audio data channel number size error");
    }
    base += TotalRecOffset;
    const int pre = PreStimulusSamples(rate, n);
    const std::string what = "error loading signal of " + StimulusName(stimulus);
    // StimulusSignal is reused for each track: it is zeroed, then the sound is placed after pre
    // samples. The copy stops at the smallest of SampleCount, the sound's length and n - pre: with
    // n 1000, pre 200 and 900 samples, 800 are copied. Mono audio feeds every track.
    for (std::size_t i = 0; i < OutputTracks.size(); ++i) {
        const std::size_t source = channels == 1 ? 0 : i;
        const std::vector<double>& samples = audio->Samples[source];
        std::fill(StimulusSignal.begin(), StimulusSignal.end(), 0.0);
        const auto copied = std::min<std::int64_t>({stimulus.SampleCount, static_cast<std::int64_t>(samples.size()),
                                                    static_cast<std::int64_t>(n - pre)});
        std::copy_n(samples.begin(), std::max<std::int64_t>(copied, 0), StimulusSignal.begin() + pre);
        const double factor = StimulusGain(stimulus, *audio, i);
        // The debug line is written only for calibrated tracks, since a raw track's level is not
        // used.
        if (!UsedChannels.IsRaw(OutputTracks[i]) && Host().LevelDebug()) {
            const double level = stimulus.Values.at(static_cast<std::size_t>(LevelParameterIndices.at(i)));
            platform::DebugOutput("PREPARE: " + common::FormatDouble(level, "%lf") + ", " +
                                  common::FormatDouble(common::FactorToDb(factor), "%lf") + ", " +
                                  common::FormatDouble(audio->RmsUsed.at(source), "%lf"));
        }
        CommandParams params = LoadMemParams(OutputTracks[i], StimulusSignal, n);
        params.AddReal("gain", factor).Add("offset", withOffset ? base : 0).Add("loopcount", loopCount);
        LoadMem(params, what);
    }
}

// Tops up the queue on the trigger track. It returns true with nothing loaded when not
// initialized, when the sequence is exhausted, or when at least kQueueAhead presentations are
// queued. Otherwise it loads up to kQueueAhead more and returns true once the last presentation
// and the dummy trigger are in, or false after a full batch with more remaining.
bool QDRNV::LoadStimuli() {
    const std::vector<int>& sequence = Host().StimSequence();
    if (!IsInitialized() || static_cast<std::size_t>(NextSequenceIndex) == sequence.size()) {
        return true;
    }
    Check(UsedChannels.GetTriggerChannel(RowOutputs) == TriggerOutTrack, "error TO1 QDRNV::LoadStimuli");
    Check(UsedChannels.GetMonitorChannel() == MonitorTrack, "error TM1 QDRNV::LoadStimuli");
    std::string reply;
    if (!SendCommand("trackload", {}, true, &reply)) {
        return false;
    }
    std::vector<std::int32_t> load;
    // Several tracks may hold the same count: no duplicate check here.
    common::ParseIntList(load, common::GetKeyValue(reply, "value"), "trackload", ',', false, true);
    // The reply must hold one count per used output track, and the trigger track must be one of
    // them, before its count is read.
    if (load.size() != static_cast<std::size_t>(UsedChannels.GetCount(RowOutputs)) || TriggerOutTrack < 0 ||
        static_cast<std::size_t>(TriggerOutTrack) >= load.size()) {
        throw VxError("unexpected 'trackload' reply: " + reply);
    }
    TrackLoad.assign(load.begin(), load.end());
    if (TrackLoad[static_cast<std::size_t>(TriggerOutTrack)] >= kQueueAhead) {
        return true;
    }
    for (int loaded = 0; loaded < kQueueAhead; ++loaded) {
        if (NextSequenceIndex < 0 || static_cast<std::size_t>(NextSequenceIndex) >= sequence.size()) {
            throw VxError("internal stimulus index error: " + std::to_string(sequence.size()) + ", " +
                          std::to_string(NextSequenceIndex));
        }
        LoadStim(sequence[static_cast<std::size_t>(NextSequenceIndex)], false, 1);
        ++NextSequenceIndex;
        if (static_cast<std::size_t>(NextSequenceIndex) == sequence.size()) {
            LoadFinalDummyTrigger();
            return true;
        }
    }
    return false;
}

void QDRNV::LoadFinalDummyTrigger() {
    // A silent buffer is queued on the trigger track two periods later, with no loopcount given.
    std::fill(StimulusSignal.begin(), StimulusSignal.end(), 0.0);
    const auto n = static_cast<std::int64_t>(StimulusSignal.size());
    CommandParams params = LoadMemParams(TriggerOutTrack, StimulusSignal, n);
    params.Add("offset", 2 * n);
    LoadMem(params, "error loading final dummy trigger");
}

void QDRNV::LoadFreeSearchStim() {
    CompareOutputTracks("QDRNV::LoadFreeSearchStim");
    // Free search queues one silent period on every output track, one second of samples later,
    // with loopcount 0.
    std::fill(StimulusSignal.begin(), StimulusSignal.end(), 0.0);
    const auto offset = static_cast<std::int64_t>(std::floor(RunSampleRate()));
    for (const int track : OutputTracks) {
        CommandParams params = LoadMemParams(track, StimulusSignal, static_cast<std::int64_t>(StimulusSignal.size()));
        params.Add("offset", offset).Add("loopcount", 0);
        LoadMem(params, "error loading signal");
    }
}

bool QDRNV::PrepareTriggerTest() {
    try {
        // The test buffer is one second of samples holding a single pulse of 4 * divider samples,
        // clipped to the buffer. TriggerSamples is set here as a side effect, and Prepare later
        // uses it for its pulses.
        const auto length = static_cast<std::int64_t>(std::floor(RunSampleRate()));
        TriggerSignal.assign(static_cast<std::size_t>(length), 0.0);
        TriggerSamples = 4 * static_cast<int>(Host().SampleRateDivider());
        std::fill_n(TriggerSignal.begin(), std::min<std::int64_t>(TriggerSamples, length),
                    static_cast<double>(TriggerAttenuation));
        Check(UsedChannels.GetTriggerChannel(RowOutputs) == TriggerOutTrack, "error TO1 QDRNV::PrepareTriggerTest");
        CommandParams params = LoadMemParams(TriggerOutTrack, TriggerSignal, length);
        params.Add("offset", 2 * length).Add("loopcount", 0);
        LoadMem(params, "error loading trigger for trigger test");
        if (ShowTracks) {
            SendCommand("showtracks");
        }
        return true;
    } catch (const VxError&) {
        // The caller reports the failure in its own box.
        Exit();
        return false;
    }
}

// While running, this pauses, sets the forced row, clears data, resets the recording count,
// prepares again and unpauses. When stopped, it sets the row, prepares and starts. Any failed
// command or Prepare returns false, and the engine may then stay paused.
bool QDRNV::Restart(int row) {
    const bool running = IsStarted();
    if (running) {
        if (!SendCommand("pause", CommandParams().Add("value", 1), true)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Host().SetForcedStimulus(row);
        if (!SendCommand("cleardata", {}, true)) {
            return false;
        }
        if (epoches_ != nullptr) {
            // The new row's trigger is queued this many device samples behind the resumed output (LoadStim).
            const auto quiet = static_cast<std::int64_t>(std::floor(RunSampleRate() / 5)) + TriggerDelay;
            // The quiet device samples are divided by the integer-truncated divider to give
            // recording samples: 48000 Hz, TriggerDelay 4096 and divider 2 give (9600 + 4096) / 2
            // = 6848.
            epoches_->ResetRecording(quiet / static_cast<std::int64_t>(Host().SampleRateDivider()));
        }
    } else {
        Host().SetForcedStimulus(row);
    }
    if (!Prepare(row)) {
        return false;
    }
    return running ? SendCommand("pause", CommandParams().Add("value", 0), true) : Start(0);
}

bool QDRNV::SetMonitor(int electrode) {
    try {
        // Every routing is cleared first, so a negative electrode simply turns the monitor off.
        if (!SendCommand("iostatus", CommandParams().Add("track", -1), true)) {
            throw VxError("Error clearing iostatus: " + LastError);
        }
        if (electrode < 0) {
            return true;
        }
        Check(UsedChannels.GetTriggerChannel(RowInputs) == TriggerInTrack, "error TI1 QDRNV::SetMonitor");
        Check(UsedChannels.GetMonitorChannel() == MonitorTrack, "error M1 QDRNV::SetMonitor");
        // The electrode's own place among the used inputs: trigger and probe microphones are skipped.
        const std::vector<int> electrodes = UsedChannels.GetElectrodeIndices();
        // Only the upper bound needs checking, because negative values returned above.
        if (static_cast<std::size_t>(electrode) >= electrodes.size()) {
            throw VxError("Error setting iostatus: no electrode " + std::to_string(electrode));
        }
        CommandParams params;
        params.Add("input", electrodes[static_cast<std::size_t>(electrode)]).Add("track", MonitorTrack);
        if (!SendCommand("iostatus", params, true)) {
            throw VxError("Error setting iostatus: " + LastError);
        }
        return true;
    } catch (const VxError& e) {
        ShowError(e.what());
        return false;
    }
}

}  // namespace vorlix::engine
