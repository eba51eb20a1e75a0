// The real-time procedures on the engine's threads: free-search generator, calibration player and clip
// detector, with their set-up on the GUI thread.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>

#include "common/levels/Levels.h"
#include "common/levels/MultiTone.h"
#include "common/model/TQDFilters.h"
#include "common/model/TQDStimuli.h"
#include "common/text/Numbers.h"
#include "engine/IMainWindow.h"
#include "engine/IRunHost.h"
#include "engine/QDRNV.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

// Returns the largest absolute sample, or 0 for a non-positive frame count. With frames = 10,
// samples 0–7 go to the eight lanes and samples 8–9 to lane 0. Because std::max keeps its first
// argument when a comparison with NaN is false, NaN samples do not raise the peak.
float BufferPeak(const float* samples, int frames) {
    if (frames <= 0) {
        return 0.0f;
    }
    // Eight running maxima of the magnitude, so that the loop runs in vector registers.
    float peaks[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        for (int k = 0; k < 8; ++k) {
            peaks[k] = std::max(peaks[k], std::fabs(samples[i + k]));
        }
    }
    for (; i < frames; ++i) {
        peaks[0] = std::max(peaks[0], std::fabs(samples[i]));
    }
    return *std::max_element(peaks, peaks + 8);
}

// Returns an owning lock only if Lock was acquired and StopFlag is still clear after acquisition;
// otherwise it returns an unowned lock. Callers must test owns_lock(). The mutex is recursive, so
// a thread that already holds Lock can call this again.
std::unique_lock<std::recursive_mutex> QDRNV::LockUnlessStopped() {
    std::unique_lock<std::recursive_mutex> lock(Lock, std::defer_lock);
    // Never wait for Lock without re-testing StopFlag: "stop" may be waiting for this callback.
    while (!StopFlag.load(std::memory_order_acquire)) {
        if (lock.try_lock()) {
            if (!StopFlag.load(std::memory_order_acquire)) {
                return lock;
            }
            lock.unlock();
            break;
        }
        std::this_thread::yield();
    }
    return lock;
}

// Converts the millisecond settings to samples and builds the tone window: pre silent samples
// followed by stim samples with Hanning ramps at both ends. At 48000 Hz, with pre 10 ms, stim 100
// ms and ramp 10 ms, the window holds 5280 samples: 0–479 are zero, 480–959 rise, and 4800–5279
// fall.
void QDRNV::InitFreeSearch(const std::vector<int>& tracks) {
    const auto rate = static_cast<float>(RunSampleRate());
    const auto pre = static_cast<std::int64_t>(static_cast<float>(FreeSearchPreStimLengthMs) * rate / 1000);
    const auto stim = static_cast<std::int64_t>(static_cast<float>(FreeSearchStimLengthMs) * rate / 1000);
    const auto ramp = static_cast<std::int64_t>(static_cast<float>(FreeSearchRampLengthMs) * rate / 1000);
    // The ramps grow inward from both ends of the stimulus. Limiting each ramp to half the
    // stimulus keeps the two ramps from overlapping.
    if (stim / 2 < ramp) {
        throw VxError("Free search ramp length must not exceed half of free search signal length");
    }
    const std::int64_t total = pre + stim;
    const std::int64_t period = common::MsToSamples(FreeSearchRepetitionPeriodMs, rate);
    if (period < total) {
        throw VxError("Free search stimulus length + pre-stimulus length must not exceed repetition period");
    }
    common::vaf window(static_cast<std::size_t>(total), 1.0f);
    std::fill_n(window.begin(), pre, 0.0f);
    for (std::int64_t i = 0; i < ramp; ++i) {
        const auto w = static_cast<float>(GetHanningValue(static_cast<unsigned>(i), static_cast<unsigned>(ramp)));
        window[static_cast<std::size_t>(pre + i)] = w;
        window[static_cast<std::size_t>(total - 1 - i)] = w;
    }
    {
        // The generator reads these fields on the engine thread, so they are replaced together
        // under Lock. The -1 positions mean no window and no trigger pulse is active.
        std::lock_guard lock(Lock);
        FreeSearchPosition.store(0);
        FreeSearchFrequency.store(1000);
        FreeSearchCurrentFrequency = 1000;
        FreeSearchWindowPos = -1;
        FreeSearchNoisePos = 0;
        FreeSearchTriggerPos = -1;
        FreeSearchPeriod = period;
        FreeSearchWindow.swap(window);
        freeSearchRate_ = rate;
    }

    const std::vector<int> configured = HWChannels.GetOutputIndices();
    Check(tracks.size() == configured.size(), "error A QDRNV::InitFreeSearch");
    Check(OutputColumns == configured, "error A2 QDRNV::InitFreeSearch");
    // Intersects the filter ranges of all outputs, starting from -1 and the Nyquist frequency. For
    // example, [100, 8000] and [200, 12000] give [200, 8000].
    double low = -1;
    double high = rate / 2;
    for (const int column : configured) {
        const std::string name = HWChannels.GetChannelName(column, RowOutputs);
        Check(OutputNameMatches(column), "error B QDRNV::InitFreeSearch");
        Check(UsedChannels.FindChannel(name, RowOutputs) >= 0, "error B2 QDRNV::InitFreeSearch");
        double lower = 0;
        double upper = 0;
        Host().Filters().GetFilterRange(name, lower, upper, rate / 2, window_.IsInSituMode());
        if (lower > upper) {
            throw VxError("No usable frequency range for output '" + name + "'");
        }
        low = std::max(low, lower);
        high = std::min(high, upper);
    }
    if (low > high) {
        throw VxError("No common frequency range of the used outputs");
    }
    if (Host().WindowsExist()) {
        Host().SetNoiseParameters(low, high, static_cast<int>(total));
    }
}

void QDRNV::MakeCalibrationSignal(float low, float high, int randomPhases, int length) {
    common::vaf signal;
    // A length of 0 selects FFTLen samples.
    common::MultiToneSignal(signal, length == 0 ? FFTLen : length, RunSampleRate(), low, high, randomPhases != 0);
    const auto level = static_cast<float>(common::GetRmsDb(signal));
    SetCalibrationSignal(std::move(signal), level);
}

// Swapping under Lock moves the previous signal into the parameter. The play positions are reset
// because they index the new signal.
void QDRNV::SetCalibrationSignal(common::vaf signal, float level) {
    {
        std::lock_guard lock(Lock);
        CalibrationSignal.swap(signal);
        CalibrationSignalLevel = level;
        CalibrationSignalPos = 0;
        FreeSearchNoisePos = 0;
    }
    // The old signal is freed here, outside the lock.
}

// Verifies that the trigger and monitor tracks match UsedChannels and that every other row is an
// output. Each mismatch is written to debug output with its code. Returns false if any check
// fails.
bool QDRNV::ThreadChecksPass(const char* method) {
    bool ok = true;
    auto report = [&](bool passed, const char* code) {
        if (!passed) {
            platform::DebugOutput(std::string("error ") + code + " " + method);
            ok = false;
        }
    };
    report(UsedChannels.GetTriggerChannel(RowOutputs) == TriggerOutTrack, "TO1");
    report(UsedChannels.GetMonitorChannel() == MonitorTrack, "TM1");
    bool same = true;
    for (int t = 0; t < UsedChannels.GetCount(RowOutputs); ++t) {
        same = same && UsedChannels.IsOutput(t) == (t != TriggerOutTrack && t != MonitorTrack);
    }
    report(same, "CH1");
    return ok;
}

// Zeroes every output track, then writes a tone or the calibration noise, shaped by the window, to
// all of them, with trigger pulses on TriggerOutTrack. Nothing is generated until the position
// reaches one second's worth of samples.
void QDRNV::SoundFreeSearchSignalGenerator(const RNVBuffers& buffers) noexcept {
    if (buffers.count <= 0) {
        return;
    }
    auto lock = LockUnlessStopped();
    if (!lock.owns_lock()) {
        return;
    }
    try {
        ThreadChecksPass("QDRNV::SoundFreeSearchSignalGenerator");
        const int n = buffers.frames;
        const int tracks = std::min(buffers.count, UsedChannels.GetCount(RowOutputs));
        // The member vector is cleared rather than rebuilt. clear keeps its capacity, so later
        // callbacks normally do not allocate.
        std::vector<float*>& outputs = generatorOutputs_;
        outputs.clear();
        for (int t = 0; t < tracks; ++t) {
            if (UsedChannels.IsOutput(t)) {
                outputs.push_back(buffers.data[t]);
                std::fill_n(buffers.data[t], n, 0.0f);
            }
        }
        const double rate = freeSearchRate_;
        const std::int64_t position = FreeSearchPosition.load();
        float* trigger = TriggerOutTrack >= 0 && TriggerOutTrack < buffers.count ? buffers.data[TriggerOutTrack] : nullptr;
        const auto windowLength = static_cast<std::int64_t>(FreeSearchWindow.size());
        if (position >= static_cast<std::int64_t>(std::floor(rate)) && FreeSearchPeriod > 0) {
            // In continuous mode the frequency is refreshed every buffer and the window stays open
            // with weight 1.
            if (FreeSearchContinuous) {
                FreeSearchCurrentFrequency = FreeSearchFrequency.load();
                FreeSearchWindowPos = std::max<std::int64_t>(FreeSearchWindowPos, 0);
            }
            for (int i = 0; i < n; ++i) {
                const std::int64_t p = position + i;
                // In pulsed mode a window opens at each period boundary, and the frequency is
                // latched there so a tone never changes pitch midway. With a period of 48000,
                // windows open at p = 48000, 96000, and so on.
                if (!FreeSearchContinuous && FreeSearchWindowPos == -1 && p % FreeSearchPeriod == 0) {
                    FreeSearchWindowPos = 0;
                    FreeSearchCurrentFrequency = FreeSearchFrequency.load();
                }
                // A pulse starts TriggerDelay samples after each period boundary and lasts
                // TriggerSamples samples.
                if (FreeSearchTriggerPos == -1 && p > TriggerDelay && (p - TriggerDelay) % FreeSearchPeriod == 0) {
                    FreeSearchTriggerPos = 0;
                }
                if (FreeSearchTriggerPos >= 0) {
                    if (trigger != nullptr) {
                        trigger[i] = 1.0f;
                    }
                    if (++FreeSearchTriggerPos >= TriggerSamples) {
                        FreeSearchTriggerPos = -1;
                    }
                }
                if (FreeSearchWindowPos < 0) {
                    continue;
                }
                const double w = FreeSearchContinuous ? 1.0
                                 : FreeSearchWindowPos < windowLength
                                     ? FreeSearchWindow[static_cast<std::size_t>(FreeSearchWindowPos)]
                                     : 0.0;
                const double f = FreeSearchCurrentFrequency;
                double value = 0;
                if (f > 0) {
                    // The phase comes from the window position, so each pulsed tone starts at
                    // phase 0. fmod keeps the cycle fraction in [0, 1). At 1000 Hz and 48000 Hz,
                    // one cycle spans 48 samples.
                    const double cycles = std::fmod(static_cast<double>(FreeSearchWindowPos) * f / rate, 1.0);
                    value = w * std::sin(2 * std::numbers::pi * cycles);
                } else if (FreeSearchNoisePos < static_cast<std::int64_t>(CalibrationSignal.size())) {
                    value = w * CalibrationSignal[static_cast<std::size_t>(FreeSearchNoisePos)];
                }
                for (float* output : outputs) {
                    output[i] = static_cast<float>(value);
                }
                ++FreeSearchWindowPos;
                // The noise position advances even during tones and wraps to 0. With an empty
                // signal it stays at 0.
                if (++FreeSearchNoisePos >= static_cast<std::int64_t>(CalibrationSignal.size())) {
                    FreeSearchNoisePos = 0;
                }
                if (!FreeSearchContinuous && FreeSearchWindowPos >= windowLength) {
                    FreeSearchWindowPos = -1;
                }
            }
        }
        // The position advances by the frame count on every callback, including the one-second
        // lead.
        FreeSearchPosition.fetch_add(n);
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("QDRNV::SoundFreeSearchSignalGenerator: ") + e.what());
    }
}

// Plays CalibrationSignal in a loop onto track 0 only, continuing from CalibrationSignalPos across
// callbacks. An empty signal writes zeros.
void QDRNV::CalibrationSignalProc(const RNVBuffers& buffers) noexcept {
    if (buffers.count <= 0) {
        return;
    }
    auto lock = LockUnlessStopped();
    if (!lock.owns_lock()) {
        return;
    }
    float* out = buffers.data[0];
    const auto size = static_cast<std::int64_t>(CalibrationSignal.size());
    for (int i = 0; i < buffers.frames; ++i) {
        if (CalibrationSignalPos >= size) {
            CalibrationSignalPos = 0;
        }
        out[i] = size > 0 ? CalibrationSignal[static_cast<std::size_t>(CalibrationSignalPos++)] : 0.0f;
    }
}

// Raises a clip at most once per buffer as soon as any track has a sample magnitude above 1.0. In
// free-search mode only output tracks are tested, and detection is skipped when ThreadChecksPass
// fails.
void QDRNV::SoundClipDetector(const RNVBuffers& buffers) noexcept {
    auto lock = LockUnlessStopped();
    if (!lock.owns_lock()) {
        return;
    }
    try {
        const bool freeSearch = host_ != nullptr && host_->IsFreeSearchMode();
        if (freeSearch && !ThreadChecksPass("QDRNV::SoundClipDetector")) {
            return;
        }
        for (int t = 0; t < buffers.count; ++t) {
            if (freeSearch && (t >= UsedChannels.GetCount(RowOutputs) || !UsedChannels.IsOutput(t))) {
                continue;
            }
            if (BufferPeak(buffers.data[t], buffers.frames) > 1.0f) {
                if (host_ != nullptr) {
                    host_->RaiseClip(freeSearch && host_->WindowsExist());
                }
                return;
            }
        }
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("QDRNV::SoundClipDetector: ") + e.what());
    }
}

}  // namespace vorlix::engine
