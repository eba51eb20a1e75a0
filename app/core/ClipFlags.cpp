// Clip flags of the recorded inputs, mapped to electrodes and kept pending until the display takes them.
#include "app/core/ClipFlags.h"

#include <algorithm>

namespace vorlix::app {

// Maps each track to its electrode number, or -1 for a track that is not an electrode. Example: a
// row of electrode, trigger, electrode gives {0, -1, 1} and 2 electrodes. The pending array is
// replaced here, so this must not overlap a running Record.
void ClipFlags::SetChannels(const engine::QDRNVHWChannels& used) {
    const int tracks = used.GetCount(engine::RowInputs);
    electrodeOfTrack_.assign(static_cast<std::size_t>(tracks), -1);
    electrodes_ = 0;
    for (int column = 0; column < tracks; ++column) {
        if (used.IsElectrode(column)) electrodeOfTrack_[static_cast<std::size_t>(column)] = electrodes_++;
    }
    // Rounds up to whole 64-bit words: 64 electrodes need 1 word, 65 need 2, and 0 electrodes need
    // 0 words, so Take then returns an empty vector.
    words_ = (static_cast<std::size_t>(electrodes_) + 63) / 64;
    pending_ = std::make_unique<std::atomic<std::uint64_t>[]>(words_);
    for (std::size_t w = 0; w < words_; ++w) pending_[w].store(0, std::memory_order_relaxed);
    recorded_.store(false, std::memory_order_relaxed);
}

int ClipFlags::ElectrodeCount() const { return electrodes_; }

void ClipFlags::Record(const RNVBuffers& buffers) noexcept {
    // An empty block returns before recorded_ is set, so TakeRecorded does not report it.
    if (buffers.data == nullptr || buffers.frames <= 0) return;
    // Only tracks that are both in the block and mapped by SetChannels are tested; a negative
    // count is taken as 0.
    const std::size_t tracks = std::min(static_cast<std::size_t>(std::max(buffers.count, 0)), electrodeOfTrack_.size());
    for (std::size_t t = 0; t < tracks; ++t) {
        const int electrode = electrodeOfTrack_[t];
        const float* samples = buffers.data[t];
        if (electrode < 0 || samples == nullptr) continue;
        // One pass of comparisons that the compiler widens; a sample that is not a number clips nothing.
        int clipped = 0;
        for (int i = 0; i < buffers.frames; ++i) {
            // Comparisons with a NaN sample are false both ways, so such a sample adds nothing.
            clipped |= static_cast<int>(samples[i] >= 1.0f) | static_cast<int>(samples[i] <= -1.0f);
        }
        if (clipped != 0) {
            // Electrode 70 goes to word 1, bit 6. fetch_or keeps flags from earlier blocks until
            // Take clears them.
            pending_[static_cast<std::size_t>(electrode) / 64].fetch_or(std::uint64_t{1} << (electrode % 64),
                                                                        std::memory_order_release);
        }
    }
    // Set after the flags with release, so a reader that sees it through an acquire also sees the
    // flags of this block.
    recorded_.store(true, std::memory_order_release);
}

bool ClipFlags::TakeRecorded() { return recorded_.exchange(false, std::memory_order_acquire); }

std::vector<bool> ClipFlags::Take() {
    std::vector<bool> flags(static_cast<std::size_t>(electrodes_), false);
    for (std::size_t w = 0; w < words_; ++w) {
        // Reading and clearing each word in one exchange means a flag that Record sets meanwhile
        // either lands in this result or stays pending for the next Take.
        const std::uint64_t bits = pending_[w].exchange(0, std::memory_order_acquire);
        // Bits beyond the last electrode in the final word are ignored.
        for (std::size_t b = 0; b < 64 && w * 64 + b < flags.size(); ++b) flags[w * 64 + b] = ((bits >> b) & 1) != 0;
    }
    return flags;
}

// Looks at the flags without clearing them.
bool ClipFlags::IsPending() const {
    for (std::size_t w = 0; w < words_; ++w) {
        if (pending_[w].load(std::memory_order_acquire) != 0) return true;
    }
    return false;
}

}  // namespace vorlix::app
