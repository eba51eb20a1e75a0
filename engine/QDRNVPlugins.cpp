// The filter chain of a channel: FFT filter plug-ins with filter sections or the convolution plug-in.
#include <cmath>

#include "common/model/SoundFiles.h"
#include "common/model/TQDStimuli.h"
#include "common/settings/SettingsProfile.h"
#include "common/text/Numbers.h"
#include "engine/IMainWindow.h"
#include "engine/IRunHost.h"
#include "engine/PluginNames.h"
#include "engine/QDRNV.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// The hi-pass plug-in is loaded at slot 1 and the equalisation at slot 3 of the same channel.
constexpr int kHiPassPosition = 1;
constexpr int kEqualisationPosition = 3;

// The impulse response's absolute path in the equalisations folder beside the program folder; only a
// plain file name is accepted, so the path stays inside that folder.
std::string ImpulseResponsePath(const std::string& name) {
    // Rejects ".", ".." and any name containing a slash or backslash.
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        throw VxError("Equalisation '" + name + "' invalid: must be a file name in the equalisations folder");
    }
    return platform::AbsoluteFolder(platform::ProgramDir() + "../equalisations/") + name;
}

}  // namespace

// Reads the whole impulse response and rejects it if it is empty or contains a non-finite sample.
// The check is skipped for EqualisationMethod 1, which uses filter sections instead of files, and
// when no equalisation is set. The reported sample number is one-based.
void QDRNV::CheckImpulseResponse(const std::string& name, const std::string& output) {
    if (EqualisationMethod == 1 || name.empty()) {
        return;
    }
    const std::string path = ImpulseResponsePath(name);
    common::TQDAudioData response;
    common::ReadSoundFile(path, {}, response);
    const std::string what = "Equalisation '" + path + "' of output '" + output + "' invalid: ";
    if (response.Samples.empty() || response.Samples.front().empty()) {
        throw VxError(what + "holds no samples");
    }
    std::size_t channel = 0;
    std::size_t frame = 0;
    if (common::FindNonFiniteSample(response, channel, frame)) {
        throw VxError(what + "sample " + std::to_string(frame + 1) + " is not a finite number");
    }
}

bool QDRNV::LoadOutputEqualisation(int channel, int n) {
    const std::string output = UsedOutputName(n);
    // With no output name the section is empty. LoadPlugin then still loads the hi-pass stage,
    // named " - HIPASS".
    const std::string section = output.empty() ? std::string() : GetEqualisation(output);
    CheckImpulseResponse(section, output);
    return LoadPlugin(channel, section, kEqualisationPosition, false, "");
}

// An output-side load at the equalisation slot first loads a hi-pass stage at slot 1, using the
// program "<section> - HIPASS". Failure of that stage throws, while a failure of the main load
// returns false. The FFT filter plug-in is used for the hi-pass stage and for EqualisationMethod
// 1. Otherwise the convolution plug-in is used, with the impulse response path as its program.
bool QDRNV::LoadPlugin(int channel, const std::string& section, int position, bool input, const std::string& file) {
    std::string plugin = file.empty() ? std::string(ShowFFTPlugins ? PluginEqVis : PluginEq) : file;
    if (!input && position == kEqualisationPosition &&
        !LoadPlugin(channel, section + " - HIPASS", kHiPassPosition, false, "")) {
        throw VxError("Error loading Hi-Pass filter");
    }
    const bool fftPath = EqualisationMethod == 1 || position == kHiPassPosition;
    std::string program = section;
    if (!fftPath) {
        if (section.empty()) {
            // With convolution and no section, nothing is loaded beyond the hi-pass stage.
            return true;
        }
        plugin = PluginConv;
        program = ImpulseResponsePath(section);
        int channels = 0;
        std::int64_t frames = 0;
        double rate = 0;
        common::GetSoundFileInfo(program, channels, frames, rate);
        if (channels != 1) {
            throw VxError("Equalisation '" + program + "' invalid: must have one audio channel");
        }
        const double stimulusRate = RunSampleRate();
        // The file's sample rate must equal the run rate exactly; no resampling is attempted.
        if (rate != stimulusRate) {
            throw VxError("Equalisation '" + program + "' cannot be used with current samplerate (device: " +
                          common::DoubleToStr(stimulusRate) + ", equalisation: " + common::DoubleToStr(rate) + ")");
        }
        if (EqualisationLength < 0) {
            EqualisationLength = static_cast<int>(frames);
        } else if (!AllowEqDiffLengths && frames != EqualisationLength) {
            throw VxError(
                "Equalisations with different lenghts must not be specified for simulatneously used output channels");
        }
    }
    auto addChannel = [&](CommandParams& params) -> CommandParams& {
        params.Add("input", channel);
        return params;
    };
    auto addType = [&](CommandParams& params) {
        params.Add("position", position);
        if (input) {
            params.Add("type", "input");
        }
    };
    CommandParams load;
    load.Add("filename", platform::ProgramDir() + PluginLibraryName(plugin));
    addChannel(load).Add("output", channel);
    addType(load);
    if (!SendCommand("vstload", load, true)) {
        return false;
    }
    if (fftPath) {
        CommandParams fftlen;
        fftlen.Add("parameter", "fftlen");
        // FFTLen is mapped to 0..1 as (log2 - 8) / 8. For example, 256 gives 0, 4096 gives 0.5 and
        // 65536 gives 1.
        addChannel(fftlen).AddReal("value", (std::log2(static_cast<double>(FFTLen)) - 8.0) / 8.0);
        addType(fftlen);
        if (!SendCommand("vstparam", fftlen, true)) {
            return false;
        }
    }
    if (program.empty()) {
        return true;
    }
    CommandParams name;
    // The plug-in receives the filters ini path and the program joined by "##". For convolution,
    // the program is the impulse response's absolute path.
    name.Add("programname", common::SettingsDir() + common::kFiltersIniName + "##" + program);
    addChannel(name);
    addType(name);
    return SendCommand("vstprogramname", name, true);
}

}  // namespace vorlix::engine
