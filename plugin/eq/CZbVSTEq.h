// The FFT overlap-add equaliser effect: gains per FFT bin from a filter section named by the program name.
#pragma once

#include "common/text/Types.h"
#include "plugin/eq/DisplayState.h"
#include "plugin/eq/EqDisplay.h"
#include "plugin/eq/FilterSection.h"
#include "plugin/ola/CZbOLA.h"
#include "platform/core/PriorityMutex.h"
#include "plugin/vst/EffectBase.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::plugin {

/// The build switches of one plug-in library.
struct EqVariant {
    bool display = false;      ///< the library has a display window
    bool calibration = false;  ///< the library publishes the filter function
    EqDisplayFactory makeDisplay = nullptr;  ///< makes the display window (display libraries only)
};

/// Mono FFT overlap-add filter. The output is the input filtered by the gains and delayed by exactly fftlen
/// samples while resumed and enabled; suspended or disabled it passes the input unchanged.
class CZbVSTEq : public EffectBase {
public:
    /// Makes a suspended effect with gains of one, fftlen 512 and the range [100, 0.375 x sample rate].
    CZbVSTEq(VxHostCallback host, EqVariant variant);
    /// Leaves the current-instance slot (calibration variants) and frees the engine.
    ~CZbVSTEq() override;

    /// Sets "fftlen" (index 0, only while suspended), "visible" (1) or "enabled" (2).
    void setParameter(int32_t index, float value) override;
    /// The value of a parameter; 0 for unknown indexes.
    float getParameter(int32_t index) override;
    /// Filters the inputs into the outputs; any frame count keeps the latency at exactly fftlen.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    /// Stores the name "<ini path>##<section>" and loads that section.
    void setProgramName(const char* name) override;
    /// The stored program name, or "(empty)".
    std::string getProgramName() override;
    /// One blank for every parameter.
    std::string getParameterLabel(int32_t index) override;
    /// fftlen as a number, "true" or "false" for the switches.
    std::string getParameterDisplay(int32_t index) override;
    /// "fftlen", "visible", "enabled".
    std::string getParameterName(int32_t index) override;
    /// Calls stopProcess.
    void suspend() override;
    /// Calls startProcess.
    void resume() override;
    /// Category effect (1).
    intptr_t getPlugCategory() override;
    /// "VX-Equalizer".
    std::string getEffectName() override;
    /// The maker's name.
    std::string getVendorString() override;
    /// "ZbVSTEqVX".
    std::string getProductString() override;
    /// 1000.
    intptr_t getVendorVersion() override;
    /// Calibration variants: 1234 writes the filter function's address as unsigned decimal text.
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    /// Creates the overlap-add engine.
    intptr_t startProcess() override;
    /// Frees the overlap-add engine.
    intptr_t stopProcess() override;

    /// Processes one call: bypass, silence while loading, or the engine.
    virtual void DoProcess(float** inputs, float** outputs, std::size_t frames);
    /// Loads a filter section of an ini file; the error text when it fails (nothing is shown here). A missing
    /// file or section changes nothing.
    virtual std::optional<std::string> LoadFilter(const std::string& file, const std::string& section);

    /// Turns points into fftlen/2 bin gains and installs them.
    void InterpolateFilter(const FilterPoints& points);
    /// The filter function's command on this effect; 1 when it acted (see FilterFunction). A load error's
    /// text goes to `message` for the caller to show once it holds no lock.
    int FilterCommand(int cmd, float* buf, std::size_t cap, std::size_t* len, const char* text, std::string& message);

    /// The current FFT length.
    unsigned FftLength() const;
    /// A copy of the gains.
    common::vaf Gains() const;
    /// The frequency range [minimum, maximum] in Hz.
    std::vector<float> Range() const;
    /// True when this effect owns a display window.
    bool HasDisplay() const { return display_ != nullptr; }
    /// Leaves the current gains for the display window to draw.
    virtual void UpdateRawFilterDisplay();

private:
    void ApplyFFTLen();
    void CreateOLA();
    void DeleteOLA();
    // The gains of one hop, under the filter lock (taken through hopLock_).
    void ProcessSpectrum(std::vector<common::vac>& spectra);
    void RunEngine(float** inputs, float** outputs, std::size_t frames);
    void SilenceOutputs(float** outputs, std::size_t frames) const;
    void LeaveSpectrum(const common::vac& bins, std::vector<float>& target) const;

    EqVariant variant_;
    std::string programName_;
    unsigned fftlen_ = 512;
    std::atomic<float> enabled_{1.0f};
    std::atomic<float> visible_{1.0f};
    std::atomic<bool> loading_{false};
    common::vaf gains_;
    std::vector<float> range_;
    std::size_t channels_ = 1;
    std::vector<const float*> inputPointers_;
    std::vector<float*> channelPointers_;
    // Shared by the processing thread with the host's and the display's: it lends its holder their priority.
    mutable platform::PriorityMutex filterLock_{platform::PriorityMutex::Kind::Recursive};
    // The processing thread's hold on filterLock_ during one engine call (lock order: engine, then filter).
    std::unique_lock<platform::PriorityMutex> hopLock_{filterLock_, std::defer_lock};
    std::unique_ptr<CZbOLA> ola_;
    unsigned olaBlock_ = 0;  // the engine's block length: the longest piece one DoOLA call takes
    unsigned decimation_ = 1;
    float displayScale_ = 1.0f;
    DisplayState displayState_;  // guarded by filterLock_
    std::unique_ptr<EqDisplay> display_;
};

}  // namespace vorlix::plugin
