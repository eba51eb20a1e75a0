// A large block of memory that asks the system for huge pages, so that filling it takes few page faults.
#include "platform/core/PageBlock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace vorlix::platform {

PageBlock::PageBlock(std::size_t bytes) {
    if (bytes == 0) return;
    const bool huge = bytes >= kHugePage;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t alignment = huge ? kHugePage : kCacheLine;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded);
    if (p == nullptr) throw std::bad_alloc();
    // Only advice: without transparent huge pages the block is an ordinary one.
    if (huge) ::madvise(p, rounded, MADV_HUGEPAGE);
    bytes_.reset(p);
    size_ = bytes;
}

void PageBlock::Prefault() {
    constexpr std::size_t kPage = 4096;
    auto* bytes = static_cast<volatile unsigned char*>(data());
    for (std::size_t at = 0; at < size_; at += kPage) bytes[at] = 0;
}

void PageBlock::Free::operator()(void* p) const { std::free(p); }

}  // namespace vorlix::platform
