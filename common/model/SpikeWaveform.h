// The samples of one spike: either its own vector or a view into the waveform storage of a spike store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace vorlix::common {

/// A spike waveform with the vector operations its users need. A waveform made by the spike store
/// views the store's storage and stays valid until the store drops the spike; any other waveform owns
/// its samples. A copy always owns its samples; a move keeps the view.
class SpikeWaveform {
public:
    using value_type = double;
    using iterator = double*;
    using const_iterator = const double*;

    /// An empty waveform.
    SpikeWaveform() = default;
    /// An owned waveform of n samples of the value.
    explicit SpikeWaveform(std::size_t n, double value = 0.0) : own_(n, value) { Adopt(); }
    /// An owned waveform that takes over the samples.
    explicit SpikeWaveform(std::vector<double> samples) : own_(std::move(samples)) { Adopt(); }
    /// A view of n samples that someone else keeps alive.
    static SpikeWaveform View(double* first, std::size_t n) {
        SpikeWaveform w;
        w.data_ = first;
        w.size_ = n;
        return w;
    }

    /// An owned copy of the other's samples.
    SpikeWaveform(const SpikeWaveform& other) : own_(other.begin(), other.end()) { Adopt(); }
    /// Takes over the other's samples or view; the other is left empty.
    SpikeWaveform(SpikeWaveform&& other) noexcept { Take(other); }
    /// An owned copy of the other's samples.
    SpikeWaveform& operator=(const SpikeWaveform& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    /// Takes over the other's samples or view; the other is left empty.
    SpikeWaveform& operator=(SpikeWaveform&& other) noexcept {
        if (this != &other) Take(other);
        return *this;
    }

    /// Replaces the samples by n owned samples of the value.
    void assign(std::size_t n, double value) {
        own_.assign(n, value);
        Adopt();
    }
    /// Replaces the samples by an owned copy of [first, last).
    void assign(const double* first, const double* last) {
        std::vector<double> copy(first, last);
        own_.swap(copy);
        Adopt();
    }

    /// True when the samples live in a spike store's storage.
    bool IsView() const { return own_.data() != data_ && size_ > 0; }
    /// Number of samples.
    std::size_t size() const { return size_; }
    /// True without samples.
    bool empty() const { return size_ == 0; }
    /// The first sample.
    double* data() { return data_; }
    /// The first sample.
    const double* data() const { return data_; }
    /// Sample i (i < size()).
    double& operator[](std::size_t i) { return data_[i]; }
    /// Sample i (i < size()).
    const double& operator[](std::size_t i) const { return data_[i]; }
    /// Start of the samples.
    double* begin() { return data_; }
    /// End of the samples.
    double* end() { return data_ + size_; }
    /// Start of the samples.
    const double* begin() const { return data_; }
    /// End of the samples.
    const double* end() const { return data_ + size_; }
    /// The samples as a read-only span.
    operator std::span<const double>() const { return {data_, size_}; }

    /// Equal samples.
    friend bool operator==(const SpikeWaveform& a, const SpikeWaveform& b) { return Equal(a, b.data_, b.size_); }
    /// Equal samples.
    friend bool operator==(const SpikeWaveform& a, const std::vector<double>& b) {
        return Equal(a, b.data(), b.size());
    }

private:
    static bool Equal(const SpikeWaveform& a, const double* b, std::size_t n) {
        return std::equal(a.begin(), a.end(), b, b + n);
    }
    void Adopt() {
        data_ = own_.data();
        size_ = own_.size();
    }
    void Take(SpikeWaveform& other) noexcept {
        const bool view = other.IsView();
        own_ = std::move(other.own_);
        data_ = view ? other.data_ : own_.data();
        size_ = other.size_;
        other.own_.clear();
        other.data_ = nullptr;
        other.size_ = 0;
    }

    std::vector<double> own_;
    double* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vorlix::common
