// Gains, engine command texts, cursor limits and titles of the free-search window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/QDRNVHWChannels.h"

namespace vorlix::windows {

/// Pure rules of the free-search window.
class FreeSearchRules {
public:
    /// Reference level of the sine: 20 log10(1/sqrt(2)) dB.
    static double SineReferenceLevel();

    /// The parameters of the "volume" command: "channel=" + the column of every stimulus output in
    /// column order + ";value=" + its gain, each list joined by ','. A raw output gets 1; any other
    /// DbToFactor(level - c - reference) with c its calibration value; none when some c is 0.
    static std::optional<std::string> VolumeParameters(const engine::QDRNVHWChannels& used, double level,
                                                       double reference,
                                                       const std::function<double(const std::string&)>& calibration);
    /// The parameters of the "channelmute" command: "value=" + per output column "1" for a stimulus
    /// output whose item is unchecked (items in stimulus-output order), "0" otherwise, joined by ','.
    static std::string MuteParameters(const engine::QDRNVHWChannels& used, const std::vector<bool>& checked);

    /// The sine frequency of a click: the x value, at least 1 and at most sample rate / 2.
    static double ClampFrequency(double x, double sampleRate);
    /// One 100 ms tick of the clip timer: while the engine runs the count grows by 1; true (and the
    /// count back at 0) when it reaches 100, so that the display is reset (spikes and epochs cleared).
    static bool ClipTick(int& ticks, bool engineStarted);
    /// Chart title: sine "%.1f Hz, %.1f dB", noise "Noise, %.1f dB".
    static std::string Title(bool noise, double frequency, double level);
};

}  // namespace vorlix::windows
