// The spikes of one channel in store order, kept in segments so that appending never moves a stored spike.
#pragma once

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/model/TQDSpike.h"

namespace vorlix::common {

/// A list of spikes that grows at its end in segments of a fixed count: appending never moves the spikes
/// it holds, so a long run's list costs the same per spike at any length. Indexed like a vector; GUI thread
/// only, like the store that holds it.
class SpikeList {
public:
    /// Read-only random-access iterator over a SpikeList or over contiguous spikes (see SpikeSpan).
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = TQDSpike;
        using difference_type = std::ptrdiff_t;
        using pointer = const TQDSpike*;
        using reference = const TQDSpike&;

        /// An iterator that points nowhere.
        const_iterator() = default;
        /// Spike i of the list.
        const_iterator(const SpikeList* list, difference_type i) : list_(list), index_(i) {}
        /// Spike i of contiguous spikes.
        const_iterator(const TQDSpike* contiguous, difference_type i) : contiguous_(contiguous), index_(i) {}

        /// The spike.
        reference operator*() const { return (*this)[0]; }
        /// The spike's members.
        pointer operator->() const { return &**this; }
        /// The spike n places on.
        reference operator[](difference_type n) const {
            const auto i = static_cast<std::size_t>(index_ + n);
            return list_ != nullptr ? (*list_)[i] : contiguous_[i];
        }
        /// Steps on.
        const_iterator& operator++() { return *this += 1; }
        /// Steps on, answering the place before.
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        /// Steps back.
        const_iterator& operator--() { return *this -= 1; }
        /// Steps back, answering the place before.
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }
        /// Moves n places on.
        const_iterator& operator+=(difference_type n) {
            index_ += n;
            return *this;
        }
        /// Moves n places back.
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        /// n places on.
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        /// n places on.
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        /// n places back.
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        /// Places between two iterators of the same sequence.
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.index_ - b.index_;
        }
        /// Same place.
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        /// Order of places.
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const SpikeList* list_ = nullptr;
        const TQDSpike* contiguous_ = nullptr;
        difference_type index_ = 0;
    };
    using value_type = TQDSpike;
    using iterator = const_iterator;

    /// Spikes per segment.
    static constexpr std::size_t kSegmentSpikes = std::size_t{1} << 7;

    /// Number of spikes.
    std::size_t size() const { return size_; }
    /// True without spikes.
    bool empty() const { return size_ == 0; }
    /// Spike i (i < size()).
    TQDSpike& operator[](std::size_t i) { return segments_[i / kSegmentSpikes][i % kSegmentSpikes]; }
    /// Spike i (i < size()).
    const TQDSpike& operator[](std::size_t i) const { return segments_[i / kSegmentSpikes][i % kSegmentSpikes]; }
    /// Spike i; throws std::out_of_range for i >= size().
    TQDSpike& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("spike index out of range");
        return (*this)[i];
    }
    /// Spike i; throws std::out_of_range for i >= size().
    const TQDSpike& at(std::size_t i) const { return const_cast<SpikeList&>(*this).at(i); }
    /// The first spike.
    const_iterator begin() const { return {this, 0}; }
    /// Past the last spike.
    const_iterator end() const { return {this, static_cast<std::ptrdiff_t>(size_)}; }

    /// Appends a spike made of the arguments; the spikes already held stay where they are.
    template <class... Args>
    TQDSpike& emplace_back(Args&&... args) {
        if (size_ == segments_.size() * kSegmentSpikes) {
            segments_.emplace_back();
            segments_.back().reserve(kSegmentSpikes);
        }
        std::vector<TQDSpike>& segment = segments_.back();
        segment.emplace_back(std::forward<Args>(args)...);
        ++size_;
        return segment.back();
    }
    /// Appends the spike.
    void push_back(TQDSpike&& spike) { emplace_back(std::move(spike)); }
    /// Drops the spikes from index n on (none when n >= size()).
    void Truncate(std::size_t n) {
        if (n >= size_) return;
        segments_.resize((n + kSegmentSpikes - 1) / kSegmentSpikes);
        if (!segments_.empty()) {
            std::vector<TQDSpike>& last = segments_.back();
            const std::size_t keep = n - (segments_.size() - 1) * kSegmentSpikes;
            last.erase(last.begin() + static_cast<std::ptrdiff_t>(keep), last.end());
        }
        size_ = n;
    }
    /// Drops every spike.
    void clear() { Truncate(0); }

private:
    std::vector<std::vector<TQDSpike>> segments_;  // each reserved to kSegmentSpikes, all but the last full
    std::size_t size_ = 0;
};

}  // namespace vorlix::common
