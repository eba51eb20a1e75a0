// The available-level search: every sound file through each output's filter chain in file-to-file mode.
#include <algorithm>
#include <cmath>

#include "common/levels/Levels.h"
#include "common/model/TQDStimuli.h"
#include "common/text/Numbers.h"
#include "engine/IMainWindow.h"
#include "engine/IRunHost.h"
#include "engine/QDRNV.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// Level given to outputs that play without equalisation: no limit.
constexpr double kRawMaxLevel = 1000;
// Level of silence (DbToFactor gives 0 at and below it).
constexpr double kSilenceDb = -740;

}  // namespace

// Exit is called once before the search, which runs only when that call returns true, and once
// afterwards whatever the outcome. An error from the second call only goes to debug output, so it
// cannot change the returned result.
bool QDRNV::SearchMaxLevels() {
    if (!ReadSettings(true, false)) {
        return false;
    }
    IRunHost& host = Host();
    bool result = false;
    // errorsShown_ is sampled before anything can fail and is handed to ShowFirstError together
    // with the message.
    const int shown = errorsShown_;
    try {
        if (Exit()) {
            host.ShowWait("Calculating available levels, this may take a while ...");
            result = RunLevelSearch();
        }
    } catch (const VxError& e) {
        ShowFirstError(shown, std::string("Error initializing MaxSearch RNV for Vorlix: ") + e.what());
        result = false;
    }
    // This runs on both the success path and the error path, because the catch block does not
    // return.
    host.HideWait();
    try {
        Exit();
    } catch (const VxError& e) {
        platform::DebugOutput(std::string("QDRNV::SearchMaxLevels: ") + e.what());
    }
    return result;
}

// Initialises the engine in file-to-file mode with one track per template output. It loads each
// output's filter chain and loads every stimulus channel scaled by its RMS, then runs the engine.
// During the run the MaxSearch callback collects each track's peak into LevelSearchPeaks.
// Afterwards each output's available level is derived from its calibration value and that peak.
// Returns false when an engine command fails and throws VxError on data or callback errors.
bool QDRNV::RunLevelSearch() {
    IRunHost& host = Host();
    const common::TQDStimuli& stimuli = host.Stimuli();
    const double rate = RunSampleRate();
    const std::size_t n = TemplateOutputs.size();
    {
        std::lock_guard lock(Lock);
        LevelSearchPeaks.assign(n, 0.0);
        maxSearchError_.clear();
        maxSearchFailed_.store(false);
    }
    MaxLevels.assign(n, 0.0);
    EngineBufferSize = 1024;
    const EngineProcedures procedures = host.Procedures();
    CommandParams params;
    AddDriverParams(params).Add("output", static_cast<std::int64_t>(n)).Add("ramplen", 0);
    params.AddReal("samplerate", rate).Add("file2file", 1).Add("f2fbufsize", EngineBufferSize);
    AddProcedure(params, "extprevstproc", reinterpret_cast<const void*>(procedures.PreVST));
    // MaxSearch is installed as the post-VST procedure, so it sees each buffer after the full
    // filter chain has processed it.
    AddProcedure(params, "extpostvstproc", reinterpret_cast<const void*>(procedures.MaxSearch));
    params.Add("force", 1).Add("recprocesseddata", 1).Add("autocleardata", 1);
    AddLogFile(params);
    if (!SendCommand("init", params, true)) {
        return false;
    }
    // A value of -1 lets the first convolution plug-in loaded by LoadPlugin set the length that
    // later equalisations must match.
    EqualisationLength = -1;
    for (std::size_t j = 0; j < n; ++j) {
        // Track j and output j share an index, so channel and output number are the same.
        if (!LoadOutputEqualisation(static_cast<int>(j), static_cast<int>(j))) {
            return false;
        }
    }
    if (!SendCommand("debugsave;value=0;")) {
        return false;
    }
    for (const common::TQDAudioData& audio : stimuli.AudioData) {
        const std::size_t channels = audio.Samples.size();
        // A stimulus must be mono or have exactly one channel per output. For a mono file with n =
        // 2, channel 0 is loaded onto both track 0 and track 1.
        if (channels != 1 && channels != n) {
            throw VxError("fatal error: audio data channel number size error");
        }
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t source = channels == 1 ? 0 : j;
            // at throws std::out_of_range when RmsUsed has fewer entries than Samples.
            const double rms = audio.RmsUsed.at(source);
            // Silent or empty channels have no level to normalise to and cannot clip.
            if (!std::isfinite(rms) || rms <= kSilenceDb) {
                continue;
            }
            const std::vector<double>& samples = audio.Samples[source];
            const std::string what = "error loading signal of sound file '" + audio.FileName + "'";
            // Dividing by the RMS factor brings every channel to the same reference level. The
            // measured peaks are therefore peaks relative to the sound's RMS.
            const double gain = 1.0 / common::DbToFactor(rms);
            CheckLoadGain(gain, what, "RMS of the sound " + common::DoubleToStr(rms) + " dB");
            CommandParams load;
            load.Add("track", static_cast<std::int64_t>(j)).AddReal("gain", gain);
            load.Add("offset", 1000).AddAddress("data", reinterpret_cast<std::uintptr_t>(samples.data()));
            load.Add("samples", static_cast<std::int64_t>(samples.size())).Add("channels", 1);
            LoadMem(load, what);
        }
    }
    // One zero sample is placed on track 0 at an offset of floor(rate) samples. zero lives in this
    // scope, so its address stays valid until "start" returns.
    const double zero = 0.0;
    CommandParams closing;
    closing.AddAddress("data", reinterpret_cast<std::uintptr_t>(&zero)).Add("track", 0);
    closing.Add("offset", static_cast<std::int64_t>(std::floor(rate))).Add("samples", 1).Add("channels", 1);
    LoadMem(closing, "error loading ZERO signal");
    // An error recorded by MaxSearch takes precedence over the generic message. It is read under
    // Lock because the callback writes it.
    if (!SendCommand("start", {}, true)) {
        if (maxSearchFailed_.load()) {
            std::lock_guard lock(Lock);
            throw VxError(maxSearchError_);
        }
        throw VxError("error running RNV for calculating peaks");
    }
    if (maxSearchFailed_.load()) {
        std::lock_guard lock(Lock);
        throw VxError(maxSearchError_);
    }
    const std::vector<int> outputs = UsedChannels.GetOutputIndices();
    for (std::size_t j = 0; j < n; ++j) {
        // Raw outputs get kRawMaxLevel. An index beyond the used-output list takes the calibration
        // branch instead.
        if (j < outputs.size() && UsedChannels.IsRaw(outputs[j])) {
            MaxLevels[j] = kRawMaxLevel;
        } else {
            const double calibration = GetCalibrationValueN(static_cast<int>(j));
            if (calibration == 0) {
                throw VxError("Calibration value(s) missing, check settings settings (error 2)");
            }
            std::lock_guard lock(Lock);
            // For example, a calibration of 100 dB and a peak factor of 0.5 (about -6 dB) give an
            // available level of about 106 dB.
            MaxLevels[j] = calibration - common::FactorToDb(LevelSearchPeaks[j]);
        }
        if (host.LevelDebug()) {
            platform::DebugOutput("MaxLevel: " + std::to_string(j) + ": " + common::FormatDouble(MaxLevels[j], "%lf"));
        }
    }
    return true;
}

// Only the first error is kept. Later calls, and any call made while StopFlag is set, leave the
// stored text unchanged.
void QDRNV::RecordMaxSearchError(const std::string& text) {
    auto lock = LockUnlessStopped();
    if (lock.owns_lock() && !maxSearchFailed_.load()) {
        maxSearchError_ = text;
        maxSearchFailed_.store(true);
    }
}

// Runs on the engine thread for every processed buffer. Because it is noexcept, failures are
// caught and passed to RecordMaxSearchError instead of propagating.
void QDRNV::MaxSearch(const RNVBuffers& buffers) noexcept {
    if (StopFlag.load(std::memory_order_acquire)) {
        return;
    }
    try {
        auto lock = LockUnlessStopped();
        if (!lock.owns_lock()) {
            return;
        }
        if (static_cast<std::size_t>(buffers.count) != LevelSearchPeaks.size()) {
            // The lock is released first; RecordMaxSearchError takes it again through
            // LockUnlessStopped.
            lock.unlock();
            RecordMaxSearchError("unexpected sizing error in MaxSearch");
            return;
        }
        for (int i = 0; i < buffers.count; ++i) {
            double& peak = LevelSearchPeaks[static_cast<std::size_t>(i)];
            // Each entry keeps the running maximum over all buffers of the run, not just over the
            // current buffer.
            peak = std::max(peak, static_cast<double>(BufferPeak(buffers.data[i], buffers.frames)));
        }
    } catch (const std::exception& e) {
        RecordMaxSearchError(e.what());
    }
}

// For each output, compares the highest level requested in the parameters with MaxLevels. With
// LevelColumns == 1, every output is checked against Level_1. For example, a requested 95 dB
// against an available 90 dB throws.
void QDRNV::CheckMaxLevels() {
    const common::TQDStimuli& stimuli = Host().Stimuli();
    if (OutputColumns.size() != MaxLevels.size()) {
        throw VxError("unexpected maxlevel sizing error");
    }
    for (std::size_t i = 0; i < MaxLevels.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        const int index = stimuli.Parameters.IndexOf(stimuli.LevelColumns == 1 ? "Level_1" : "Level_" + k);
        if (index < 0) {
            throw VxError("fatal error: 'Level_" + k + "' missing in parameters");
        }
        const std::vector<double>& values = stimuli.Parameters.Values.at(static_cast<std::size_t>(index));
        // An empty level column requests nothing, so it cannot exceed the limit.
        if (values.empty()) {
            continue;
        }
        const double requested = *std::max_element(values.begin(), values.end());
        if (requested > MaxLevels[i]) {
            throw VxError("A presentation level above the maximum available level is requested on channel " + k +
                          " (requested: " + common::FormatMessageNumber(requested, "%lf") +
                          " dB, available: " + common::FormatMessageNumber(MaxLevels[i], "%lf") + " dB");
        }
    }
}

}  // namespace vorlix::engine
