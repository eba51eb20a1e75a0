// Audio-EQ-Cookbook biquads: design, filtering and magnitude response.
#include "soundengine/Biquad.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace vorlix::soundengine {

// Computes the cookbook coefficients for the chosen kind, then divides all of them by a0 so that
// step() can treat a0 as 1. Only Peak and the two shelves use gainDb; the other kinds ignore it.
Biquad Biquad::design(Kind kind, double f0, double gainDb, double q, double fs)
{
    // Square root of the linear gain: gainDb = 6 gives a ≈ 1.413, and gainDb = 0 gives a = 1,
    // which makes Peak a pass-through.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double cw = std::cos(w0);
    // Bandwidth term from Q: f0 = fs/4 gives w0 = π/2, cw = 0 and alpha = 1/(2q).
    const double alpha = std::sin(w0) / (2.0 * q);
    // Only the shelves use this term.
    const double sa = 2.0 * std::sqrt(a) * alpha;
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (kind) {
    case Kind::Peak:
        b0 = 1 + alpha * a; b1 = -2 * cw; b2 = 1 - alpha * a;
        a0 = 1 + alpha / a; a1 = -2 * cw; a2 = 1 - alpha / a;
        break;
    case Kind::LowShelf:
        b0 = a * ((a + 1) - (a - 1) * cw + sa); b1 = 2 * a * ((a - 1) - (a + 1) * cw);
        b2 = a * ((a + 1) - (a - 1) * cw - sa);
        a0 = (a + 1) + (a - 1) * cw + sa; a1 = -2 * ((a - 1) + (a + 1) * cw); a2 = (a + 1) + (a - 1) * cw - sa;
        break;
    case Kind::HighShelf:
        b0 = a * ((a + 1) + (a - 1) * cw + sa); b1 = -2 * a * ((a - 1) + (a + 1) * cw);
        b2 = a * ((a + 1) + (a - 1) * cw - sa);
        a0 = (a + 1) - (a - 1) * cw + sa; a1 = 2 * ((a - 1) - (a + 1) * cw); a2 = (a + 1) - (a - 1) * cw - sa;
        break;
    case Kind::LowPass:
        b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Kind::HighPass:
        b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Kind::Notch:
        b0 = 1; b1 = -2 * cw; b2 = 1;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    case Kind::BandPass:
        b0 = alpha; b1 = 0; b2 = -alpha;
        a0 = 1 + alpha; a1 = -2 * cw; a2 = 1 - alpha;
        break;
    }
    Biquad bq;
    // The state stays zero, so a fresh design starts from silence.
    bq.c_ = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    return bq;
}

double Biquad::magnitude(double f, double fs) const
{
    // Evaluates the transfer function on the unit circle at z⁻¹ = e^(-jω) and returns linear
    // magnitude, not dB. For a LowPass at f = 0, the numerator sum 2(1 - cw) equals the
    // denominator 1 + a1 + a2 times a0, so the result is 1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c_.b0 + c_.b1 * z1 + c_.b2 * z2) / (1.0 + c_.a1 * z1 + c_.a2 * z2));
}

}  // namespace vorlix::soundengine
