// A speaker or microphone response of the Simulation: flat, a cascade of biquads, or an FIR.
#include "soundengine/Response.h"

#include "soundengine/CommandParser.h"

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace vorlix::soundengine {

Response Response::parse(std::string_view text, double fs)
{
    // An empty text or "flat" in any case gives a response with neither sections nor FIR, so
    // flat() is true and process leaves samples unchanged.
    Response r;
    if (text.empty() || equalsIgnoreCase(text, "flat")) {
        return r;
    }
    // The size test sends a bare "fir:" with no path to the list parsing below, where it is
    // rejected as an invalid response.
    if (text.size() > 4 && equalsIgnoreCase(text.substr(0, 4), "fir:")) {
        std::string path(text.substr(4));
        SF_INFO info{};
        std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
        // Only a mono file of 1 to 262144 frames is accepted; the unique_ptr closes the file on
        // every path out, the throws included.
        if (!file || info.channels != 1 || info.frames < 1 || info.frames > 262144) {
            throw std::runtime_error("cannot read FIR response '" + path + "'");
        }
        r.fir_.resize(static_cast<std::size_t>(info.frames));
        if (sf_readf_double(file.get(), r.fir_.data(), info.frames) != info.frames) {
            throw std::runtime_error("cannot read FIR response '" + path + "'");
        }
        // The history is a ring exactly as long as the FIR, so each output sample combines
        // fir_.size() of the latest inputs.
        r.history_.assign(r.fir_.size(), 0.0);
        return r;
    }
    auto parts = splitList(text);
    if (!parts) {
        throw std::runtime_error("invalid response '" + std::string(text) + "'");
    }
    for (std::string_view part : *parts) {
        std::vector<std::string_view> fields;
        std::size_t pos = 0;
        while (true) {
            std::size_t colon = part.find(':', pos);
            // Splits at every ':', so "peak:2500:8:2" gives kind, f0, gain in dB and Q; any other
            // field count leaves f0, gain and q empty and throws below.
            fields.push_back(part.substr(pos, colon == part.npos ? part.npos : colon - pos));
            if (colon == part.npos) {
                break;
            }
            pos = colon + 1;
        }
        static const std::pair<const char*, Biquad::Kind> kinds[] = {
            {"peak", Biquad::Kind::Peak}, {"lowshelf", Biquad::Kind::LowShelf},
            {"highshelf", Biquad::Kind::HighShelf}, {"lowpass", Biquad::Kind::LowPass},
            {"highpass", Biquad::Kind::HighPass}, {"notch", Biquad::Kind::Notch}};
        const Biquad::Kind* kind = nullptr;
        for (const auto& [name, k] : kinds) {
            if (!fields.empty() && equalsIgnoreCase(fields[0], name)) {
                kind = &k;
            }
        }
        std::optional<double> f0, gain, q;
        if (fields.size() == 4) {
            f0 = parseReal(fields[1]);
            gain = parseReal(fields[2]);
            q = parseReal(fields[3]);
        }
        // f0 must lie strictly between 0 and fs/2: at fs = 48000, 24000 Hz is rejected. Q must be
        // positive, while the gain may be any number.
        if (!kind || !f0 || !gain || !q || *f0 <= 0 || *f0 >= fs / 2 || *q <= 0) {
            throw std::runtime_error("invalid response '" + std::string(part) + "'");
        }
        r.sections_.push_back(Biquad::design(*kind, *f0, *gain, *q, fs));
    }
    return r;
}

void Response::process(double* x, std::size_t n)
{
    // Each section keeps its own state, so sections taken in pairs over the whole span give the values of
    // sample after sample through all sections; the two chains of a pair overlap.
    std::size_t next = 0;
    // Each pass takes two sections on local copies of their states, written back after the span;
    // an odd last section runs alone below.
    for (; next + 2 <= sections_.size(); next += 2) {
        const Biquad::Coefficients first = sections_[next].coefficients();
        const Biquad::Coefficients second = sections_[next + 1].coefficients();
        Biquad::State a = sections_[next].state();
        Biquad::State b = sections_[next + 1].state();
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = Biquad::step(second, b, Biquad::step(first, a, x[i]));
        }
        sections_[next].state() = a;
        sections_[next + 1].state() = b;
    }
    if (next < sections_.size()) {
        sections_[next].process(x, n);
    }
    if (!fir_.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            // The newest sample goes in at pos_ and the taps walk backwards with wraparound: with
            // 3 taps and pos_ = 0 the ring is read at 0, 2, 1, that is x[n], x[n-1], x[n-2].
            history_[pos_] = x[i];
            double y = 0;
            std::size_t idx = pos_;
            for (double h : fir_) {
                y += h * history_[idx];
                idx = (idx == 0) ? history_.size() - 1 : idx - 1;
            }
            pos_ = (pos_ + 1) % history_.size();
            x[i] = y;
        }
    }
}

double Response::magnitude(double f, double fs) const
{
    double m = 1.0;
    for (const Biquad& bq : sections_) {
        m *= bq.magnitude(f, fs);
    }
    if (!fir_.empty()) {
        std::complex<double> sum = 0;
        for (std::size_t k = 0; k < fir_.size(); ++k) {
            // Sums h[k] e^(-j 2 pi f k / fs); for the single tap {1} this is 1 at every f.
            sum += fir_[k] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(k) / fs);
        }
        m *= std::abs(sum);
    }
    return m;
}

void Response::reset()
{
    // Only the state is cleared; coefficients and taps stay, and the FIR ring restarts at slot 0.
    for (Biquad& bq : sections_) {
        bq.reset();
    }
    std::fill(history_.begin(), history_.end(), 0.0);
    pos_ = 0;
}

}  // namespace vorlix::soundengine
