// Filter sections: reading frequency=gain points from the lines of an ini section and placing them on FFT bins.
#include "plugin/eq/FilterSection.h"

#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/core/VxError.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vorlix::plugin {

namespace {

// Removes control characters and blanks from both ends.
std::string Trim(std::string_view text) {
    // Every byte up to the space, tabs and carriage returns included, counts as blank.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// A line split at its first '='; a line without '=' has an empty key.
struct Entry {
    std::string key;
    std::string value;
};

Entry SplitLine(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
        // An empty key marks the line for skipping in both loops of ParseFilterSection.
        return {};
    }
    return {Trim(std::string_view(line).substr(0, equals)), Trim(std::string_view(line).substr(equals + 1))};
}

float RangeValue(const std::string& value, const char* message) {
    // A non-numeric value throws the given message unwrapped, since header lines are outside the
    // per-line wrapping.
    if (!common::IsDouble(value)) {
        throw platform::VxError(message);
    }
    return static_cast<float>(common::StrToDouble(value));
}

// Reads one point line; throws VxError with the unwrapped message.
void ReadPoint(const Entry& entry, bool linear, float& last, FilterPoints& points) {
    // The key must parse as a number; the header loop stops only at such keys.
    if (!common::IsDouble(entry.key)) {
        throw platform::VxError("non-float frequency detected: " + entry.key);
    }
    const float frequency = static_cast<float>(common::StrToDouble(entry.key));
    if (frequency < 0.0f) {
        throw platform::VxError("Negative frequencies not allowed!");
    }
    // last starts at -1, so a first point at 0 Hz passes; each later frequency must be strictly
    // greater.
    if (frequency <= last) {
        throw platform::VxError("frequencies must be sorted ascending (no duplicates)");
    }
    last = frequency;
    if (!common::IsDouble(entry.value)) {
        throw platform::VxError("non-float gain detected: " + entry.value);
    }
    float gain = static_cast<float>(common::StrToDouble(entry.value));
    if (!linear) {
        // Gains are in dB unless lin=1: -6 becomes about 0.501.
        gain = DbToGain(gain);
    }
    points.frequencies.push_back(frequency);
    points.gains.push_back(gain);
}

}  // namespace

float DbToGain(float x) { return std::pow(10.0f, x / 20.0f); }

// Zero and negative gains map to -1000 dB, so log10 never sees them.
float GainToDb(float x) { return x <= 0.0f ? -1000.0f : 20.0f * std::log10(x); }

FilterPoints ParseFilterSection(const std::vector<std::string>& lines, const RangeSink& range) {
    bool linear = false;
    std::size_t first = 0;
    // Settings lines are read until the first numeric key; unknown keys and lines without '=' are
    // passed over.
    for (; first < lines.size(); ++first) {
        const Entry entry = SplitLine(lines[first]);
        if (entry.key.empty()) {
            continue;
        }
        if (common::IsDouble(entry.key)) {
            break;
        }
        if (common::SameTextAscii(entry.key, "lin")) {
            // Only the exact text "1" turns linear gains on; any other value, "true" included,
            // keeps dB.
            linear = entry.value == "1";
        } else if (common::SameTextAscii(entry.key, "minfreq")) {
            range(false, RangeValue(entry.value, "Invalid MinFreq detected"));
        } else if (common::SameTextAscii(entry.key, "maxfreq")) {
            range(true, RangeValue(entry.value, "Invalid MaxFreq detected"));
        }
    }
    // This counts lines from the first point on, not parsed points; InterpolateGains checks the
    // point count again.
    if (lines.size() - first < 2) {
        throw platform::VxError("At least two values needed in 'Filter' section");
    }

    FilterPoints points;
    float last = -1.0f;
    // i counts from the first point line and is the line number reported in the error text.
    for (std::size_t i = 0; first + i < lines.size(); ++i) {
        const std::string& line = lines[first + i];
        const Entry entry = SplitLine(line);
        if (entry.key.empty()) {
            continue;
        }
        try {
            ReadPoint(entry, linear, last, points);
        } catch (const platform::VxError& e) {
            // The inner message is wrapped with the offending line and its number.
            throw platform::VxError("Filter File: format 'frequency=gain' expected (error: '" + std::string(e.what()) +
                                    "' in line '" + line + "', linenumber " + std::to_string(i) +
                                    " of section 'Filter')");
        }
    }
    return points;
}

common::vaf InterpolateGains(const FilterPoints& points, float sampleRate, unsigned fftlen) {
    const std::size_t count = points.frequencies.size();
    if (count < 2) {
        throw platform::VxError("Filter contains less than 2 values!");
    }
    // Interpolation runs on dB values, so gains change linearly in dB between points.
    common::vaf db(count);
    std::transform(points.gains.begin(), points.gains.end(), db.begin(), GainToDb);
    const float* freq = points.frequencies.data();

    const float df = sampleRate / static_cast<float>(fftlen);
    common::vaf gains(fftlen / 2);
    // Since bin frequencies only grow, k never moves back and the whole pass is linear in bins
    // plus points.
    std::size_t k = 0;  // the first point whose frequency is not below f; f only grows
    for (unsigned b = 0; b < gains.size(); ++b) {
        // Bin b sits at b df, so bin 0 is 0 Hz; there are fftlen/2 bins.
        const float f = static_cast<float>(b) * df;
        float gain;
        // Below the first point the first gain holds, above the last point the last one.
        if (f <= freq[0]) {
            gain = db[0];
        } else if (f >= freq[count - 1]) {
            gain = db[count - 1];
        } else {
            while (k < count && freq[k] < f) {
                ++k;
            }
            if (k == count) {
                throw platform::VxError("filter interpolation error 1");
            }
            if (freq[k] == f) {
                gain = db[k];
            } else {
                if (k == 0) {
                    throw platform::VxError("filter interpolation error 2");
                }
                // Points 100 Hz at 0 dB and 200 Hz at -6 dB give, at 150 Hz, t = 0.5 and -3 dB, a
                // gain of about 0.708.
                const double t = (static_cast<double>(f) - freq[k - 1]) / (static_cast<double>(freq[k]) - freq[k - 1]);
                gain = static_cast<float>(db[k - 1] + t * (static_cast<double>(db[k]) - db[k - 1]));
            }
        }
        // Every bin is converted back from dB to a linear gain.
        gains[b] = DbToGain(gain);
    }
    return gains;
}

}  // namespace vorlix::plugin
