// Levels in decibels and linear factors, RMS levels of float signals.
#pragma once

#include "common/text/Types.h"

namespace vorlix::common {

/// 10^(dB/20); 1e37 when dB > 740, 0 when dB <= -740.
double DbToFactor(double dB);

/// 20*log10(factor); -740 when factor < 1e-37 (silence, also negative factors), 740 when > 1e37.
double FactorToDb(double factor);

/// FactorToDb of the root mean square of the signal (single-precision sums); -740 when empty.
double GetRmsDb(const vaf& signal);

/// floor(x * 100) / 100.
double FloorToHundredths(double x);

}  // namespace vorlix::common
