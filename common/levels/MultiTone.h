// The multi-tone test signal: equal-amplitude cosines over a band of frequency bins, peak 1.
#pragma once

#include <random>

#include "common/text/Types.h"

namespace vorlix::common {

/// Fills signal with n samples: cosines of every bin from floor(lower/df) to ceil(upper/df)
/// (df = rate/n), random phases in m steps drawn from random or Schroeder phases, divided by
/// the peak magnitude. Throws VxError for n <= 0, rate <= 0, non-finite arguments, an empty band
/// or a signal without peak.
void MultiToneSignal(vaf& signal, int n, double sampleRate, double lowerFrequency,
                     double upperFrequency, bool randomPhase, std::mt19937& random);

/// MultiToneSignal drawing random phases from ProcessRandom().
void MultiToneSignal(vaf& signal, int n, double sampleRate, double lowerFrequency,
                     double upperFrequency, bool randomPhase);

}  // namespace vorlix::common
