// Rules of the settings dialog without widgets: defaults, list choices, entry checks and messages.
#pragma once

#include <string>
#include <vector>

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::dialogs {

/// The general page and the sound-page fields kept in the main ini, as the dialog shows them.
struct GeneralSettingsText {
    bool multipleInstancesAllowed = false;
    bool saveMAT = false;
    bool saveProbeMic = false;
    bool startupInSitu = false;
    bool freeWindows = false;
    bool useCalibrator = false;
    bool autoTemplatePath = false;
    std::string style;
    std::string templatePath;
    std::string psthBinSize;
    std::string preThreshold;   ///< ms
    std::string postThreshold;  ///< ms
    std::string spikeLength;    ///< ms
    std::string searchStimLength;
    std::string searchPreStimLength;
    std::string searchRepetitionPeriod;
    std::string searchRampLength;
    std::string sampleRate;
    std::string divider;         ///< one of the divider choices
    std::string triggerOffset;   ///< ms
    bool spectralEqualisation = true;
    std::string fftLength;       ///< one of the FFT-length choices
};

/// The divider choices "1", "2", "4", "8", "16".
const std::vector<std::string>& DividerChoices();
/// The FFT-length choices "512", "1024", "2048", "4096".
const std::vector<std::string>& FFTLengthChoices();
/// The text when it is one of the choices, else the fallback.
std::string ChoiceOrDefault(const std::string& text, const std::vector<std::string>& choices,
                            const std::string& fallback);

/// Reads the [Settings] values with their defaults; the template folder defaults to
/// "<program folder>/../Templates/" made absolute; styles not offered fall back to "Windows".
GeneralSettingsText LoadGeneralSettings(const platform::IniFile& ini, const std::string& programDir,
                                        const std::vector<std::string>& styles);

/// True when the text may stand in a numeric field: digits only, and in a decimal field at most one
/// '.'; no sign, no exponent, no blanks.
bool IsNumericFieldText(const std::string& text, bool integerOnly);

/// The check of a whole "SampleRateDefault" text: a whole number above 0; empty when it is valid,
/// otherwise the message to show.
std::string CheckSampleRateText(const std::string& text);

/// What CheckSettings looks at: which roles and channels are chosen.
struct SoundSelection {
    bool driver = false;
    bool triggerIn = false;
    bool triggerOut = false;
    bool anyOutput = false;
    bool anyInput = false;
};

/// The first missing item's message ("Please select a driver." …), empty when complete.
std::string SettingsCheckMessage(const SoundSelection& selection);
/// The text appended to a check message when ignoring is offered.
inline constexpr const char* kIgnoreOffer = " Press 'OK' to ignore the error or 'Cancel' to correct it.";

/// The "Index" column: 1, 2, 3 … for the checked items in order, empty for the others.
std::vector<std::string> IndexColumn(const std::vector<bool>& checked);
/// The "Calibration" column: "raw output" for a raw output, else the value as decimal text.
std::string CalibrationColumnText(bool raw, double value);
/// The "Equalisation" column: "(internal)" for spectral equalisation, else the impulse response name.
std::string EqualisationColumnText(bool spectral, const std::string& impulseResponse);
/// The "Hi-Pass" column: the frequency when above 0, else empty.
std::string HiPassColumnText(double frequency);
/// The "Band-Pass" column: "<lower> - <upper>" when both are above 0, else empty.
std::string BandPassColumnText(double lower, double upper);
/// The "Probe-Microphone" column: "raw output" for a raw output, else the in-situ input's name.
std::string ProbeMicColumnText(bool raw, const std::string& input);
/// The "Calibrated" column: "1" when the output is not raw, has an input and its section exists.
std::string CalibratedColumnText(bool raw, const std::string& input, bool sectionExists);

/// One pop-up menu item's state.
struct MenuItemState {
    bool enabled = false;
    bool visible = true;
};

/// The output list's menu: Calibrate, Remove Calibration Value, Raw Output, Select and Remove
/// Impulse Response, Edit Spectral Equalisation, Set and Remove Hi-Pass.
struct OutputMenuStates {
    MenuItemState calibrate, removeCalibration, rawOutput, selectImpulse, removeImpulse, editSpectral,
        setHiPass, removeHiPass;
};
/// The output list's menu from the selection count, the selected item's check and raw state and the
/// equalisation method.
OutputMenuStates OutputMenu(int selected, bool checked, bool raw, bool spectral);

/// The in-situ list's menu: Select and Remove Input Channel, Raw Output, Calibrate Microphone,
/// "Remove Calibration ", Set and Remove Hi-Pass.
struct InSituMenuStates {
    MenuItemState selectInput, removeInput, rawOutput, calibrateMicrophone, removeCalibration, setHiPass,
        removeHiPass;
};
/// The in-situ list's menu from the selection count, check and raw state and whether the item has
/// a probe-microphone input.
InSituMenuStates InSituMenu(int selected, bool checked, bool raw, bool hasProbeInput);
/// The input list's menu (Set and Remove Band-Pass): enabled with exactly one selected item.
MenuItemState InputMenuItem(int selected);

/// The high-pass entry check against half the sample rate: empty when valid, else the message.
std::string CheckHiPassEntry(double frequency, double halfSampleRate);
/// The band-pass entry check (both within (0, half) and lower < upper): empty or the message.
std::string CheckBandPassEntry(double lower, double upper, double halfSampleRate);

}  // namespace vorlix::dialogs
