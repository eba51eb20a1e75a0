// Tests of the FFT wrapper: halfcomplex layout, scaling, round trips and argument checks.
#include "plugin/fft/CZbFFT.h"

#include "platform/core/VxError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

using common::vac;
using common::vaf;

// Seeded generator, so each seed always yields the same wave, with samples drawn uniformly from
// [-1, 1).
vaf RandomWave(unsigned n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    vaf wave(n);
    for (auto& x : wave) {
        x = value(random);
    }
    return wave;
}

// X[k] = (1/N) sum x[n] e^(-2 pi i k n / N), in double.
std::vector<std::complex<double>> NaiveDft(const vaf& x) {
    // Reference DFT with the 1/N factor the wrapper's forward transform is expected to apply. It
    // returns only bins 0..N/2, the part a real input determines.
    const std::size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing k*j modulo n keeps the angle within one turn, so polar() stays accurate for
            // large k and j.
            bins[k] += static_cast<double>(x[j]) * std::polar(1.0, -2.0 * std::numbers::pi * double(k * j % n) / n);
        }
        bins[k] /= static_cast<double>(n);
    }
    return bins;
}

// Returns the VxError text, or "(no exception)" when nothing is thrown, so a missing throw shows
// up as a text mismatch. Any other exception type passes out of the helper.
template <typename F>
std::string MessageOf(F&& action) {
    try {
        action();
    } catch (const platform::VxError& e) {
        return e.what();
    }
    return "(no exception)";
}

// For N = 2 the scaled DFT of {3, 1} is X0 = (3 + 1) / 2 = 2 and X1 = (3 - 1) / 2 = 1. Both are
// real, so the halfcomplex layout has 2 real parts and no imaginary ones.
TEST(CZbFFT, LengthTwoGivesSumAndDifferenceHalved) {
    CZbFFT fft(2);
    EXPECT_EQ(fft.RealParts(), 2u);
    EXPECT_EQ(fft.ImagParts(), 0u);
    std::vector<vaf> wave{{3.0f, 1.0f}};
    std::vector<vac> spectrum{vac(2)};
    fft.WaveToSpectrum(wave, spectrum);
    EXPECT_EQ(spectrum[0][0], std::complex<float>(2.0f, 0.0f));
    EXPECT_EQ(spectrum[0][1], std::complex<float>(1.0f, 0.0f));
}

class CZbFFTLength : public testing::TestWithParam<unsigned> {};

TEST_P(CZbFFTLength, MatchesNaiveDftAndRoundTrips) {
    const unsigned n = GetParam();
    CZbFFT fft(n);
    EXPECT_EQ(fft.RealParts(), n / 2 + 1);
    // Real and imaginary parts together always count N. For N = 8 that is 5 real and 3 imaginary;
    // for N = 5 it is 3 real and 2 imaginary, since an odd length has no Nyquist bin.
    EXPECT_EQ(fft.ImagParts(), n % 2 == 0 ? n / 2 - 1 : (n - 1) / 2);
    // Two channels with different seeds catch channel mixups.
    std::vector<vaf> wave{RandomWave(n, n), RandomWave(n, n + 1)};
    std::vector<vac> spectrum(2, vac(n / 2 + 1));
    fft.WaveToSpectrum(wave, spectrum);
    for (std::size_t c = 0; c < wave.size(); ++c) {
        const auto expected = NaiveDft(wave[c]);
        double peak = 0.0;
        for (const auto& bin : expected) {
            peak = std::max(peak, std::abs(bin));
        }
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // The tolerance scales with the largest exact bin, so long transforms with large sums
            // are not judged by an absolute bound.
            EXPECT_NEAR(spectrum[c][k].real(), expected[k].real(), 1e-6 * peak) << "channel " << c << " bin " << k;
            EXPECT_NEAR(spectrum[c][k].imag(), expected[k].imag(), 1e-6 * peak) << "channel " << c << " bin " << k;
        }
        // For real input, bin 0 and the Nyquist bin of an even length are real. The wrapper must
        // store an exact zero there, not a rounding residue.
        EXPECT_EQ(spectrum[c][0].imag(), 0.0f);
        if (n % 2 == 0) {
            EXPECT_EQ(spectrum[c][n / 2].imag(), 0.0f);
        }
    }
    std::vector<vaf> back(2, vaf(n));
    // The inverse carries no 1/N, because the forward transform already scaled. Round trips should
    // therefore return the input within 1e-6.
    fft.SpectrumToWave(spectrum, back);
    for (std::size_t c = 0; c < wave.size(); ++c) {
        for (unsigned j = 0; j < n; ++j) {
            EXPECT_NEAR(back[c][j], wave[c][j], 1e-6) << "channel " << c << " sample " << j;
        }
    }
}

// Odd and non-power-of-two lengths are included alongside powers of two.
INSTANTIATE_TEST_SUITE_P(Lengths, CZbFFTLength, testing::Values(2u, 3u, 5u, 8u, 100u, 512u, 4096u));

// The transforms against a direct DFT in double for every power of two up to 65536, both directions, on
// random data: every bin (every sample) up to N = 256, 256 evenly spread ones above, where all direct sums
// would take too long. The error is relative to the largest magnitude of the exact result.
TEST(CZbFFT, PowersOfTwoAgreeWithADirectDftInDouble) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (unsigned n = 4; n <= 65536; n *= 2) {
        SCOPED_TRACE(testing::Message() << "N " << n);
        // One table of e^(2 pi i m / N) serves both directions: its conjugate gives the forward
        // kernel. Indices are reduced mod N.
        std::vector<std::complex<double>> twiddle(n);  // e^(2 pi i m / N)
        for (unsigned m = 0; m < n; ++m) {
            twiddle[m] = std::polar(1.0, 2.0 * std::numbers::pi * m / n);
        }
        // checked(i, count) = i * count / checks spreads checks indices evenly over [0, count).
        // For N = 4096 and 2049 bins, i = 255 gives bin 2040. When checks = N, every sample index
        // is hit, and for N = 4 the bins come out 0, 0, 1, 2.
        const unsigned checks = std::min(n, 256u);
        auto checked = [&](unsigned i, unsigned count) { return static_cast<unsigned>(std::uint64_t(i) * count / checks); };
        CZbFFT fft(n);

        std::vector<vaf> wave{vaf(n)};
        for (auto& x : wave[0]) {
            x = static_cast<float>(value(random));
        }
        std::vector<vac> spectrum{vac(n / 2 + 1)};
        fft.WaveToSpectrum(wave, spectrum);
        std::vector<std::pair<unsigned, std::complex<double>>> bins;
        for (unsigned i = 0; i < checks; ++i) {
            const unsigned k = checked(i, n / 2 + 1);
            std::complex<double> sum;
            for (unsigned j = 0; j < n; ++j) {
                // The 64-bit product keeps k * j exact before the modulo.
                sum += static_cast<double>(wave[0][j]) * std::conj(twiddle[std::uint64_t(k) * j % n]);
            }
            bins.emplace_back(k, sum / static_cast<double>(n));
        }
        double peak = 0.0;
        for (const auto& bin : bins) {
            peak = std::max(peak, std::abs(bin.second));
        }
        for (const auto& [k, exact] : bins) {
            // ASSERT stops this length at the first failing bin instead of reporting thousands.
            ASSERT_LE(std::abs(std::complex<double>(spectrum[0][k]) - exact), 1e-5 * peak) << "bin " << k;
        }

        // A random half-spectrum is used for the backward check. Bins 0 and N/2 are forced real
        // because a real wave cannot carry an imaginary part there.
        vac hermitian(n / 2 + 1);
        for (auto& bin : hermitian) {
            bin = {static_cast<float>(value(random)), static_cast<float>(value(random))};
        }
        hermitian[0].imag(0.0f);
        hermitian[n / 2].imag(0.0f);
        std::vector<vaf> back{vaf(n)};
        fft.SpectrumToWave({hermitian}, back);
        std::vector<std::pair<unsigned, double>> samples;
        for (unsigned i = 0; i < checks; ++i) {
            const unsigned j = checked(i, n);
            // Exact unscaled inverse: x[j] = X0 + (-1)^j X[N/2] + 2 Re sum over k = 1..N/2-1 of
            // X[k] e^(2 pi i k j / N). For j = 1 the Nyquist term enters with sign -1.
            double sum = hermitian[0].real() + (j % 2 == 0 ? 1.0 : -1.0) * hermitian[n / 2].real();
            for (unsigned k = 1; k < n / 2; ++k) {
                sum += 2.0 * (std::complex<double>(hermitian[k]) * twiddle[std::uint64_t(k) * j % n]).real();
            }
            samples.emplace_back(j, sum);
        }
        peak = 0.0;
        for (const auto& sample : samples) {
            peak = std::max(peak, std::abs(sample.second));
        }
        for (const auto& [j, exact] : samples) {
            ASSERT_LE(std::abs(back[0][j] - exact), 1e-5 * peak) << "sample " << j;
        }
    }
}

// A spectrum wider than N/2 + 1 bins is accepted. The forward transform clears bins N/2+1..N-1
// (prefilled with 9+9i), and the backward transform must not read them.
TEST(CZbFFT, ExtraBinsAreZeroedForwardAndIgnoredBackward) {
    const unsigned n = 8;
    CZbFFT fft(n);
    std::vector<vaf> wave{RandomWave(n, 7)};
    std::vector<vac> wide{vac(n, {9.0f, 9.0f})};
    fft.WaveToSpectrum(wave, wide);
    for (unsigned k = n / 2 + 1; k < n; ++k) {
        EXPECT_EQ(wide[0][k], std::complex<float>());
    }
    for (unsigned k = n / 2 + 1; k < n; ++k) {
        wide[0][k] = {5.0f, -5.0f};
    }
    std::vector<vaf> back{vaf(n)};
    fft.SpectrumToWave(wide, back);
    for (unsigned j = 0; j < n; ++j) {
        EXPECT_NEAR(back[0][j], wave[0][j], 1e-6);
    }
}

// A wave shorter than N takes the first samples of the inverse. The comparison is exact, so both
// paths must compute identical values.
TEST(CZbFFT, ShortBackwardWaveGetsTheFirstSamplesOfTheFullInverse) {
    const unsigned n = 64;
    CZbFFT fft(n);
    std::vector<vaf> wave{RandomWave(n, 3)};
    std::vector<vac> spectrum{vac(n / 2 + 1)};
    fft.WaveToSpectrum(wave, spectrum);
    std::vector<vaf> full{vaf(n)};
    std::vector<vaf> shorter{vaf(n - 10)};
    fft.SpectrumToWave(spectrum, full);
    fft.SpectrumToWave(spectrum, shorter);
    for (unsigned j = 0; j < n - 10; ++j) {
        EXPECT_EQ(shorter[0][j], full[0][j]);
    }
}

TEST(CZbFFT, ForwardInputStartsAsZerosAndKeepsItsSamplesThroughBothTransforms) {
    const unsigned n = 64;
    CZbFFT fft(n);
    // ForwardInput must start as zeros, so parts a caller never writes act as zero padding.
    for (float x : fft.ForwardInput()) {
        ASSERT_EQ(x, 0.0f);
    }
    // Only the middle is written, as the overlap-add engine writes its frames.
    const vaf wave = RandomWave(n, 5);
    // The first and last 8 of the 64 samples are left at zero.
    std::copy(wave.begin() + 8, wave.end() - 8, fft.ForwardInput().begin() + 8);
    const vaf written(fft.ForwardInput().begin(), fft.ForwardInput().end());
    // Both the in-place bins of an aligned spectrum and a copy through the transform's own bins.
    for (std::size_t width : {n / 2 + 1, n / 2 + 2}) {
        std::vector<vac> spectrum{vac(width)};
        // Several rounds of transforms in both directions follow. Afterwards the input buffer must
        // still hold what was written, so callers may write only the changing middle of each
        // frame.
        for (int round = 0; round < 2; ++round) {
            fft.ExecuteForward(spectrum, 0);
            fft.ConsumeBackward(spectrum, 0);
            fft.ExecuteForward(spectrum, 0);
            fft.ExecuteBackward(spectrum, 0);
        }
        EXPECT_EQ(vaf(fft.ForwardInput().begin(), fft.ForwardInput().end()), written) << width;
    }
}

// An empty channel list makes the forward transform report wave length 0; the backward transform
// accepts it and does nothing.
TEST(CZbFFT, NoChannelsForwardThrowsLengthZeroBackwardDoesNothing) {
    CZbFFT fft(16);
    std::vector<vaf> wave;
    std::vector<vac> spectrum;
    EXPECT_EQ(MessageOf([&] { fft.WaveToSpectrum(wave, spectrum); }), "waveform has invalid length (0, FFTLen: 16)");
    EXPECT_NO_THROW(fft.SpectrumToWave(spectrum, wave));
}

// The second channel has 15 samples. Bin 0 of the first spectrum keeps its 7+7i, which shows the
// length check runs before anything is transformed.
TEST(CZbFFT, UnequalChannelsThrowBeforeAnyChannelIsTransformed) {
    CZbFFT fft(16);
    std::vector<vaf> wave{vaf(16, 1.0f), vaf(15, 1.0f)};
    std::vector<vac> spectrum(2, vac(9, {7.0f, 7.0f}));
    EXPECT_EQ(MessageOf([&] { fft.WaveToSpectrum(wave, spectrum); }),
              "internal error: wave channels with different sample number detected");
    EXPECT_EQ(spectrum[0][0], std::complex<float>(7.0f, 7.0f));
}

// Texts are compared exactly, so any change to a message must be reflected here. The narrow
// spectrum has 8 bins where N = 16 needs 9.
TEST(CZbFFT, ArgumentErrorsCarryTheirTexts) {
    CZbFFT fft(16);
    std::vector<vaf> wave16{vaf(16)};
    std::vector<vaf> wave17{vaf(17)};
    std::vector<vac> one{vac(9)};
    std::vector<vac> two(2, vac(9));
    std::vector<vac> narrow{vac(8)};
    vaf halfcomplex(16);
    vaf wrongSize(15);
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { CZbFFT tooShort(1); }, "fft length must be >= 2"},
        {[&] { fft.WaveToSpectrum(wave16, two); }, "channel number mismatch (spec has 2 channels, wave has 1 channels)"},
        {[&] { fft.SpectrumToWave(two, wave16); }, "channel number mismatch (spec has 2 channels, wave has 1 channels)"},
        {[&] { fft.WaveToSpectrum(wave17, one); }, "waveform has invalid length (17, FFTLen: 16)"},
        {[&] { fft.SpectrumToWave(one, wave17); }, "waveform has invalid length (17, FFTLen: 16)"},
        {[&] { fft.HalfcomplexToComplex(wrongSize, one, 0); }, "internal error: fftw spectrum buffer has wrong size"},
        {[&] { fft.ComplexToHalfcomplex(one, 1, halfcomplex); },
         "Input spectrum contains only 1 channels, but index 1 is requested."},
        {[&] { fft.WaveToSpectrum(wave16, narrow); },
         "Input spectrum contains only 8 bins, but 9 real parts are available."},
    };
    for (const auto& [action, message] : cases) {
        EXPECT_EQ(MessageOf(action), message);
    }
}

}  // namespace
}  // namespace vorlix::plugin
