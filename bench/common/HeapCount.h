// Heap bytes in use and their peak, counted by a replaced operator new and delete (benchmarks only).
// Include it in exactly one source file of a benchmark: it defines the replaced operators.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vorlix::bench {

/// Bytes the counted allocator holds now and the most it held since the last PeakGrowth began.
struct HeapCount {
    std::atomic<long long> inUse{0};
    std::atomic<long long> peak{0};
};

inline HeapCount g_heap;

/// malloc that counts the block; for operator new and for libraries that take an allocator (pugixml).
/// Out of line, like CountedFree: inlined into a delete expression, the free would look to the compiler
/// like freeing what new returned (-Wmismatched-new-delete).
[[gnu::noinline]] inline void* CountedAlloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    const long long now = g_heap.inUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heap.peak.load();
    while (now > peak && !g_heap.peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

/// free of a block from CountedAlloc.
[[gnu::noinline]] inline void CountedFree(void* p) {
    if (p == nullptr) return;
    g_heap.inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

/// Peak heap growth above the level at the start while the action runs.
template <class F>
long long PeakGrowth(F action) {
    const long long base = g_heap.inUse.load();
    g_heap.peak = base;
    action();
    return g_heap.peak.load() - base;
}

}  // namespace vorlix::bench

void* operator new(std::size_t size) {
    if (void* p = vorlix::bench::CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { vorlix::bench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { vorlix::bench::CountedFree(p); }
