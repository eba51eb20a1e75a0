// Display data of one epoch strip: the running average, the strip lock and the re-entry guard.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "common/text/Types.h"

namespace vorlix::windows {

/// Where the stimulus marker of a strip lies, in samples of the top axis.
struct StimulusMarker {
    double X0 = 0.0;
    double X1 = 0.0;
};

/// The data a strip shows and the rules for handing an epoch to it; GUI thread, the lock guards
/// against a clear from elsewhere.
class EpochStrip {
public:
    /// A hand-over in progress: holds the strip lock and counts as busy until destroyed.
    class HandOver {
    public:
        /// Takes over the lock and the busy count of another hand-over.
        HandOver(HandOver&& other) noexcept;
        HandOver& operator=(HandOver&&) = delete;
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;
        /// Releases the busy count and the lock.
        ~HandOver();

        /// Shows the channel of the epoch data: nothing when the data have no such channel; in
        /// average mode while the engine runs the k-th epoch is added with weight 1/k, otherwise the
        /// samples are copied. True when the strip's values changed.
        bool Show(const common::vvd& data, int channel, bool averageMode, bool engineStarted);

    private:
        friend class EpochStrip;
        HandOver(EpochStrip& strip, std::unique_lock<std::mutex> lock);
        EpochStrip* strip_;
        std::unique_lock<std::mutex> lock_;
    };

    /// Starts a hand-over: none while an earlier one is still running on this thread (busy) or while
    /// the lock is held elsewhere; the epoch is then skipped for this strip.
    std::optional<HandOver> BeginShow();

    /// Waits for the lock, then sets the average count and every shown value to 0.
    void ClearAverage();

    /// The values shown (GUI thread, outside a hand-over of another thread).
    const std::vector<double>& Values() const { return values_; }
    /// Number of epochs in the running average.
    double AverageCount() const { return count_; }
    /// True while a hand-over runs.
    bool IsBusy() const { return busy_ > 0; }

    /// Strip height after a zoom-out step: height x 10 / 11 (integer), at least 100.
    static int ZoomOutHeight(int height);
    /// Strip height after a zoom-in step: height x 11 / 10 (integer).
    static int ZoomInHeight(int height);

    /// The stimulus marker while the engine runs: x0 = MsToSamples(pre-stimulus ms, spike rate), in
    /// free search less MsToSamples(trigger latency ms, stimulus rate); x1 = x0 + stimulus samples /
    /// divider.
    static StimulusMarker MarkerFor(double preStimulusMs, double spikeRate, bool freeSearch, double triggerLatencyMs,
                                    double stimulusRate, double stimulusSamples, double divider);

private:
    std::mutex lock_;
    int busy_ = 0;
    double count_ = 0.0;
    std::vector<double> values_;
};

}  // namespace vorlix::windows
