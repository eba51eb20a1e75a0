// Running average and hand-over rules of an epoch strip.
#include "windows/core/EpochStrip.h"

#include <algorithm>

#include "common/text/Numbers.h"

namespace vorlix::windows {

// The hand-over raises busy_ for as long as it lives. BeginShow checks busy_ before it tries the
// mutex, so a re-entrant call on this thread returns nothing without touching a mutex this thread
// already holds.
EpochStrip::HandOver::HandOver(EpochStrip& strip, std::unique_lock<std::mutex> lock)
    : strip_(&strip), lock_(std::move(lock)) {
    ++strip_->busy_;
}

EpochStrip::HandOver::HandOver(HandOver&& other) noexcept
    : strip_(other.strip_), lock_(std::move(other.lock_)) {
    // The moved-from object gives up its strip, so its destructor does not lower busy_ a second
    // time; its lock was moved above.
    other.strip_ = nullptr;
}

EpochStrip::HandOver::~HandOver() {
    // Only a hand-over that still owns a strip lowers the count; the lock_ member unlocks after
    // this body.
    if (strip_ != nullptr) --strip_->busy_;
}

bool EpochStrip::HandOver::Show(const common::vvd& data, int channel, bool averageMode, bool engineStarted) {
    // A negative or too-high channel leaves the shown values as they are and reports no change.
    if (channel < 0 || static_cast<std::size_t>(channel) >= data.size()) return false;
    const std::vector<double>& samples = data[static_cast<std::size_t>(channel)];
    std::vector<double>& values = strip_->values_;
    // When the sample count differs, the values start again from zeros before averaging or
    // copying.
    if (values.size() != samples.size()) values.assign(samples.size(), 0.0);
    if (averageMode && engineStarted) {
        // The average is updated in place. With k as the new count, value = old x (k-1)/k + new/k.
        // For k = 1 this is a plain copy; for k = 3 a mean of two epochs becomes the mean of
        // three.
        const double k = strip_->count_ + 1.0;
        strip_->count_ = k;
        const double keep = (k - 1.0) / k;
        for (std::size_t i = 0; i < samples.size(); ++i) values[i] = values[i] * keep + samples[i] / k;
    } else {
        // values has just been sized to samples, so the copy fits.
        std::copy(samples.begin(), samples.end(), values.begin());
    }
    return true;
}

std::optional<EpochStrip::HandOver> EpochStrip::BeginShow() {
    if (busy_ > 0) return std::nullopt;
    // try_to_lock makes an epoch skipped, not waited for, while ClearAverage holds the lock on
    // another thread.
    std::unique_lock<std::mutex> lock(lock_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return HandOver(*this, std::move(lock));
}

void EpochStrip::ClearAverage() {
    // This blocks until a running hand-over has released the lock.
    std::lock_guard<std::mutex> guard(lock_);
    count_ = 0.0;
    std::fill(values_.begin(), values_.end(), 0.0);
}

// Integer steps: 220 gives 200; 105 gives 95, which is raised to 100.
int EpochStrip::ZoomOutHeight(int height) { return std::max(100, height * 10 / 11); }

// Integer division truncates: 100 gives 110, but 9 stays 9.
int EpochStrip::ZoomInHeight(int height) { return height * 11 / 10; }

StimulusMarker EpochStrip::MarkerFor(double preStimulusMs, double spikeRate, bool freeSearch, double triggerLatencyMs,
                                     double stimulusRate, double stimulusSamples, double divider) {
    // The pre-stimulus time is converted at the spike rate, the trigger latency at the stimulus
    // rate; the stimulus length is in samples, scaled by divider.
    double x0 = common::MsToSamples(preStimulusMs, spikeRate);
    if (freeSearch) x0 -= common::MsToSamples(triggerLatencyMs, stimulusRate);
    return {x0, x0 + stimulusSamples / divider};
}

}  // namespace vorlix::windows
