// A large block of memory that asks the system for huge pages, so that filling it takes few page faults.
#pragma once

#include <cstddef>
#include <memory>

namespace vorlix::platform {

/// An owned, uninitialised block of bytes. A block of at least kHugePage bytes starts on a huge-page
/// boundary and asks for transparent huge pages (where the system does not give them, it is an ordinary
/// block), so that the first write to each 2 MB costs one page fault instead of 512; a smaller one starts
/// on a cache line.
class PageBlock {
public:
    /// Size and alignment of one huge page.
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    /// Alignment of a smaller block: one cache line.
    static constexpr std::size_t kCacheLine = 64;

    /// An empty block.
    PageBlock() = default;
    /// A block of `bytes` bytes (none for 0); throws std::bad_alloc when the system has no memory.
    explicit PageBlock(std::size_t bytes);

    /// The first byte (null for an empty block).
    void* data() const { return bytes_.get(); }
    /// Bytes of the block.
    std::size_t size() const { return size_; }
    /// Writes to every page of the block once, so that the system backs all of it now rather than at the
    /// first writes of its user (on another thread, this takes the cost of fresh memory off that user's path).
    void Prefault();

private:
    struct Free {
        void operator()(void* p) const;
    };
    std::unique_ptr<void, Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace vorlix::platform
