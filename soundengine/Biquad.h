// Audio-EQ-Cookbook biquads: design, filtering and magnitude response.
#pragma once

#include <cstddef>

namespace vorlix::soundengine {

/// One second-order section in direct form I, double precision.
class Biquad {
public:
    /// Kinds of the cookbook filters.
    enum class Kind { Peak, LowShelf, HighShelf, LowPass, HighPass, Notch, BandPass };
    /// Normalised coefficients (a0 = 1).
    struct Coefficients {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    /// The last two inputs and outputs.
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    /// Designs a cookbook filter at f0 (Hz) with gain (dB) and Q for sample rate fs.
    static Biquad design(Kind kind, double f0, double gainDb, double q, double fs);
    /// One output sample for input x from the coefficients and the state, which moves on by one sample. Every
    /// path that filters goes through here, so all give the same values.
    static double step(const Coefficients& c, State& s, double x)
    {
        double y = 0;
        step(c, s, x, y);
        return y;
    }
    /// step() on words that may be vectors of several sections' values side by side: the output to y.
    template <typename C, typename S, typename T>
    static void step(const C& c, S& s, const T& x, T& y)
    {
        y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
    }
    /// Filters n samples in place.
    void process(double* x, std::size_t n)
    {
        State s = s_;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = step(c_, s, x[i]);
        }
        s_ = s;
    }
    /// The coefficients.
    const Coefficients& coefficients() const { return c_; }
    /// The filter state, for loops that run several sections side by side.
    State& state() { return s_; }
    /// Magnitude of the response at frequency f (Hz).
    double magnitude(double f, double fs) const;
    /// Clears the filter state.
    void reset() { s_ = State{}; }

private:
    Coefficients c_;
    State s_;
};

}  // namespace vorlix::soundengine
