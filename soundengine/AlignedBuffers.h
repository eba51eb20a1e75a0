// Disjoint, 64-byte aligned sample buffers for one side of a block, as handed to the callbacks.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorlix::soundengine {

/// `channels` buffers of `frames` floats, each starting on a 64-byte boundary.
class AlignedBuffers {
public:
    /// Allocates zeroed buffers.
    AlignedBuffers(std::size_t channels, std::size_t frames)
        : frames_(frames), stride_((frames + 15) / 16 * 16)
    {
        std::size_t bytes = std::max<std::size_t>(channels * stride_ * sizeof(float), 64);
        storage_.reset(static_cast<float*>(std::aligned_alloc(64, bytes)));
        if (!storage_) {
            throw std::bad_alloc();
        }
        for (std::size_t c = 0; c < channels; ++c) {
            pointers_.push_back(storage_.get() + c * stride_);
        }
        clear();
    }

    /// Zeroes every buffer.
    void clear() { std::fill(storage_.get(), storage_.get() + pointers_.size() * stride_, 0.0f); }
    /// Pointer array for RNVBuffers::data.
    float* const* data() const { return pointers_.data(); }
    /// One buffer.
    float* operator[](std::size_t channel) const { return pointers_[channel]; }
    /// Number of buffers.
    std::size_t channels() const { return pointers_.size(); }
    /// Samples per buffer.
    std::size_t frames() const { return frames_; }

private:
    struct Free {
        void operator()(float* p) const { std::free(p); }
    };
    std::size_t frames_;
    std::size_t stride_;
    std::unique_ptr<float, Free> storage_;
    std::vector<float*> pointers_;
};

}  // namespace vorlix::soundengine
