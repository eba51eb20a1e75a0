// A read-only view of spikes in order: a channel's list in the spike store, or spikes side by side.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "common/model/SpikeList.h"
#include "common/model/TQDSpike.h"

namespace vorlix::common {

/// What the analysis passes over: the spikes of a SpikeList or of contiguous memory, by index or in order.
/// Valid while what it views is unchanged.
class SpikeSpan {
public:
    /// No spikes.
    SpikeSpan() = default;
    /// The spikes of the list.
    SpikeSpan(const SpikeList& list) : list_(&list), size_(list.size()) {}
    /// The spikes of the vector.
    SpikeSpan(const std::vector<TQDSpike>& spikes) : contiguous_(spikes.data()), size_(spikes.size()) {}
    /// The spikes of the span.
    SpikeSpan(std::span<const TQDSpike> spikes) : contiguous_(spikes.data()), size_(spikes.size()) {}

    /// Number of spikes.
    std::size_t size() const { return size_; }
    /// True without spikes.
    bool empty() const { return size_ == 0; }
    /// Spike i (i < size()).
    const TQDSpike& operator[](std::size_t i) const { return list_ != nullptr ? (*list_)[i] : contiguous_[i]; }
    /// The first spike.
    SpikeList::const_iterator begin() const { return At(0); }
    /// Past the last spike.
    SpikeList::const_iterator end() const { return At(static_cast<std::ptrdiff_t>(size_)); }

private:
    SpikeList::const_iterator At(std::ptrdiff_t i) const {
        return list_ != nullptr ? SpikeList::const_iterator(list_, i) : SpikeList::const_iterator(contiguous_, i);
    }

    const SpikeList* list_ = nullptr;
    const TQDSpike* contiguous_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vorlix::common
