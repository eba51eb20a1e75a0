// The sample loops of spike detection: threshold crossings, and extremes with an optional copy.
#include "common/model/SpikeScan.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORLIX_SPIKE_WIDE_LOOPS 1
#endif

namespace vorlix::common {

namespace {

// Every loop exists twice: with SSE2 (any x86-64) and with 256-bit AVX, chosen at run time where the
// processor has AVX2. Blocks of samples are tested with vector compares, so that the common case of no
// hit costs little more than reading the samples; the compare masks of the block that hit give its index.
// Scalar loops only finish the few samples after the last whole block.

// Whether a sample crosses: above the threshold, or below it. A NaN never crosses.
template <bool Above>
bool Crosses(double sample, double threshold) {
    return Above ? sample > threshold : sample < threshold;
}

// Bit i - base for every crossing sample x[i] of [begin, end), without a branch per sample.
template <bool Above>
unsigned ScalarBits(const double* x, std::size_t begin, std::size_t end, std::size_t base, double threshold) {
    unsigned bits = 0;
    for (std::size_t i = begin; i < end; ++i) bits |= static_cast<unsigned>(Crosses<Above>(x[i], threshold)) << (i - base);
    return bits;
}

// Bit i for every crossing sample x[i] of one whole block.
template <bool Above>
unsigned BlockBitsNarrow(const double* x, double threshold) {
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(threshold);
    unsigned bits = 0;
    for (std::size_t i = 0; i < kCrossingBlock; i += 2) {
        const __m128d a = _mm_loadu_pd(x + i);
        bits |= static_cast<unsigned>(_mm_movemask_pd(Above ? _mm_cmpgt_pd(a, t) : _mm_cmplt_pd(a, t))) << i;
    }
    return bits;
#else
    return ScalarBits<Above>(x, 0, kCrossingBlock, 0, threshold);
#endif
}

// Marks the whole blocks of x (`whole` of them) that hold a crossing: sets bit b % 64 of words[b / 64].
template <bool Above>
void MarkNarrow(const double* x, std::size_t whole, double threshold, std::uint64_t* words) {
    for (std::size_t w = 0; w * 64 < whole; ++w) {
        const std::size_t blocks = std::min<std::size_t>(64, whole - w * 64);
        const double* block = x + w * 64 * kCrossingBlock;
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128d t = _mm_set1_pd(threshold);
        // As MarkWide does it, two lanes wide.
        const auto extreme = [](__m128d a, __m128d b) { return Above ? _mm_max_pd(a, b) : _mm_min_pd(a, b); };
        for (std::size_t j = 0; j < blocks; ++j, block += kCrossingBlock) {
            __m128d e0 = t;
            __m128d e1 = t;
            for (std::size_t i = 0; i < kCrossingBlock; i += 4) {
                e0 = extreme(_mm_loadu_pd(block + i), e0);
                e1 = extreme(_mm_loadu_pd(block + i + 2), e1);
            }
            const __m128d e = extreme(e0, e1);
            const int any = _mm_movemask_pd(Above ? _mm_cmpgt_pd(e, t) : _mm_cmplt_pd(e, t));
            bits |= static_cast<std::uint64_t>(any != 0) << j;
        }
#else
        for (std::size_t j = 0; j < blocks; ++j, block += kCrossingBlock) {
            bits |= static_cast<std::uint64_t>(ScalarBits<Above>(block, 0, kCrossingBlock, 0, threshold) != 0) << j;
        }
#endif
        words[w] |= bits;
    }
}

// The extremes of the samples from i on, continuing from e, with the optional copy.
SpikeExtremes ScalarExtremes(const double* x, std::size_t i, std::size_t n, double* copy, SpikeExtremes e) {
    for (; i < n; ++i) {
        if (copy != nullptr) copy[i] = x[i];
        if (x[i] > e.largest) {
            e.largest = x[i];
            e.largestAt = i;
        }
        if (x[i] < e.smallest) {
            e.smallest = x[i];
            e.smallestAt = i;
        }
    }
    return e;
}

// Index of the first sample of x[0, n) equal to value (which occurs there).
std::size_t FirstNarrow(const double* x, std::size_t n, double value) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128d v = _mm_set1_pd(value);
    for (; i + 4 <= n; i += 4) {
        const __m128d equal = _mm_or_pd(_mm_cmpeq_pd(_mm_loadu_pd(x + i), v), _mm_cmpeq_pd(_mm_loadu_pd(x + i + 2), v));
        if (_mm_movemask_pd(equal) != 0) break;
    }
#endif
    return static_cast<std::size_t>(std::find(x + i, x + n, value) - x);
}

SpikeExtremes ExtremesNarrow(const double* x, std::size_t n, double* copy) {
    SpikeExtremes e;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four running extremes per direction keep the dependency chains of maxpd and minpd apart; named
    // variables, so that they stay in registers. maxpd and minpd return their second operand, the
    // running extreme, when unordered, so a NaN never becomes an extreme.
    __m128d high0 = _mm_setzero_pd(), high1 = high0, high2 = high0, high3 = high0;
    __m128d low0 = high0, low1 = high0, low2 = high0, low3 = high0;
    for (; i + 8 <= n; i += 8) {
        const __m128d a0 = _mm_loadu_pd(x + i);
        const __m128d a1 = _mm_loadu_pd(x + i + 2);
        const __m128d a2 = _mm_loadu_pd(x + i + 4);
        const __m128d a3 = _mm_loadu_pd(x + i + 6);
        if (copy != nullptr) {
            _mm_storeu_pd(copy + i, a0);
            _mm_storeu_pd(copy + i + 2, a1);
            _mm_storeu_pd(copy + i + 4, a2);
            _mm_storeu_pd(copy + i + 6, a3);
        }
        high0 = _mm_max_pd(a0, high0);
        high1 = _mm_max_pd(a1, high1);
        high2 = _mm_max_pd(a2, high2);
        high3 = _mm_max_pd(a3, high3);
        low0 = _mm_min_pd(a0, low0);
        low1 = _mm_min_pd(a1, low1);
        low2 = _mm_min_pd(a2, low2);
        low3 = _mm_min_pd(a3, low3);
    }
    // No lane holds a NaN, so the order of the combining steps does not matter.
    const __m128d high = _mm_max_pd(_mm_max_pd(high0, high1), _mm_max_pd(high2, high3));
    const __m128d low = _mm_min_pd(_mm_min_pd(low0, low1), _mm_min_pd(low2, low3));
    e.largest = std::max(_mm_cvtsd_f64(high), _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
    e.smallest = std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
    // Then the first sample that holds each.
    e.largestAt = e.largest > 0 ? FirstNarrow(x, i, e.largest) : 0;
    e.smallestAt = e.smallest < 0 ? FirstNarrow(x, i, e.smallest) : 0;
#endif
    return ScalarExtremes(x, i, n, copy, e);
}

#if defined(VORLIX_SPIKE_WIDE_LOOPS)
template <bool Above>
[[gnu::target("avx2")]] unsigned BlockBitsWide(const double* x, double threshold) {
    const __m256d t = _mm256_set1_pd(threshold);
    constexpr int kCompare = Above ? _CMP_GT_OQ : _CMP_LT_OQ;
    unsigned bits = 0;
    for (std::size_t i = 0; i < kCrossingBlock; i += 4) {
        bits |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + i), t, kCompare))) << i;
    }
    return bits;
}

// The larger (Above) or smaller of the samples a and the running extreme b; b when unordered.
template <bool Above>
[[gnu::target("avx2")]] inline __m256d ExtremeWide(__m256d a, __m256d b) {
    return Above ? _mm256_max_pd(a, b) : _mm256_min_pd(a, b);
}

// A block crosses when its largest sample is above the threshold (its smallest below it). Two running
// extremes per block start from the threshold and take one vector of samples each step; maxpd and minpd
// return their second operand, the running extreme, when unordered, so a NaN never counts.
template <bool Above>
[[gnu::target("avx2")]] void MarkWide(const double* x, std::size_t whole, double threshold, std::uint64_t* words) {
    const __m256d t = _mm256_set1_pd(threshold);
    constexpr int kCompare = Above ? _CMP_GT_OQ : _CMP_LT_OQ;
    for (std::size_t w = 0; w * 64 < whole; ++w) {
        const std::size_t blocks = std::min<std::size_t>(64, whole - w * 64);
        const double* block = x + w * 64 * kCrossingBlock;
        std::uint64_t bits = 0;
        for (std::size_t j = 0; j < blocks; ++j, block += kCrossingBlock) {
            __m256d e0 = t;
            __m256d e1 = t;
            for (std::size_t i = 0; i < kCrossingBlock; i += 8) {
                e0 = ExtremeWide<Above>(_mm256_loadu_pd(block + i), e0);
                e1 = ExtremeWide<Above>(_mm256_loadu_pd(block + i + 4), e1);
            }
            const int any = _mm256_movemask_pd(_mm256_cmp_pd(ExtremeWide<Above>(e0, e1), t, kCompare));
            bits |= static_cast<std::uint64_t>(any != 0) << j;
        }
        words[w] |= bits;
    }
}

// Index of the first sample of x[0, n) equal to value (which occurs there).
[[gnu::target("avx2")]] std::size_t FirstWide(const double* x, std::size_t n, double value) {
    const __m256d v = _mm256_set1_pd(value);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned lanes = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + i), v, _CMP_EQ_OQ))) |
                               static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + i + 4), v, _CMP_EQ_OQ))) << 4;
        if (lanes != 0) return i + static_cast<std::size_t>(__builtin_ctz(lanes));
    }
    return static_cast<std::size_t>(std::find(x + i, x + n, value) - x);
}

// The extremes in a first pass (with the copy) and then the first sample that holds each. Four running
// extremes per direction keep the dependency chains of maxpd and minpd apart, so the pass runs at the
// speed of reading the samples. maxpd and minpd return their second operand, the running extreme, when
// unordered, so a NaN never becomes an extreme.
[[gnu::target("avx2")]] SpikeExtremes ExtremesWide(const double* x, std::size_t n, double* copy) {
    std::size_t i = 0;
    __m256d high0 = _mm256_setzero_pd(), high1 = high0, high2 = high0, high3 = high0;
    __m256d low0 = high0, low1 = high0, low2 = high0, low3 = high0;
    for (; i + 16 <= n; i += 16) {
        const __m256d a0 = _mm256_loadu_pd(x + i);
        const __m256d a1 = _mm256_loadu_pd(x + i + 4);
        const __m256d a2 = _mm256_loadu_pd(x + i + 8);
        const __m256d a3 = _mm256_loadu_pd(x + i + 12);
        if (copy != nullptr) {
            _mm256_storeu_pd(copy + i, a0);
            _mm256_storeu_pd(copy + i + 4, a1);
            _mm256_storeu_pd(copy + i + 8, a2);
            _mm256_storeu_pd(copy + i + 12, a3);
        }
        high0 = _mm256_max_pd(a0, high0);
        high1 = _mm256_max_pd(a1, high1);
        high2 = _mm256_max_pd(a2, high2);
        high3 = _mm256_max_pd(a3, high3);
        low0 = _mm256_min_pd(a0, low0);
        low1 = _mm256_min_pd(a1, low1);
        low2 = _mm256_min_pd(a2, low2);
        low3 = _mm256_min_pd(a3, low3);
    }
    for (; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_loadu_pd(x + i);
        if (copy != nullptr) _mm256_storeu_pd(copy + i, a);
        high0 = _mm256_max_pd(a, high0);
        low0 = _mm256_min_pd(a, low0);
    }
    // No lane holds a NaN, so the order of the combining steps does not matter.
    alignas(32) double high[4];
    alignas(32) double low[4];
    _mm256_store_pd(high, _mm256_max_pd(_mm256_max_pd(high0, high1), _mm256_max_pd(high2, high3)));
    _mm256_store_pd(low, _mm256_min_pd(_mm256_min_pd(low0, low1), _mm256_min_pd(low2, low3)));
    SpikeExtremes e;
    e.largest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    e.smallest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    e.largestAt = e.largest > 0 ? FirstWide(x, i, e.largest) : 0;
    e.smallestAt = e.smallest < 0 ? FirstWide(x, i, e.smallest) : 0;
    return ScalarExtremes(x, i, n, copy, e);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

namespace {

// The crossings through the marked blocks of x[0, to); BlockBits gives the crossing bits of one whole block.
template <bool Above, unsigned (*BlockBits)(const double*, double)>
[[gnu::always_inline]] inline void WalkCrossings(const double* x, std::size_t from, std::size_t to, double threshold,
                                                 std::size_t skip, const std::uint64_t* words,
                                                 std::vector<int>& positions) {
    const std::size_t count = (to + kCrossingBlock - 1) / kCrossingBlock;
    std::size_t block = from / kCrossingBlock;
    while (block < count) {
        // The next marked block from here on.
        const std::uint64_t marked = words[block / 64] & (~std::uint64_t{0} << (block % 64));
        if (marked == 0) {
            block = (block / 64 + 1) * 64;
            continue;
        }
        block = block / 64 * 64 + static_cast<std::size_t>(std::countr_zero(marked));
        if (block >= count) break;
        // Its crossing samples from `from` on; the first one is a crossing, and the search goes on `skip`
        // samples later, which may lie in the same block.
        const std::size_t base = block * kCrossingBlock;
        unsigned bits = base + kCrossingBlock <= to ? BlockBits(x + base, threshold)
                                                    : ScalarBits<Above>(x, base, to, base, threshold);
        if (from > base) bits &= ~0u << (from - base);
        if (bits == 0) {
            ++block;
            continue;
        }
        const std::size_t crossing = base + static_cast<std::size_t>(std::countr_zero(bits));
        positions.push_back(static_cast<int>(crossing));
        from = crossing + skip;
        block = from / kCrossingBlock;
    }
}

template <bool Above>
void CrossingsNarrow(const double* x, std::size_t from, std::size_t to, double threshold, std::size_t skip,
                     std::uint64_t* words, std::vector<int>& positions) {
    MarkNarrow<Above>(x, to / kCrossingBlock, threshold, words);
    WalkCrossings<Above, BlockBitsNarrow<Above>>(x, from, to, threshold, skip, words, positions);
}

#if defined(VORLIX_SPIKE_WIDE_LOOPS)
template <bool Above>
[[gnu::target("avx2")]] void CrossingsWide(const double* x, std::size_t from, std::size_t to, double threshold,
                                           std::size_t skip, std::uint64_t* words, std::vector<int>& positions) {
    MarkWide<Above>(x, to / kCrossingBlock, threshold, words);
    WalkCrossings<Above, BlockBitsWide<Above>>(x, from, to, threshold, skip, words, positions);
}
#endif

template <bool Above>
void Crossings(const double* x, std::size_t from, std::size_t to, double threshold, std::size_t skip,
               std::vector<std::uint64_t>& blocks, std::vector<int>& positions) {
    const std::size_t whole = to / kCrossingBlock;
    const std::size_t count = (to + kCrossingBlock - 1) / kCrossingBlock;
    blocks.assign((count + 63) / 64, 0);
    // The samples after the last whole block; the pass over the whole blocks adds their bits.
    if (count > whole) {
        const std::size_t base = whole * kCrossingBlock;
        const unsigned bits = ScalarBits<Above>(x, base, to, base, threshold);
        blocks[whole / 64] = static_cast<std::uint64_t>(bits != 0) << (whole % 64);
    }
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (HasAvx2()) {
        CrossingsWide<Above>(x, from, to, threshold, skip, blocks.data(), positions);
        return;
    }
#endif
    CrossingsNarrow<Above>(x, from, to, threshold, skip, blocks.data(), positions);
}

}  // namespace

void FindThresholdCrossings(const double* x, std::size_t from, std::size_t to, double threshold, bool above,
                            std::size_t skip, std::vector<std::uint64_t>& blocks, std::vector<int>& positions) {
    if (from >= to) return;
    skip = std::max<std::size_t>(skip, 1);
    above ? Crossings<true>(x, from, to, threshold, skip, blocks, positions)
          : Crossings<false>(x, from, to, threshold, skip, blocks, positions);
}

SpikeExtremes FindSpikeExtremes(const double* x, std::size_t n, double* copy) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (HasAvx2()) return ExtremesWide(x, n, copy);
#endif
    return ExtremesNarrow(x, n, copy);
}

}  // namespace vorlix::common
