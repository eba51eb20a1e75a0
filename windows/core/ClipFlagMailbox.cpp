// Lock-free hand-over of clip flags from the engine thread to the epoch window.
#include "windows/core/ClipFlagMailbox.h"

#include <algorithm>

namespace vorlix::windows {

// The array of words is replaced here, so this must not overlap with Raise or Take.
void ClipFlagMailbox::Resize(int electrodes) {
    size_ = std::max(0, electrodes);
    // Rounded up to whole 64-bit words: 65 electrodes need 2 words.
    wordCount_ = (static_cast<std::size_t>(size_) + 63) / 64;
    words_ = std::make_unique<std::atomic<uint64_t>[]>(wordCount_);
    for (std::size_t i = 0; i < wordCount_; ++i) words_[i].store(0, std::memory_order_relaxed);
    pending_.store(false, std::memory_order_relaxed);
}

void ClipFlagMailbox::Raise(int electrode) {
    if (electrode < 0 || electrode >= size_) return;
    const auto e = static_cast<std::size_t>(electrode);
    // A relaxed store is enough here, because the release store in Publish orders it before the
    // pending flag.
    words_[e / 64].fetch_or(uint64_t{1} << (e % 64), std::memory_order_relaxed);
}

void ClipFlagMailbox::Publish() { pending_.store(true, std::memory_order_release); }

bool ClipFlagMailbox::Take(std::vector<bool>& flags) {
    // Clearing pending first keeps a Publish that comes later for the next Take. Acquire pairs
    // with Publish's release, so the earlier raises are visible.
    if (!pending_.exchange(false, std::memory_order_acq_rel)) return false;
    flags.assign(static_cast<std::size_t>(size_), false);
    for (std::size_t w = 0; w < wordCount_; ++w) {
        // Exchanging each word with 0 clears it atomically, so a concurrent Raise lands in this
        // take or the next one.
        const uint64_t bits = words_[w].exchange(0, std::memory_order_acq_rel);
        for (std::size_t b = 0; b < 64; ++b) {
            const std::size_t e = w * 64 + b;
            // The bound skips the unused high bits of the last word.
            if (e < flags.size() && ((bits >> b) & 1u) != 0) flags[e] = true;
        }
    }
    return true;
}

}  // namespace vorlix::windows
