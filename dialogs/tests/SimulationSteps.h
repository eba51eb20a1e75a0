// What the dialog tests against the Simulation share: waiting for engine blocks, the sound level
// meter, the scene's response magnitudes, and a driver for dialogs that open one inside another.
#pragma once

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <deque>
#include <functional>
#include <numbers>
#include <string>
#include <utility>

#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/qt/tests/QtTestApp.h"

namespace vorlix::dialogs::test {

/// Sends a SimControl command; true on success, the reply in reply.
using SimControlFn = std::function<bool(const std::string& command, std::string& reply)>;

/// The Simulation's block counter.
inline long long SimBlock(const SimControlFn& control) {
    std::string reply;
    control("command=state", reply);
    return std::stoll(common::GetKeyValue(reply, "block"));
}

/// Lets the engine play more than the given number of blocks.
inline void WaitSimBlocks(const SimControlFn& control, long long blocks) {
    const long long start = SimBlock(control);
    EXPECT_TRUE(platform::test::ProcessEventsUntil([&] { return SimBlock(control) > start + blocks; }, 60000));
}

/// The Simulation's clock in samples.
inline long long SimClock(const SimControlFn& control) {
    std::string reply;
    control("command=state", reply);
    return std::stoll(common::GetKeyValue(reply, "clock"));
}

/// The sound level meter's reading of the output once its one-second window holds only the current
/// gain: a gain step reaches the speaker after the block in progress and the output's plug-ins (up to
/// 2 × 8192 samples), and the window is a second at the highest rate the tests use.
inline double SettledMeter(const SimControlFn& control, const std::string& output) {
    constexpr long long kSettleSamples = 96000 + 2 * 8192 + 4096;
    const long long start = SimClock(control);
    EXPECT_TRUE(platform::test::ProcessEventsUntil([&] { return SimClock(control) > start + kSettleSamples; }, 60000));
    std::string reply;
    EXPECT_TRUE(control("command=meter;output=" + output, reply)) << reply;
    return common::StrToDouble(common::GetKeyValue(reply, "spl"));
}

/// The kinds of Audio-EQ-Cookbook biquads that the scenes use.
enum class Cookbook { Peak, LowShelf, HighShelf };

/// |H| of an Audio-EQ-Cookbook biquad at frequency f (closed form, double precision).
inline double CookbookMagnitude(Cookbook kind, double f, double f0, double gainDb, double q, double fs) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * f0 / fs;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2 * q);
    const double s = 2 * std::sqrt(a) * alpha;
    double b[3] = {1, 0, 0};
    double d[3] = {1, 0, 0};
    switch (kind) {
    case Cookbook::Peak:
        b[0] = 1 + alpha * a, b[1] = -2 * c, b[2] = 1 - alpha * a;
        d[0] = 1 + alpha / a, d[1] = -2 * c, d[2] = 1 - alpha / a;
        break;
    case Cookbook::LowShelf:
        b[0] = a * ((a + 1) - (a - 1) * c + s), b[1] = 2 * a * ((a - 1) - (a + 1) * c),
        b[2] = a * ((a + 1) - (a - 1) * c - s);
        d[0] = (a + 1) + (a - 1) * c + s, d[1] = -2 * ((a - 1) + (a + 1) * c), d[2] = (a + 1) + (a - 1) * c - s;
        break;
    case Cookbook::HighShelf:
        b[0] = a * ((a + 1) + (a - 1) * c + s), b[1] = -2 * a * ((a - 1) + (a + 1) * c),
        b[2] = a * ((a + 1) + (a - 1) * c - s);
        d[0] = (a + 1) - (a - 1) * c + s, d[1] = 2 * ((a - 1) - (a + 1) * c), d[2] = (a + 1) - (a - 1) * c - s;
        break;
    }
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b[0] + b[1] * z1 + b[2] * z2) / (d[0] + d[1] * z1 + d[2] * z2));
}

/// |P(f)| of the default Probe Left: peak:2500:8:2, highshelf:8000:-6:0.7.
inline double ProbeLeftMagnitude(double f, double fs) {
    return CookbookMagnitude(Cookbook::Peak, f, 2500, 8, 2, fs) *
           CookbookMagnitude(Cookbook::HighShelf, f, 8000, -6, 0.7, fs);
}

/// |P(f)| of the default Probe Right: peak:3000:6:2, lowshelf:300:-4:0.7.
inline double ProbeRightMagnitude(double f, double fs) {
    return CookbookMagnitude(Cookbook::Peak, f, 3000, 6, 2, fs) *
           CookbookMagnitude(Cookbook::LowShelf, f, 300, -4, 0.7, fs);
}

/// Answers dialogs that open inside one another: every 20 ms (also inside nested modal loops) the
/// first step whose condition holds runs once; the steps run in the order they were added.
class ModalSteps {
public:
    ModalSteps() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    /// Adds a step that runs once when its condition holds.
    void Then(std::function<bool()> when, std::function<void()> act) {
        steps_.push_back({std::move(when), std::move(act)});
    }
    /// The number of steps that did not run.
    std::size_t Pending() const { return steps_.size(); }

private:
    void Poll() {
        if (steps_.empty() || !steps_.front().first()) {
            return;
        }
        const std::function<void()> act = std::move(steps_.front().second);
        steps_.pop_front();
        act();
    }

    QTimer timer_;
    std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps_;
};

}  // namespace vorlix::dialogs::test
