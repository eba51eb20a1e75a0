// Gains and engine command texts of the free search.
#include "windows/core/FreeSearchRules.h"

#include <algorithm>
#include <cmath>

#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "windows/core/FixedFormat.h"

namespace vorlix::windows {

// 1/sqrt(2) is about 0.7071, which gives about -3.01 dB.
double FreeSearchRules::SineReferenceLevel() { return common::FactorToDb(1.0 / std::sqrt(2.0)); }

std::optional<std::string> FreeSearchRules::VolumeParameters(
    const engine::QDRNVHWChannels& used, double level, double reference,
    const std::function<double(const std::string&)>& calibration) {
    std::string channels;
    std::string values;
    // Columns that are not stimulus outputs give no entry in either list.
    for (int column = 0; column < used.GetCount(engine::RowOutputs); ++column) {
        if (!used.IsOutput(column)) continue;
        double gain = 1.0;
        // A raw output keeps gain 1 whatever the level.
        if (!used.IsRaw(column)) {
            const double c = calibration(used.GetChannelName(column, engine::RowOutputs));
            // A calibration value of 0 counts as missing, and then no command is produced at all.
            if (c == 0.0) return std::nullopt;
            // Example: level 60, c = 100, reference -3.01 gives -36.99 dB, so the factor is about
            // 0.0141.
            gain = common::DbToFactor(level - c - reference);
        }
        channels += std::to_string(column) + ",";
        values += common::DoubleToStr(gain) + ",";
    }
    // Each list drops its trailing comma; with no stimulus outputs the text is "channel=;value=".
    if (!channels.empty()) channels.pop_back();
    if (!values.empty()) values.pop_back();
    return "channel=" + channels + ";value=" + values;
}

std::string FreeSearchRules::MuteParameters(const engine::QDRNVHWChannels& used, const std::vector<bool>& checked) {
    std::string list;
    std::size_t item = 0;
    // Unlike VolumeParameters, every output column gets an entry. With outputs [stimulus, other,
    // stimulus] and checked [true, false], the result is "0,0,1".
    for (int column = 0; column < used.GetCount(engine::RowOutputs); ++column) {
        bool mute = false;
        if (used.IsOutput(column)) {
            // A stimulus output with no matching checked item is not muted.
            mute = item < checked.size() && !checked[item];
            ++item;
        }
        list += mute ? "1," : "0,";
    }
    if (!list.empty()) list.pop_back();
    return "value=" + list;
}

double FreeSearchRules::ClampFrequency(double x, double sampleRate) {
    // Example: at 48000 Hz, x = 30000 gives 24000 and x = 0.2 gives 1.
    return std::min(std::max(x, 1.0), sampleRate / 2.0);
}

bool FreeSearchRules::ClipTick(int& ticks, bool engineStarted) {
    // While the engine is stopped the count is left untouched.
    if (!engineStarted) return false;
    // 100 ticks of 100 ms reset the display every 10 s.
    if (++ticks < 100) return false;
    ticks = 0;
    return true;
}

std::string FreeSearchRules::Title(bool noise, double frequency, double level) {
    // FixedFormat rounds halves away from zero, so 62.25 dB is shown as "62.3 dB".
    const std::string levelText = FixedFormat::Format(level, 1) + " dB";
    if (noise) return "Noise, " + levelText;
    return FixedFormat::Format(frequency, 1) + " Hz, " + levelText;
}

}  // namespace vorlix::windows
