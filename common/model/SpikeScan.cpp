// The sample loops of spike detection: threshold crossings, extremes with an optional copy, first match.
#include "common/model/SpikeScan.h"

#include <algorithm>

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
// hit costs little more than reading the samples; the scalar tail finishes the block that hit.

template <bool Above>
std::size_t ScalarCrossing(const double* x, std::size_t b, std::size_t to, double threshold) {
    for (; b < to; ++b) {
        if (Above ? x[b] > threshold : x[b] < threshold) return b;
    }
    return to;
}

template <bool Above>
std::size_t CrossingNarrow(const double* x, std::size_t b, std::size_t to, double threshold) {
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(threshold);
    for (; b + 8 <= to; b += 8) {
        const __m128d a0 = _mm_loadu_pd(x + b);
        const __m128d a1 = _mm_loadu_pd(x + b + 2);
        const __m128d a2 = _mm_loadu_pd(x + b + 4);
        const __m128d a3 = _mm_loadu_pd(x + b + 6);
        const __m128d hits = Above ? _mm_or_pd(_mm_or_pd(_mm_cmpgt_pd(a0, t), _mm_cmpgt_pd(a1, t)),
                                               _mm_or_pd(_mm_cmpgt_pd(a2, t), _mm_cmpgt_pd(a3, t)))
                                   : _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(a0, t), _mm_cmplt_pd(a1, t)),
                                               _mm_or_pd(_mm_cmplt_pd(a2, t), _mm_cmplt_pd(a3, t)));
        if (_mm_movemask_pd(hits) != 0) break;
    }
#endif
    return ScalarCrossing<Above>(x, b, to, threshold);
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
[[gnu::target("avx2")]] std::size_t CrossingWide(const double* x, std::size_t b, std::size_t to, double threshold) {
    const __m256d t = _mm256_set1_pd(threshold);
    constexpr int kCompare = Above ? _CMP_GT_OQ : _CMP_LT_OQ;
    for (; b + 16 <= to; b += 16) {
        const __m256d hits = _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + b), t, kCompare),
                                                       _mm256_cmp_pd(_mm256_loadu_pd(x + b + 4), t, kCompare)),
                                          _mm256_or_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + b + 8), t, kCompare),
                                                       _mm256_cmp_pd(_mm256_loadu_pd(x + b + 12), t, kCompare)));
        if (_mm256_movemask_pd(hits) != 0) break;
    }
    return ScalarCrossing<Above>(x, b, to, threshold);
}

// The extremes with the index of their first sample in one pass: every lane keeps its own extremes and the
// index at which each last became strictly larger (smaller), so each lane holds its first occurrence; of
// the lanes that reach an extreme, the smallest index is the first one. maxpd and minpd return their second
// operand, the running extreme, when unordered, and an unordered compare is false, so a NaN never counts.
[[gnu::target("avx2")]] SpikeExtremes ExtremesWide(const double* x, std::size_t n, double* copy) {
    std::size_t i = 0;
    __m256d high0 = _mm256_setzero_pd(), high1 = high0, low0 = high0, low1 = high0;
    __m256d highAt0 = high0, highAt1 = high0, lowAt0 = high0, lowAt1 = high0;
    __m256d at0 = _mm256_setr_pd(0, 1, 2, 3);
    __m256d at1 = _mm256_setr_pd(4, 5, 6, 7);
    const __m256d step = _mm256_set1_pd(8);
    for (; i + 8 <= n; i += 8) {
        const __m256d a0 = _mm256_loadu_pd(x + i);
        const __m256d a1 = _mm256_loadu_pd(x + i + 4);
        if (copy != nullptr) {
            _mm256_storeu_pd(copy + i, a0);
            _mm256_storeu_pd(copy + i + 4, a1);
        }
        highAt0 = _mm256_blendv_pd(highAt0, at0, _mm256_cmp_pd(a0, high0, _CMP_GT_OQ));
        highAt1 = _mm256_blendv_pd(highAt1, at1, _mm256_cmp_pd(a1, high1, _CMP_GT_OQ));
        lowAt0 = _mm256_blendv_pd(lowAt0, at0, _mm256_cmp_pd(a0, low0, _CMP_LT_OQ));
        lowAt1 = _mm256_blendv_pd(lowAt1, at1, _mm256_cmp_pd(a1, low1, _CMP_LT_OQ));
        high0 = _mm256_max_pd(a0, high0);
        high1 = _mm256_max_pd(a1, high1);
        low0 = _mm256_min_pd(a0, low0);
        low1 = _mm256_min_pd(a1, low1);
        at0 = _mm256_add_pd(at0, step);
        at1 = _mm256_add_pd(at1, step);
    }
    alignas(32) double lanes[4][8];
    _mm256_store_pd(lanes[0], high0);
    _mm256_store_pd(lanes[0] + 4, high1);
    _mm256_store_pd(lanes[1], highAt0);
    _mm256_store_pd(lanes[1] + 4, highAt1);
    _mm256_store_pd(lanes[2], low0);
    _mm256_store_pd(lanes[2] + 4, low1);
    _mm256_store_pd(lanes[3], lowAt0);
    _mm256_store_pd(lanes[3] + 4, lowAt1);
    SpikeExtremes e;
    double highAt = 0;
    double lowAt = 0;
    for (int lane = 0; lane < 8; ++lane) {
        const double h = lanes[0][lane];
        if (h > e.largest || (h == e.largest && lanes[1][lane] < highAt)) {
            e.largest = h;
            highAt = lanes[1][lane];
        }
        const double l = lanes[2][lane];
        if (l < e.smallest || (l == e.smallest && lanes[3][lane] < lowAt)) {
            e.smallest = l;
            lowAt = lanes[3][lane];
        }
    }
    e.largestAt = static_cast<std::size_t>(highAt);
    e.smallestAt = static_cast<std::size_t>(lowAt);
    return ScalarExtremes(x, i, n, copy, e);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

std::size_t FindThresholdCrossing(const double* x, std::size_t from, std::size_t to, double threshold, bool above) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (HasAvx2()) {
        return above ? CrossingWide<true>(x, from, to, threshold) : CrossingWide<false>(x, from, to, threshold);
    }
#endif
    return above ? CrossingNarrow<true>(x, from, to, threshold) : CrossingNarrow<false>(x, from, to, threshold);
}

SpikeExtremes FindSpikeExtremes(const double* x, std::size_t n, double* copy) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (HasAvx2()) return ExtremesWide(x, n, copy);
#endif
    return ExtremesNarrow(x, n, copy);
}

}  // namespace vorlix::common
