// Tests of the multi-tone test signal: band edges, normalisation, phases and refusals.
#include "common/levels/MultiTone.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <gtest/gtest.h>

#include "common/levels/ProcessRandom.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// Magnitude of DFT bin k of the signal.
double BinMagnitude(const vaf& signal, int k) {
  std::complex<double> sum;
  // n is held as a double so that k * j / n is a floating-point division.
  const double n = static_cast<double>(signal.size());
  for (size_t j = 0; j < signal.size(); ++j) sum += std::polar(double(signal[j]), -6.283185307179586 * k * j / n);
  return std::abs(sum);
}

// Bins among 0 .. last whose magnitude is above a thousandth of the largest.
std::vector<int> UsedBins(const vaf& signal, int last) {
  std::vector<double> magnitudes;
  for (int k = 0; k <= last; ++k) magnitudes.push_back(BinMagnitude(signal, k));
  // The threshold is relative, so leakage below a thousandth of the strongest bin does not count
  // as used. last must be at least 0, or magnitudes is empty and this dereference has no element.
  const double largest = *std::max_element(magnitudes.begin(), magnitudes.end());
  std::vector<int> used;
  for (int k = 0; k <= last; ++k)
    if (magnitudes[k] > largest * 1e-3) used.push_back(k);
  return used;
}

float PeakMagnitude(const vaf& signal) {
  const auto [smallest, largest] = std::minmax_element(signal.begin(), signal.end());
  // This uses the same peak rule as MultiToneSignal, so a normalised signal must give exactly
  // 1.0f.
  return std::max(*largest, -*smallest);
}

TEST(MultiToneTest, CoversTheBinsOfTheBandWithPeakOne) {
  vaf signal;
  // One generator serves both passes, and only the random-phase pass draws from it.
  std::mt19937 random(1);
  for (bool randomPhase : {false, true}) {
    SCOPED_TRACE(randomPhase);
    // 44100 samples at 44100 Hz give 1 Hz bins, so 100 to 200 Hz means bins 100 to 200, 101 in
    // all. Scanning up to bin 300 shows that nothing lands above the band.
    MultiToneSignal(signal, 44100, 44100.0, 100.0, 200.0, randomPhase, random);
    ASSERT_EQ(signal.size(), 44100u);
    EXPECT_EQ(PeakMagnitude(signal), 1.0f);
    const std::vector<int> used = UsedBins(signal, 300);
    ASSERT_EQ(used.size(), 101u);
    EXPECT_EQ(used.front(), 100);
    EXPECT_EQ(used.back(), 200);
  }
}

TEST(MultiToneTest, BandOfOneFrequencyHasOneOrTwoBins) {
  struct Case {
    double frequency;
    std::vector<int> bins;
  };
  // 1000 samples at 1000 Hz: bins are 1 Hz apart.
  const Case cases[] = {{10.0, {10}}, {10.5, {10, 11}}, {0.5, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    vaf signal;
    MultiToneSignal(signal, 1000, 1000.0, c.frequency, c.frequency, false);
    EXPECT_EQ(UsedBins(signal, 20), c.bins);
    EXPECT_EQ(PeakMagnitude(signal), 1.0f);
  }
}

TEST(MultiToneTest, RandomPhasesFollowTheGenerator) {
  vaf first, again, other, fromProcess;
  std::mt19937 a(7), b(7), c(8);
  // 512 samples at 48000 Hz give 93.75 Hz bins, so this band covers bins 10 to 54.
  MultiToneSignal(first, 512, 48000.0, 1000.0, 5000.0, true, a);
  MultiToneSignal(again, 512, 48000.0, 1000.0, 5000.0, true, b);
  MultiToneSignal(other, 512, 48000.0, 1000.0, 5000.0, true, c);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  // Reseeding with 7 puts the process generator in the same state as a, so the overload without a
  // generator reproduces first.
  SeedProcessRandom(7);
  MultiToneSignal(fromProcess, 512, 48000.0, 1000.0, 5000.0, true);
  EXPECT_EQ(fromProcess, first);
}

TEST(MultiToneTest, RefusesEmptyBandsAndBadArguments) {
  struct Case {
    int n;
    double rate, lower, upper;
    const char* message;
  };
  const double nan = std::nan("");
  // When lower is above upper, validation still passes but the bins run from 200 down to 100,
  // which gives the empty-band message. The last case passes the finiteness checks, but its bin
  // numbers overflow to infinity.
  const Case cases[] = {
      {44100, 44100.0, 200.0, 100.0, "empty frequency band in MultiToneSignal"},
      {0, 44100.0, 100.0, 200.0, "invalid argument in MultiToneSignal"},
      {-5, 44100.0, 100.0, 200.0, "invalid argument in MultiToneSignal"},
      {100, 0.0, 100.0, 200.0, "invalid argument in MultiToneSignal"},
      {100, 44100.0, nan, 200.0, "invalid argument in MultiToneSignal"},
      {100, 44100.0, 100.0, INFINITY, "invalid argument in MultiToneSignal"},
      {100, 1e-300, 0.0, 1e300, "invalid argument in MultiToneSignal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    vaf signal{0.5f};
    try {
      MultiToneSignal(signal, c.n, c.rate, c.lower, c.upper, false);
      // This is reached only when the call returns normally; an exception of another type would
      // escape and fail the test.
      ADD_FAILURE() << "no exception";
    } catch (const platform::VxError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(MultiToneTest, RefusesASignalWithoutPeak) {
  // One sample of two bins whose random phases are 0 and pi: cos 0 + cos pi = 0.
  uint32_t seed = 0;
  for (;; ++seed) {
    std::mt19937 probe(seed);
    // A fresh probe for each seed replays the first two draws that MultiToneSignal will take from
    // mt19937(seed).
    if ((probe() % 2) != (probe() % 2)) break;
  }
  std::mt19937 random(seed);
  vaf signal;
  // One sample at 1000 Hz makes df = 1000, so 0 to 1000 Hz covers bins 0 and 1.
  EXPECT_THROW(MultiToneSignal(signal, 1, 1000.0, 0.0, 1000.0, true, random), platform::VxError);
}

}  // namespace
}  // namespace vorlix::common
