// A speaker or microphone response of the Simulation: flat, a cascade of biquads, or an FIR.
#pragma once

#include "soundengine/Biquad.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorlix::soundengine {

/// A response: flat, a cascade of biquads, or an FIR read from a sound file.
class Response {
public:
    /// Parses "flat", "fir:<path>" or a ',' list of "<kind>:<f0>:<gain dB>:<Q>"; throws std::runtime_error.
    static Response parse(std::string_view text, double fs);
    /// Filters n samples in place; the state runs on from span to span.
    void process(double* x, std::size_t n);
    /// Magnitude at frequency f (Hz).
    double magnitude(double f, double fs) const;
    /// True for "flat": process leaves every sample as it is.
    bool flat() const { return sections_.empty() && fir_.empty(); }
    /// Clears the state.
    void reset();

private:
    std::vector<Biquad> sections_;
    std::vector<double> fir_;
    std::vector<double> history_;
    std::size_t pos_ = 0;
};

}  // namespace vorlix::soundengine
