// Audio-EQ-Cookbook biquads: design, filtering and magnitude response.
#pragma once


namespace vorlix::soundengine {

/// One second-order section in direct form I, double precision.
class Biquad {
public:
    /// Kinds of the cookbook filters.
    enum class Kind { Peak, LowShelf, HighShelf, LowPass, HighPass, Notch, BandPass };

    /// Designs a cookbook filter at f0 (Hz) with gain (dB) and Q for sample rate fs.
    static Biquad design(Kind kind, double f0, double gainDb, double q, double fs);
    /// Filters one sample.
    double process(double x)
    {
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    /// Magnitude of the response at frequency f (Hz).
    double magnitude(double f, double fs) const;
    /// Clears the filter state.
    void reset() { x1_ = x2_ = y1_ = y2_ = 0; }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace vorlix::soundengine
