// Time spent in a real-time callback per period, kept as a histogram of fractions of the period.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorlix::soundengine {

/// Written by one real-time thread without locks or allocation; read by any thread.
class CallbackLoad {
public:
    /// Resolution of the histogram: 1/kBinsPerPeriod of a period; fractions from 2 periods on share the last bin.
    static constexpr std::size_t kBinsPerPeriod = 2000;

    /// Real-time thread: records one period's share.
    void add(double fraction)
    {
        if (!(fraction >= 0)) {
            fraction = 0;
        }
        auto bin = static_cast<std::size_t>(fraction * kBinsPerPeriod);
        bins_[bin < bins_.size() ? bin : bins_.size() - 1].fetch_add(1, std::memory_order_relaxed);
        if (fraction > max_.load(std::memory_order_relaxed)) {
            max_.store(fraction, std::memory_order_relaxed);
        }
        count_.fetch_add(1, std::memory_order_relaxed);
    }
    /// Forgets every period (not while the real-time thread records).
    void reset()
    {
        for (auto& bin : bins_) {
            bin.store(0, std::memory_order_relaxed);
        }
        max_.store(0, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
    }
    /// Periods recorded.
    int64_t periods() const { return count_.load(std::memory_order_relaxed); }
    /// Largest share seen.
    double max() const { return max_.load(std::memory_order_relaxed); }
    /// The share that `q` (0..1) of the periods do not exceed, to the histogram's resolution.
    double quantile(double q) const
    {
        const int64_t total = periods();
        int64_t seen = 0;
        for (std::size_t i = 0; i < bins_.size(); ++i) {
            seen += bins_[i].load(std::memory_order_relaxed);
            if (total > 0 && static_cast<double>(seen) >= q * static_cast<double>(total)) {
                return static_cast<double>(i + 1) / kBinsPerPeriod;
            }
        }
        return max();
    }

private:
    std::array<std::atomic<int64_t>, 2 * kBinsPerPeriod> bins_{};
    std::atomic<double> max_{0};
    std::atomic<int64_t> count_{0};
};

}  // namespace vorlix::soundengine
