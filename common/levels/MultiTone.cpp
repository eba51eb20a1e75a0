// The multi-tone test signal: equal-amplitude cosines over a band of frequency bins, peak 1.
#include "common/levels/MultiTone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/levels/ProcessRandom.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Bin numbers beyond this cannot be held as 64-bit integers without loss.
constexpr double kMaxBin = 4.0e18;

}  // namespace

// Every refusal before the vector is assigned leaves the caller's signal untouched; only the
// refusal for a missing peak leaves it filled with unnormalised sums.
void MultiToneSignal(vaf& signal, int n, double sampleRate, double lowerFrequency,
                     double upperFrequency, bool randomPhase, std::mt19937& random) {
  if (n <= 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate) || !std::isfinite(lowerFrequency) ||
      !std::isfinite(upperFrequency))
    throw platform::VxError("invalid argument in MultiToneSignal");
  // df is the bin spacing: 1000 samples at 1000 Hz give 1 Hz bins. Flooring the lower edge and
  // ceiling the upper edge widens the band outward, so 10.5 Hz alone covers bins 10 and 11.
  const double df = sampleRate / n;
  const double lowBin = std::floor(lowerFrequency / df);
  const double highBin = std::ceil(upperFrequency / df);
  // This also catches quotients that overflowed to infinity, such as an upper frequency of 1e300
  // at a rate of 1e-300.
  if (std::fabs(lowBin) > kMaxBin || std::fabs(highBin) > kMaxBin)
    throw platform::VxError("invalid argument in MultiToneSignal");
  const int64_t kLo = static_cast<int64_t>(lowBin);
  const int64_t kHi = static_cast<int64_t>(highBin);
  if (kHi < kLo) throw platform::VxError("empty frequency band in MultiToneSignal");
  const int64_t m = kHi - kLo + 1;

  std::vector<float> phases(static_cast<size_t>(m));
  for (int64_t i = 0; i < m; ++i) {
    if (randomPhase) {
      const uint32_t r = random();
      // Each phase is a multiple of 2*pi/m, picked by the draw modulo m. The generator advances
      // once per bin, so equal seeds give equal signals.
      phases[static_cast<size_t>(i)] = static_cast<float>(kTwoPi * static_cast<double>(r % m) / m);
    } else {
      // Fixed phases grow quadratically with the bin index; a single bin (m = 1) gets 2*pi.
      phases[static_cast<size_t>(i)] =
          static_cast<float>(kPi * static_cast<double>(i + 1) * static_cast<double>(i + 2) / m);
    }
  }

  signal.assign(static_cast<size_t>(n), 0.0f);
  for (int64_t k = kLo; k <= kHi; ++k) {
    // omega times j/sampleRate equals 2*pi*k*j/n, so every cosine completes a whole number of
    // cycles in the n samples.
    const double omega = kTwoPi * static_cast<double>(k) * df;
    const double phase = phases[static_cast<size_t>(k - kLo)];
    for (int j = 0; j < n; ++j)
      signal[static_cast<size_t>(j)] += static_cast<float>(std::cos(omega * (j / sampleRate) + phase));
  }

  const auto [smallest, largest] = std::minmax_element(signal.begin(), signal.end());
  // This is the larger magnitude of the two extremes, so after the division the largest sample is
  // exactly 1 or the smallest is exactly -1.
  const float peak = std::max(*largest, -*smallest);
  if (!(peak > 0.0f) || !std::isfinite(peak)) throw platform::VxError("signal without peak in MultiToneSignal");
  for (float& sample : signal) sample /= peak;
}

void MultiToneSignal(vaf& signal, int n, double sampleRate, double lowerFrequency,
                     double upperFrequency, bool randomPhase) {
  MultiToneSignal(signal, n, sampleRate, lowerFrequency, upperFrequency, randomPhase, ProcessRandom());
}

}  // namespace vorlix::common
