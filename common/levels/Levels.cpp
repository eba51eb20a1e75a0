// Levels in decibels and linear factors, RMS levels of float signals.
#include "common/levels/Levels.h"

#include <cmath>

namespace vorlix::common {

double DbToFactor(double dB) {
  // Above 740 dB the factor is clamped to 1e37 rather than computed, and -740 dB or below gives
  // exactly 0, which FactorToDb maps back to -740.
  if (dB > 740.0) return 1e37;
  if (dB <= -740.0) return 0.0;
  return std::pow(10.0, dB / 20.0);
}

double FactorToDb(double factor) {
  if (factor < 1e-37) return -740.0;
  if (factor > 1e37) return 740.0;
  return 20.0 * std::log10(factor);
}

double GetRmsDb(const vaf& signal) {
  // Empty input returns the silence level -740 before the mean would divide by a zero size.
  if (signal.empty()) return FactorToDb(0.0);
  float sum = 0.0f;
  for (float sample : signal) sum += sample * sample;
  const float mean = sum / static_cast<float>(signal.size());
  return FactorToDb(std::sqrt(mean));
}

double FloorToHundredths(double x) { return std::floor(x * 100.0) / 100.0; }

}  // namespace vorlix::common
