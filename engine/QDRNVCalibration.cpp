// The calibration set-ups: level calibration of one output and the FFT editor's spectral set-up.
#include <cmath>

#include "common/model/TQDFilters.h"
#include "common/text/TextTools.h"
#include "engine/IMainWindow.h"
#include "engine/IRunHost.h"
#include "engine/ISettingsOwner.h"
#include "engine/PluginNames.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// Plugin position used for every calibration plugin load and for the vstprogram query that fetches
// the filter callback.
constexpr int kCalibrationPosition = 3;
// Spectral set-up types. InitSpectralCalibration gives 0 and 1 their own input rules and sends
// every other value to the in-situ branch. LoadSpectralChain gives 0 and 3 their own chains and
// sends every other value, 1 included, to its last branch.
constexpr int kSpectralWithReference = 0;
constexpr int kSpectralReferenceStep = 1;
constexpr int kSpectralInSitu = 3;

}  // namespace

// The ramp length is a twentieth of a second in samples, floored. For example, 48000 Hz gives 2400
// and 44100 Hz gives 2205. Each procedure key is added only when the host gives a non-null
// pointer.
void QDRNV::AddCalibrationParams(CommandParams& params, double rate) {
    const EngineProcedures procedures = Host().Procedures();
    params.Add("ramplen", static_cast<std::int64_t>(std::floor(rate / 20))).AddReal("samplerate", rate);
    AddProcedure(params, "extprevstproc", reinterpret_cast<const void*>(procedures.PreVST));
    AddProcedure(params, "extpostvstproc", reinterpret_cast<const void*>(procedures.PostVST));
}

// A VxError is caught: the engine is exited and the error is shown. A false from ReadSettings,
// Exit, the init command or LoadPlugin returns false without the catch running, so that path shows
// no error and does not exit here.
bool QDRNV::InitCalibration(int output, bool withReferenceMic) {
    if (!ReadSettings(true, true)) {
        return false;
    }
    try {
        if (!Exit()) {
            return false;
        }
        {
            std::lock_guard lock(Lock);
            // The calibration signal position restarts at 0 under Lock before a new signal is
            // built below.
            CalibrationSignalPos = 0;
        }
        CalibrationMode.store(1);
        const double rate = RunSampleRate();
        // Check only shows a message and never stops the set-up, so a name mismatch still
        // continues.
        Check(OutputNameMatches(output), "error B QDRNV::InitCalibration");
        const std::string name = HWChannels.GetChannelName(output, RowOutputs);
        double low = 0;
        double high = 0;
        // The upper bound passed in is the Nyquist frequency, for example 24000 for 48000 Hz. When
        // the filter range comes back with low above high, no band is left to play and the set-up
        // throws.
        Host().Filters().GetFilterRange(name, low, high, rate / 2, window_.IsInSituMode());
        if (low > high) {
            throw VxError("No usable frequency range for output '" + name + "'");
        }
        MakeCalibrationSignal(static_cast<float>(low), static_cast<float>(high), 1, 0);

        CommandParams params;
        AddDriverParams(params).Add("output", output);
        // With a reference microphone the engine also records: a missing microphone throws, and
        // the recording file is disabled unless Debug/RecSave is true.
        if (withReferenceMic) {
            const int mic = HWChannels.GetReferenceMicChannel();
            if (mic < 0) {
                throw VxError("reference microphone not configured");
            }
            params.Add("input", mic);
            if (!settings_.MainIni().ReadBool("Debug", "RecSave", false)) {
                params.Add("recfiledisable", 1);
            }
            AddProcedure(params, "extrecpostvstproc", reinterpret_cast<const void*>(Host().Procedures().RecPostVST));
        }
        AddCalibrationParams(params, rate);
        params.Add("force", 1).Add("recprocesseddata", 1).Add("autocleardata", 1);
        AddLogFile(params);
        if (!SendCommand("init", params, true)) {
            return false;
        }
        // The same name check runs again after init.
        Check(OutputNameMatches(output), "error B QDRNV::InitCalibration");
        // Set to -1 before the plugin load, as LoadChains and the spectral set-up also do.
        EqualisationLength = -1;
        if (!LoadPlugin(0, GetEqualisation(name), kCalibrationPosition, false, "")) {
            return false;
        }
        if (ShowMixer) {
            SendCommand("showmixer;topmost=1");
        }
        if (ShowTracks) {
            SendCommand("showtracks");
        }
        // Volume and start failures throw rather than return, so the catch exits the engine. A
        // start length of 0 is passed as is.
        if (!SendCommand("volume", CommandParams().Add("value", 0), true)) {
            throw VxError("error setting volume for calibration");
        }
        if (!SendCommand("start", CommandParams().Add("length", 0), true)) {
            throw VxError("error running RNV for calibration");
        }
        return true;
    } catch (const VxError& e) {
        Exit();
        window_.ShowError(std::string("Error initializing RNV calibration for Vorlix: ") + e.what());
        return false;
    }
}

// Returns the calibration plugin's filter callback, or nullptr on any failure. Unlike
// InitCalibration, a failed Exit or init throws here, so the catch exits the engine and shows the
// error in those cases too.
FilterFunction QDRNV::InitSpectralCalibration(int output, int type) {
    if (!ReadSettings(true, true)) {
        return nullptr;
    }
    try {
        if (!Exit()) {
            throw VxError("cannot Exit RNV");
        }
        // Only shows a message when the reference microphone differs from MicIn. The set-up
        // continues either way.
        Check(HWChannels.GetReferenceMicChannel() == MicIn, "error A QDRNV::InitSpectralCalibration");
        CalibrationMode.store(2);
        const double rate = RunSampleRate();
        const std::string name = HWChannels.GetChannelName(output, RowOutputs);
        const int mic = HWChannels.GetReferenceMicChannel();
        platform::IniFile& ini = settings_.MainIni();

        CommandParams params;
        AddDriverParams(params).Add("output", output);
        // Type 0 records from the reference microphone only when one is configured, and type 1
        // requires it. Any other type records from the output's in-situ input channel, which must
        // be configured.
        if (type == kSpectralWithReference) {
            if (mic >= 0) {
                params.Add("input", mic);
            }
        } else if (type == kSpectralReferenceStep) {
            if (mic < 0) {
                throw VxError("Reference microphone input channel not configured.");
            }
            params.Add("input", mic);
        } else {
            Check(OutputNameMatches(output), "error B QDRNV::InitSpectralCalibration");
            const int probe = GetInSituInputChannel(name);
            if (probe < 0) {
                throw VxError("In-situ input channel for output '" + name + "' not configured.");
            }
            params.Add("input", probe);
        }
        if (!ini.ReadBool("Debug", "RecSave", false)) {
            params.Add("recfiledisable", 1);
        }
        AddCalibrationParams(params, rate);
        AddProcedure(params, "extrecpostvstproc", reinterpret_cast<const void*>(Host().Procedures().RecPostVST));
        params.Add("force", 1).Add("recprocesseddata", 1).Add("autocleardata", 1);
        AddLogFile(params);
        if (!SendCommand("init", params, true)) {
            throw VxError("'init' failed");
        }
        if (ShowMixer) {
            SendCommand("showmixer;topmost=1");
        }
        if (ini.ReadBool("Debug", "DebugSave", false)) {
            SendCommand("debugsave;value=1;");
        }
        EqualisationLength = -1;
        // LoadSpectralChain throws VxError on a failed plugin load, which the catch below handles.
        LoadSpectralChain(output, type);

        // For types 0 and 3 the calibration plugin sits in the output chain, so the query has no
        // type key. Every other type asks the input chain with type=input.
        const bool outputSide = type == kSpectralWithReference || type == kSpectralInSitu;
        CommandParams program;
        if (!outputSide) {
            program.Add("type", "input");
        }
        program.Add("userconfig", 1).Add("program", 1).Add("position", kCalibrationPosition);
        std::string reply;
        if (!SendCommand("vstprogram", program, false, &reply)) {
            throw VxError(outputSide ? "error retrieving vstprogram/userconfig of output cal-plugin"
                                     : "error retrieving vstprogram/userconfig of input cal-plugin");
        }
        std::uintptr_t address = 0;
        // The reply's "program" value is parsed as an address and must lie inside the calibration
        // plugin before it is cast to a callback.
        if (!ParseAddress(common::GetKeyValue(reply, "program"), address) || !InCalibrationPlugin(address)) {
            throw VxError("error retrieving FilterFunction callback from eq-plugin");
        }
        const auto function = reinterpret_cast<FilterFunction>(address);
        // Kept in an atomic so CalibrationFilterFunction returns it later. A failed set-up does
        // not overwrite the last stored callback.
        filterFunction_.store(function);
        return function;
    } catch (const VxError& e) {
        Exit();
        window_.ShowError(std::string("Error initializing RNV spectral calibration for Vorlix: ") + e.what());
        return nullptr;
    }
}

void QDRNV::LoadSpectralChain(int output, int type) {
    const std::string name = HWChannels.GetChannelName(output, RowOutputs);
    // ShowFFTPlugins picks the plugin variant with the display.
    const std::string calibrationPlugin = ShowFFTPlugins ? PluginCalVis : PluginCal;
    // Turns a false from LoadPlugin into a VxError carrying the given text.
    auto load = [this](int position, const std::string& section, bool input, const std::string& file,
                       const char* failure) {
        if (!LoadPlugin(0, section, position, input, file)) {
            throw VxError(failure);
        }
    };
    if (type == kSpectralWithReference) {
        Check(OutputNameMatches(output), "error A QDRNV::InitSpectralCalibration");
        load(kCalibrationPosition, GetEqualisation(name), false, calibrationPlugin,
             "error loading output cal-plugin for filtering");
    } else if (type == kSpectralInSitu) {
        Check(OutputNameMatches(output), "error B QDRNV::InitSpectralCalibration");
        const std::string section = GetProbeMicSection(name);
        if (section.empty() || !Host().Filters().Ini().SectionExists(section)) {
            throw VxError("probe microphone is not calibrated");
        }
        load(kCalibrationPosition, section, true, "", "error loading input cal-plugin for filtering");
        load(kCalibrationPosition, "", false, calibrationPlugin, "error loading output plugin");
    } else {
        // Debug/CalInsituMicTest loads a dummy section on the output and an extra calibration
        // plugin on input position 0. Otherwise the output slot gets no section and no file. Both
        // cases end with the calibration plugin on input position 3.
        if (settings_.MainIni().ReadBool("Debug", "CalInsituMicTest", false)) {
            load(kCalibrationPosition, "test.ini##DUMMY1", false, "", "error loading output plugin");
            load(0, "", true, calibrationPlugin, "error loading input cal-plugin for filtering");
        } else {
            load(kCalibrationPosition, "", false, "", "error loading output plugin");
        }
        load(kCalibrationPosition, "", true, calibrationPlugin, "error loading input  cal-plugin for filtering");
    }
}

// Returns nullptr until a spectral set-up succeeds.
FilterFunction QDRNV::CalibrationFilterFunction() const {
    return filterFunction_.load();
}

}  // namespace vorlix::engine
