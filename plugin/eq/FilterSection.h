// Filter sections: reading frequency=gain points from the lines of an ini section and placing them on FFT bins.
#pragma once

#include "common/text/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace vorlix::plugin {

/// The points of a filter: ascending frequencies in Hz and linear gains.
struct FilterPoints {
    common::vaf frequencies;
    common::vaf gains;
};

/// Receives a frequency-range end from the header as soon as it is read: isMaximum, value in Hz.
using RangeSink = std::function<void(bool isMaximum, float frequency)>;

/// Reads the header entries and the points of a section's lines (trimmed, in file order). Range ends go to
/// `range` as they are read, so they stay set when a later line fails. Throws VxError with the message.
FilterPoints ParseFilterSection(const std::vector<std::string>& lines, const RangeSink& range);

/// Gains for the bins b = 0 ... fftlen/2 - 1 at b * sampleRate / fftlen, interpolated linearly in dB between
/// the points and held at both ends, in one pass over bins and points. Throws VxError for fewer than 2 points.
common::vaf InterpolateGains(const FilterPoints& points, float sampleRate, unsigned fftlen);

/// 10^(x/20).
float DbToGain(float x);
/// 20 log10(x), and -1000 for x <= 0.
float GainToDb(float x);

}  // namespace vorlix::plugin
