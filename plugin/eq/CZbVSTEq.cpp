// The FFT overlap-add equaliser effect: gains per FFT bin from a filter section named by the program name.
#include "plugin/eq/CZbVSTEq.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "plugin/eq/DisplayGeometry.h"
#include "plugin/eq/FilterFunction.h"
#include "plugin/eq/MessageReporter.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#ifndef VORLIX_PLUGIN_VENDOR
// Builds can set the vendor text with a compiler define; getVendorString returns it unchanged.
#define VORLIX_PLUGIN_VENDOR "Vorlix"
#endif

namespace vorlix::plugin {

namespace {

// Parameter indexes as the host passes them to setParameter, getParameter and the name and display
// queries.
constexpr int32_t kParamFftLen = 0;
constexpr int32_t kParamVisible = 1;
constexpr int32_t kParamEnabled = 2;
constexpr intptr_t kCategoryEffect = 1;
// Room the host gives for the filter function's address text.
constexpr std::size_t kAddressTextSize = 32;

// Spectrum callbacks of all effects of this library, for the display decimation.
std::atomic<unsigned long> spectrumCallbacks{0};

// Switch parameters are floats; anything above 0.5 counts as on, the same threshold DoProcess and
// the visibility flag use.
const char* SwitchText(float value) { return value > 0.5f ? "true" : "false"; }

// Releases the filter lock that an engine call's first hop took, also when the engine throws.
struct HopLockRelease {
    // Holds a reference to the member lock, not a copy, so the release acts on hopLock_ itself;
    // copying is deleted so one scope releases it once.
    explicit HopLockRelease(std::unique_lock<platform::PriorityMutex>& held) : lock(held) {}
    HopLockRelease(const HopLockRelease&) = delete;
    HopLockRelease& operator=(const HopLockRelease&) = delete;
    ~HopLockRelease() {
        // Pieces in which the engine finished no hop never took the lock, and unlocking a
        // unique_lock that owns nothing throws std::system_error, so ownership is checked first.
        if (lock.owns_lock()) {
            lock.unlock();
        }
    }
    std::unique_lock<platform::PriorityMutex>& lock;
};

// Copies a channel unless the host processes in place.
void CopyChannel(const float* input, float* output, std::size_t frames) {
    // memmove tolerates overlapping buffers; when the host processes in place the data is already
    // where it belongs.
    if (input != output) {
        std::memmove(output, input, frames * sizeof(float));
    }
}

}  // namespace

// The display's access callback captures this and hands the window displayState_ only under
// filterLock_, so its reads and flag clears never interleave with the effect's writes.
CZbVSTEq::CZbVSTEq(VxHostCallback host, EqVariant variant) : EffectBase(host, 1, 3), variant_(variant) {
    SetChannels(1, 1);
    SetUniqueId(VX_FOURCC('Z', 'b', 'A', 'E'));
    SetCanReplacing();
    displayScale_ = DisplayGeometry::DisplayScale();
    if (variant_.display && variant_.makeDisplay != nullptr) {
        display_ = variant_.makeDisplay([this](const std::function<void(DisplayState&)>& take) {
            std::lock_guard guard(filterLock_);
            take(displayState_);
        });
    }
    // The default range runs from 100 Hz to 0.375 times the sample rate, e.g. 16537.5 Hz at 44100
    // Hz; it is set before ApplyFFTLen publishes the first layout.
    range_ = {100.0f, 0.375f * SampleRate()};
    ApplyFFTLen();
    // Registered last, so the filter function only ever reaches a fully built effect.
    if (variant_.calibration) {
        SetCurrentInstance(this);
    }
}

CZbVSTEq::~CZbVSTEq() {
    // Cleared before the engine is freed; ClearCurrentInstance takes the library lock, so a
    // filter-function call in progress finishes first.
    if (variant_.calibration) {
        ClearCurrentInstance();
    }
    DeleteOLA();
    display_.reset();
}

void CZbVSTEq::setParameter(int32_t index, float value) {
    switch (index) {
    case kParamFftLen: {
        // The engine is built for one FFT length, so the length changes only while suspended (no
        // engine); otherwise the value is ignored.
        if (ola_) {
            return;
        }
        // Values outside 0 ... 1 (and NaN) would give lengths the engine cannot use.
        const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
        {
            std::lock_guard guard(filterLock_);
            // 0 ... 1 maps to floor(8 v) + 8 doublings: 0 gives 256, 0.5 gives 1 << 12 = 4096, 1
            // gives 65536; getParameter inverts it.
            fftlen_ = 1u << (static_cast<unsigned>(std::floor(8.0f * clamped)) + 8);
        }
        // ApplyFFTLen resets every gain to one, so a loaded filter is dropped when the length
        // changes.
        ApplyFFTLen();
        return;
    }
    case kParamVisible:
        // The atomic keeps the value for processing; the display flag is written only when a
        // window exists.
        visible_ = value;
        if (display_) {
            std::lock_guard guard(filterLock_);
            displayState_.visible = value > 0.5f;
            displayState_.visibleChanged = true;
        }
        return;
    case kParamEnabled:
        enabled_ = value;
        return;
    default:
        return;
    }
}

float CZbVSTEq::getParameter(int32_t index) {
    switch (index) {
    case kParamFftLen:
        // Inverse of the setParameter mapping: fftlen 512 gives (9 - 8) / 8 = 0.125.
        return (std::log2(static_cast<float>(FftLength())) - 8.0f) / 8.0f;
    case kParamVisible:
        return visible_;
    case kParamEnabled:
        return enabled_;
    default:
        return 0.0f;
    }
}

std::string CZbVSTEq::getParameterName(int32_t index) {
    switch (index) {
    case kParamFftLen:
        return "fftlen";
    case kParamVisible:
        return "visible";
    case kParamEnabled:
        return "enabled";
    default:
        return {};
    }
}

std::string CZbVSTEq::getParameterDisplay(int32_t index) {
    switch (index) {
    case kParamFftLen:
        return std::to_string(FftLength());
    case kParamVisible:
        return SwitchText(visible_);
    case kParamEnabled:
        return SwitchText(enabled_);
    default:
        return {};
    }
}

std::string CZbVSTEq::getParameterLabel(int32_t) { return " "; }

void CZbVSTEq::setProgramName(const char* name) {
    programName_ = name;
    // "eq.ini##Bass" loads section "Bass" of eq.ini; a name without "##" is taken whole as a
    // section of filters.ini in the program directory.
    const auto split = programName_.find("##");
    std::string file;
    std::string section;
    if (split == std::string::npos) {
        file = platform::ProgramDir() + "filters.ini";
        section = programName_;
    } else {
        file = programName_.substr(0, split);
        section = programName_.substr(split + 2);
    }
    // The caption is published before loading, so it shows the section name even when the load
    // fails.
    if (display_) {
        std::lock_guard guard(filterLock_);
        displayState_.caption = section;
        displayState_.captionChanged = true;
    }
    // A missing section returns nothing and leaves the gains as they were; only a real failure
    // reaches the user.
    if (const auto message = LoadFilter(file, section)) {
        MessageReporter::ShowError(*message);
    }
}

std::string CZbVSTEq::getProgramName() { return programName_.empty() ? "(empty)" : programName_; }

// Suspending frees the engine, which is what lets fftlen change; resuming builds a new one with
// empty buffers.
void CZbVSTEq::suspend() { stopProcess(); }

void CZbVSTEq::resume() { startProcess(); }

intptr_t CZbVSTEq::getPlugCategory() { return kCategoryEffect; }

std::string CZbVSTEq::getEffectName() { return "VX-Equalizer"; }

std::string CZbVSTEq::getVendorString() { return VORLIX_PLUGIN_VENDOR; }

std::string CZbVSTEq::getProductString() { return "ZbVSTEqVX"; }

intptr_t CZbVSTEq::getVendorVersion() { return 1000; }

intptr_t CZbVSTEq::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    // Every other index, and every index in non-calibration variants, goes to the base class.
    if (!variant_.calibration || index != VX_VENDOR_FILTER_FUNCTION) {
        return EffectBase::vendorSpecific(index, value, ptr, opt);
    }
    if (ptr != nullptr) {
        // snprintf writes at most kAddressTextSize bytes including the terminator, so a longer
        // text is cut; the result is 1 even when ptr is null.
        std::snprintf(static_cast<char*>(ptr), kAddressTextSize, "%" PRIuPTR,
                      reinterpret_cast<uintptr_t>(&FilterFunction));
    }
    return 1;
}

intptr_t CZbVSTEq::startProcess() {
    CreateOLA();
    return 0;
}

intptr_t CZbVSTEq::stopProcess() {
    DeleteOLA();
    return 0;
}

void CZbVSTEq::processReplacing(float** inputs, float** outputs, int32_t frames) {
    // Null channel arrays or a non-positive count leave the outputs untouched.
    if (inputs == nullptr || outputs == nullptr || frames <= 0) {
        return;
    }
    DoProcess(inputs, outputs, static_cast<std::size_t>(frames));
}

void CZbVSTEq::DoProcess(float** inputs, float** outputs, std::size_t frames) {
    // Bypass copies without delay, so toggling enabled or suspending switches between a delayed
    // and an undelayed signal.
    if (enabled_ <= 0.5f || !ola_) {
        for (std::size_t c = 0; c < channels_; ++c) {
            CopyChannel(inputs[c], outputs[c], frames);
        }
        return;
    }
    // While a filter loads the engine is not fed at all, so its buffers stand still and the
    // outputs are zeroed for these frames.
    if (loading_.load(std::memory_order_acquire)) {
        SilenceOutputs(outputs, frames);
        return;
    }
    try {
        RunEngine(inputs, outputs, frames);
    } catch (const std::exception&) {
        platform::DebugOutput("error");
        SilenceOutputs(outputs, frames);
    }
}

void CZbVSTEq::SilenceOutputs(float** outputs, std::size_t frames) const {
    for (std::size_t c = 0; c < channels_; ++c) {
        std::fill_n(outputs[c], frames, 0.0f);
    }
}

void CZbVSTEq::RunEngine(float** inputs, float** outputs, std::size_t frames) {
    // The engine takes at most its block length per call; longer calls go in pieces, shorter ones as they
    // are, so the stream stays continuous for any frame count. It reads the inputs and writes the outputs.
    const std::size_t piece = olaBlock_;
    for (std::size_t offset = 0; offset < frames; offset += piece) {
        for (std::size_t c = 0; c < channels_; ++c) {
            // The member vectors, sized to channels_ in CreateOLA, are reused for every piece.
            inputPointers_[c] = inputs[c] + offset;
            channelPointers_[c] = outputs[c] + offset;
        }
        // Constructed before DoOLA so a hop lock taken by ProcessSpectrum inside this piece is
        // dropped when the piece ends, also on an exception.
        const HopLockRelease release{hopLock_};
        ola_->DoOLA(inputPointers_, channelPointers_, std::min(piece, frames - offset));
    }
}

void CZbVSTEq::ProcessSpectrum(std::vector<common::vac>& spectra) {
    // The first hop of an engine call takes the filter lock, inside the engine's lock, and keeps it for the
    // call's other hops; RunEngine releases it when the engine returns. Calls that finish no frame (short
    // blocks, most of the time) do not take it at all.
    if (!hopLock_.owns_lock()) {
        // Locking a unique_lock that already owns its mutex throws, so later hops of the same call
        // skip this.
        hopLock_.lock();
    }
    // The counter is shared by every effect in the library, so several effects split the drawn
    // callbacks; relaxed order suffices for a plain count.
    const bool draw = display_ && visible_ > 0.5f && !spectra.empty() &&
                      DisplayGeometry::DrawsSpectra(spectrumCallbacks.fetch_add(1, std::memory_order_relaxed),
                                                    decimation_);
    if (draw) {
        // Only the first channel is plotted: its magnitudes are taken before the gains act and
        // again after them.
        LeaveSpectrum(spectra.front(), displayState_.pre);
    }
    for (auto& bins : spectra) {
        // Every channel's bins get the same gains, read under the filter lock held through
        // hopLock_.
        ApplyBinGains(bins, gains_);
    }
    if (draw) {
        LeaveSpectrum(spectra.front(), displayState_.post);
        displayState_.spectraChanged = true;
    }
}

void CZbVSTEq::LeaveSpectrum(const common::vac& bins, std::vector<float>& target) const {
    // fftlen/2 points; bin 0 (DC) is skipped so point i holds bin i + 1, e.g. 256 points from bins
    // 1 ... 256 at fftlen 512.
    target.resize(fftlen_ / 2);
    const std::size_t count = std::min(target.size(), bins.size() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        // Magnitudes are scaled by about 5.62 (+15 dB) for the plot.
        target[i] = std::abs(bins[i + 1]) * displayScale_;
    }
}

void CZbVSTEq::ApplyFFTLen() {
    {
        std::lock_guard guard(filterLock_);
        // At fftlen 512 spectra are drawn every 6th callback.
        decimation_ = DisplayGeometry::Decimation(fftlen_);
        gains_.assign(fftlen_ / 2, 1.0f);
        if (display_) {
            displayState_.fftlen = fftlen_;
            displayState_.sampleRate = SampleRate();
            displayState_.layoutChanged = true;
            // Visibility is re-sent with the layout so the rebuilt window matches the current
            // switch.
            displayState_.visible = visible_ > 0.5f;
            displayState_.visibleChanged = true;
            // Spectra of the old length would not fit the new series, so they are cleared and not
            // flagged as new.
            displayState_.pre.clear();
            displayState_.post.clear();
            displayState_.spectraChanged = false;
        }
    }
    // Called after the scope ends; it takes the lock itself to publish the new gains of one.
    UpdateRawFilterDisplay();
}

void CZbVSTEq::UpdateRawFilterDisplay() {
    if (!display_) {
        return;
    }
    std::lock_guard guard(filterLock_);
    // The whole gain vector is copied so the window never reads gains_ while it changes.
    displayState_.gains = gains_;
    displayState_.gainsChanged = true;
}

void CZbVSTEq::CreateOLA() {
    // Freeing first means at most one engine exists at a time.
    DeleteOLA();
    inputPointers_.assign(channels_, nullptr);
    channelPointers_.assign(channels_, nullptr);
    // The block is the longer of the host's block size (at least 1) and fftlen: block 256 with
    // fftlen 1024 gives 1024, block 4096 with fftlen 512 gives 4096.
    olaBlock_ = std::max(static_cast<unsigned>(std::max(BlockSize(), 1)), FftLength());
    ola_ = std::make_unique<CZbOLA>(static_cast<unsigned>(channels_), FftLength(), olaBlock_,
                                    [this](std::vector<common::vac>& spectra) { ProcessSpectrum(spectra); });
}

void CZbVSTEq::DeleteOLA() { ola_.reset(); }

std::optional<std::string> CZbVSTEq::LoadFilter(const std::string& file, const std::string& section) {
    bool started = false;
    try {
        const platform::IniFile ini(file);
        // A missing section returns before loading_ is set, so processing is never silenced for
        // it.
        if (!ini.SectionExists(section)) {
            return std::nullopt;
        }
        started = true;
        loading_.store(true, std::memory_order_release);
        // MinFreq and MaxFreq lines write range_ at once, so they stay changed even if a later
        // line fails and the gains are kept.
        const FilterPoints points = ParseFilterSection(ini.RawSectionLines(section), [this](bool isMaximum, float f) {
            std::lock_guard guard(filterLock_);
            range_[isMaximum ? 1 : 0] = f;
        });
        InterpolateFilter(points);
        UpdateRawFilterDisplay();
    } catch (const std::exception& e) {
        // loading_ is cleared only when this call set it; the returned text names section, file
        // and cause.
        if (started) {
            loading_.store(false, std::memory_order_release);
        }
        return "Error loading filter '" + section + "' from file '" + file + "': " + e.what();
    }
    loading_.store(false, std::memory_order_release);
    return std::nullopt;
}

void CZbVSTEq::InterpolateFilter(const FilterPoints& points) {
    // fftlen is read under the lock, the interpolation runs without it, and the result is
    // installed only if the length is unchanged, since its fftlen/2 count would not fit another
    // length.
    unsigned length;
    {
        std::lock_guard guard(filterLock_);
        length = fftlen_;
    }
    common::vaf gains = InterpolateGains(points, SampleRate(), length);
    std::lock_guard guard(filterLock_);
    if (length == fftlen_) {
        gains_.swap(gains);
    }
}

int CZbVSTEq::FilterCommand(int cmd, float* buf, std::size_t cap, std::size_t* len, const char* text,
                            std::string& message) {
    // Loads section "Filter" of the named file (an empty name when text is null) and returns 1
    // whatever the outcome; the error text is shown by the caller after it drops the library lock.
    if (cmd == 4) {
        message = LoadFilter(text == nullptr ? std::string() : std::string(text), "Filter").value_or(std::string());
        return 1;
    }
    if (len == nullptr) {
        return 0;
    }
    std::lock_guard guard(filterLock_);
    switch (cmd) {
    case 0:
    case 2: {
        std::vector<float>& target = cmd == 0 ? gains_ : range_;
        // Setting needs exactly the stored count: fftlen/2 gains (256 at fftlen 512) or the 2
        // range values.
        if (*len != target.size() || buf == nullptr) {
            platform::DebugOutput("FilterFunction: command " + std::to_string(cmd) + " needs " +
                                  std::to_string(target.size()) + " values, got " + std::to_string(*len));
            return 0;
        }
        std::copy_n(buf, target.size(), target.begin());
        if (cmd == 0) {
            // filterLock_ is recursive, so UpdateRawFilterDisplay can lock it again here.
            UpdateRawFilterDisplay();
        }
        return 1;
    }
    case 1:
    case 3: {
        const std::vector<float>& source = cmd == 1 ? gains_ : range_;
        *len = source.size();
        if (buf != nullptr && cap >= source.size()) {
            std::copy(source.begin(), source.end(), buf);
        }
        return 1;
    }
    default:
        return 0;
    }
}

unsigned CZbVSTEq::FftLength() const {
    // Each getter locks and returns a copy, so callers never see a half-updated value.
    std::lock_guard guard(filterLock_);
    return fftlen_;
}

common::vaf CZbVSTEq::Gains() const {
    std::lock_guard guard(filterLock_);
    return gains_;
}

std::vector<float> CZbVSTEq::Range() const {
    std::lock_guard guard(filterLock_);
    return range_;
}

}  // namespace vorlix::plugin
