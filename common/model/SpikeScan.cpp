// The sample loops of spike detection: threshold crossings, and extremes with an optional copy.
#include "common/model/SpikeScan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>
#include <utility>

#include "platform/core/PageBlock.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORLIX_SPIKE_WIDE_LOOPS 1
#endif

namespace vorlix::common {

namespace {

// Every loop exists two lanes wide (SSE2, any x86-64), four lanes wide (AVX2) and eight lanes wide
// (AVX-512); the widest the processor runs is chosen at run time. Steps of samples are tested
// with vector compares, so that the common case of no hit costs little more than reading the samples; the
// compare masks of the step that hit give its index. Scalar loops only finish the few samples after the
// last whole step.

// Samples ahead of the crossing search that are fetched into the cache: a skip after a crossing jumps past
// where the processor's own prefetching would have reached, and the waveform of the crossing is read next.
constexpr std::size_t kPrefetchAhead = 256;

#if defined(__SSE2__)
// The copies go to a spike store's waveform storage, which the detection does not read again: where the
// target starts on a cache line, the vector loops write them with streaming stores, which do not first read
// each line of fresh storage into the cache; PublishCopies orders them for other threads.
bool Streams(const double* copy) {
    return copy != nullptr && reinterpret_cast<std::uintptr_t>(copy) % platform::PageBlock::kCacheLine == 0;
}
#endif

// Whether a sample crosses: above the threshold, or below it. A NaN never crosses.
template <bool Above>
bool Crosses(double sample, double threshold) {
    return Above ? sample > threshold : sample < threshold;
}

// The first crossing of x[b, to), or to when there is none.
template <bool Above>
std::size_t ScalarCrossing(const double* x, std::size_t b, std::size_t to, double threshold) {
    for (; b < to; ++b) {
        if (Crosses<Above>(x[b], threshold)) return b;
    }
    return to;
}

// The first crossing of x[b, to): eight samples per step are tested with vector compares whose results are
// OR-ed, so a step without a crossing costs one branch; the step that holds one gives it by its compare masks.
template <bool Above>
std::size_t CrossingNarrow(const double* x, std::size_t b, std::size_t to, double threshold) {
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(threshold);
    const auto crosses = [t](const double* at) {
        const __m128d a = _mm_loadu_pd(at);
        return Above ? _mm_cmpgt_pd(a, t) : _mm_cmplt_pd(a, t);
    };
    for (; b + 8 <= to; b += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(x + std::min(b + kPrefetchAhead, to - 8)), _MM_HINT_T0);
        const __m128d c0 = crosses(x + b);
        const __m128d c1 = crosses(x + b + 2);
        const __m128d c2 = crosses(x + b + 4);
        const __m128d c3 = crosses(x + b + 6);
        if (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(c0, c1), _mm_or_pd(c2, c3))) != 0) {
            const unsigned bits = static_cast<unsigned>(_mm_movemask_pd(c0)) |
                                  static_cast<unsigned>(_mm_movemask_pd(c1)) << 2 |
                                  static_cast<unsigned>(_mm_movemask_pd(c2)) << 4 |
                                  static_cast<unsigned>(_mm_movemask_pd(c3)) << 6;
            return b + static_cast<std::size_t>(std::countr_zero(bits));
        }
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
    const bool stream = Streams(copy);
    const auto store = [stream](double* to, const __m128d& a) { stream ? _mm_stream_pd(to, a) : _mm_storeu_pd(to, a); };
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
            store(copy + i, a0);
            store(copy + i + 2, a1);
            store(copy + i + 4, a2);
            store(copy + i + 6, a3);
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
// CrossingNarrow with sixteen samples per step.
template <bool Above>
[[gnu::target("avx2")]] std::size_t CrossingWide(const double* x, std::size_t b, std::size_t to, double threshold) {
    const __m256d t = _mm256_set1_pd(threshold);
    constexpr int kCompare = Above ? _CMP_GT_OQ : _CMP_LT_OQ;
    for (; b + 16 <= to; b += 16) {
        const double* ahead = x + std::min(b + kPrefetchAhead, to - 16);
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 8), _MM_HINT_T0);
        const __m256d c0 = _mm256_cmp_pd(_mm256_loadu_pd(x + b), t, kCompare);
        const __m256d c1 = _mm256_cmp_pd(_mm256_loadu_pd(x + b + 4), t, kCompare);
        const __m256d c2 = _mm256_cmp_pd(_mm256_loadu_pd(x + b + 8), t, kCompare);
        const __m256d c3 = _mm256_cmp_pd(_mm256_loadu_pd(x + b + 12), t, kCompare);
        if (_mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(c0, c1), _mm256_or_pd(c2, c3))) != 0) {
            const unsigned bits = static_cast<unsigned>(_mm256_movemask_pd(c0)) |
                                  static_cast<unsigned>(_mm256_movemask_pd(c1)) << 4 |
                                  static_cast<unsigned>(_mm256_movemask_pd(c2)) << 8 |
                                  static_cast<unsigned>(_mm256_movemask_pd(c3)) << 12;
            return b + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
    return ScalarCrossing<Above>(x, b, to, threshold);
}

// The extremes of x[0, n) in steps of sixteen samples, four lanes wide: each lane keeps its extremes and the
// first sample of the step in which each last became strictly larger (smaller). The first sample that holds
// an extreme lies in the earliest such step among the lanes that reach it, where one compare finds it; so
// there is no branch on the samples. A last partial step is taken as the whole step that ends at n: its
// samples seen before cannot raise an extreme again.
struct StepExtremes {
    __m256d high;
    __m256d low;
    __m256d highStep;
    __m256d lowStep;
};

// A NaN becomes 0, which never raises an extreme above 0 or lowers one below it.
[[gnu::target("avx2")]] inline __m256d WithoutNaN(const __m256d& a) {
    return _mm256_and_pd(a, _mm256_cmp_pd(a, a, _CMP_ORD_Q));
}

// The copy of a step goes by streaming stores when `stream` (copy + step on a cache line).
[[gnu::target("avx2")]] inline void TakeStep(StepExtremes& e, const double* x, std::size_t step, double* copy,
                                             bool stream) {
    const __m256d a[4] = {_mm256_loadu_pd(x + step), _mm256_loadu_pd(x + step + 4), _mm256_loadu_pd(x + step + 8),
                          _mm256_loadu_pd(x + step + 12)};
    if (copy != nullptr) {
        for (std::size_t k = 0; k < 4; ++k) {
            double* to = copy + step + 4 * k;
            stream ? _mm256_stream_pd(to, a[k]) : _mm256_storeu_pd(to, a[k]);
        }
    }
    const __m256d b[4] = {WithoutNaN(a[0]), WithoutNaN(a[1]), WithoutNaN(a[2]), WithoutNaN(a[3])};
    const __m256d high = _mm256_max_pd(_mm256_max_pd(b[0], b[1]), _mm256_max_pd(b[2], b[3]));
    const __m256d low = _mm256_min_pd(_mm256_min_pd(b[0], b[1]), _mm256_min_pd(b[2], b[3]));
    const __m256d at = _mm256_set1_pd(static_cast<double>(step));
    e.highStep = _mm256_blendv_pd(e.highStep, at, _mm256_cmp_pd(high, e.high, _CMP_GT_OQ));
    e.lowStep = _mm256_blendv_pd(e.lowStep, at, _mm256_cmp_pd(low, e.low, _CMP_LT_OQ));
    e.high = _mm256_max_pd(high, e.high);
    e.low = _mm256_min_pd(low, e.low);
}

// Every lane set to the largest (Largest) or smallest value of the lanes.
template <bool Largest>
[[gnu::target("avx2")]] inline __m256d SpreadFour(const __m256d& values) {
    __m256d swapped = _mm256_permute2f128_pd(values, values, 1);
    const __m256d v = Largest ? _mm256_max_pd(values, swapped) : _mm256_min_pd(values, swapped);
    swapped = _mm256_permute_pd(v, 5);
    return Largest ? _mm256_max_pd(v, swapped) : _mm256_min_pd(v, swapped);
}

// The extreme of the lanes and its first sample: the first one equal to it in the earliest step that reached it.
template <bool Largest>
[[gnu::target("avx2")]] std::pair<double, std::size_t> StepExtreme(const double* x, const __m256d& values,
                                                                  const __m256d& steps) {
    const __m256d extreme = SpreadFour<Largest>(values);
    const __m256d reached = _mm256_cmp_pd(values, extreme, _CMP_EQ_OQ);
    const __m256d earliest = SpreadFour<false>(_mm256_blendv_pd(_mm256_set1_pd(1e300), steps, reached));
    const double value = _mm256_cvtsd_f64(extreme);
    if (value == 0) return {0.0, 0};
    const auto step = static_cast<std::size_t>(_mm256_cvtsd_f64(earliest));
    unsigned equal = 0;
    for (int k = 0; k < 4; ++k) {
        const __m256d a = _mm256_loadu_pd(x + step + 4 * static_cast<std::size_t>(k));
        equal |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, extreme, _CMP_EQ_OQ))) << (4 * k);
    }
    return {value, step + static_cast<std::size_t>(std::countr_zero(equal))};
}

[[gnu::target("avx2")]] SpikeExtremes ExtremesWide(const double* x, std::size_t n, double* copy) {
    if (n < 16) return ScalarExtremes(x, 0, n, copy, SpikeExtremes{});
    const __m256d zero = _mm256_setzero_pd();
    StepExtremes steps{zero, zero, zero, zero};
    const bool stream = Streams(copy);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) TakeStep(steps, x, i, copy, stream);
    if (i < n) TakeStep(steps, x, n - 16, copy, false);
    SpikeExtremes e;
    std::tie(e.largest, e.largestAt) = StepExtreme<true>(x, steps.high, steps.highStep);
    std::tie(e.smallest, e.smallestAt) = StepExtreme<false>(x, steps.low, steps.lowStep);
    return e;
}

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge source, which its own
// -Wuninitialized reports where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// CrossingNarrow with thirty-two samples per step, eight lanes wide; the compares give bit masks directly.
template <bool Above>
[[gnu::target("avx512f")]] std::size_t CrossingWidest(const double* x, std::size_t b, std::size_t to,
                                                      double threshold) {
    const __m512d t = _mm512_set1_pd(threshold);
    constexpr int kCompare = Above ? _CMP_GT_OQ : _CMP_LT_OQ;
    for (; b + 32 <= to; b += 32) {
        const double* ahead = x + std::min(b + kPrefetchAhead, to - 32);
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 8), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 16), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 24), _MM_HINT_T0);
        const unsigned c0 = _mm512_cmp_pd_mask(_mm512_loadu_pd(x + b), t, kCompare);
        const unsigned c1 = _mm512_cmp_pd_mask(_mm512_loadu_pd(x + b + 8), t, kCompare);
        const unsigned c2 = _mm512_cmp_pd_mask(_mm512_loadu_pd(x + b + 16), t, kCompare);
        const unsigned c3 = _mm512_cmp_pd_mask(_mm512_loadu_pd(x + b + 24), t, kCompare);
        const unsigned bits = c0 | c1 << 8 | c2 << 16 | c3 << 24;
        if (bits != 0) return b + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return CrossingWide<Above>(x, b, to, threshold);
}

// The extremes with the index of their first sample in one pass, eight lanes wide: every lane keeps its own
// extremes and the index at which each last became strictly larger (smaller), so each lane holds its first
// occurrence; of the lanes that reach an extreme, the smallest index is the first one. A compare with a NaN is
// false, so a NaN never counts.
struct LaneExtremes {
    __m512d high;
    __m512d low;
    __m512d highAt;
    __m512d lowAt;
};

[[gnu::target("avx512f")]] inline void TakeExtremes(LaneExtremes& e, const __m512d& a, const __m512d& at) {
    const __mmask8 higher = _mm512_cmp_pd_mask(a, e.high, _CMP_GT_OQ);
    const __mmask8 lower = _mm512_cmp_pd_mask(a, e.low, _CMP_LT_OQ);
    e.high = _mm512_mask_mov_pd(e.high, higher, a);
    e.highAt = _mm512_mask_mov_pd(e.highAt, higher, at);
    e.low = _mm512_mask_mov_pd(e.low, lower, a);
    e.lowAt = _mm512_mask_mov_pd(e.lowAt, lower, at);
}

// Lane by lane, the extremes of e1 where they are larger (smaller) than those of e0 or the same ones earlier.
[[gnu::target("avx512f")]] inline LaneExtremes Combine(const LaneExtremes& e0, const LaneExtremes& e1) {
    const __mmask8 higher = _mm512_cmp_pd_mask(e1.high, e0.high, _CMP_GT_OQ) |
                            (_mm512_cmp_pd_mask(e1.high, e0.high, _CMP_EQ_OQ) &
                             _mm512_cmp_pd_mask(e1.highAt, e0.highAt, _CMP_LT_OQ));
    const __mmask8 lower = _mm512_cmp_pd_mask(e1.low, e0.low, _CMP_LT_OQ) |
                           (_mm512_cmp_pd_mask(e1.low, e0.low, _CMP_EQ_OQ) &
                            _mm512_cmp_pd_mask(e1.lowAt, e0.lowAt, _CMP_LT_OQ));
    return {_mm512_mask_mov_pd(e0.high, higher, e1.high), _mm512_mask_mov_pd(e0.low, lower, e1.low),
            _mm512_mask_mov_pd(e0.highAt, higher, e1.highAt), _mm512_mask_mov_pd(e0.lowAt, lower, e1.lowAt)};
}

// Every lane set to the largest (Largest) or smallest value of the lanes, by three swaps of halves.
template <bool Largest>
[[gnu::target("avx512f")]] inline __m512d Spread(const __m512d& values) {
    __m512d v = values;
    __m512d swapped = _mm512_shuffle_f64x2(v, v, _MM_SHUFFLE(1, 0, 3, 2));
    v = Largest ? _mm512_max_pd(v, swapped) : _mm512_min_pd(v, swapped);
    swapped = _mm512_shuffle_f64x2(v, v, _MM_SHUFFLE(2, 3, 0, 1));
    v = Largest ? _mm512_max_pd(v, swapped) : _mm512_min_pd(v, swapped);
    swapped = _mm512_permute_pd(v, 0x55);
    return Largest ? _mm512_max_pd(v, swapped) : _mm512_min_pd(v, swapped);
}

// The extreme of the lanes (the larger one when Largest) and the smallest index among the lanes that hold it.
template <bool Largest>
[[gnu::target("avx512f")]] std::pair<double, std::size_t> LaneExtreme(const __m512d& values, const __m512d& at) {
    const __m512d extreme = Spread<Largest>(values);
    const __mmask8 holds = _mm512_cmp_pd_mask(values, extreme, _CMP_EQ_OQ);
    const __m512d first = Spread<false>(_mm512_mask_mov_pd(_mm512_set1_pd(1e300), holds, at));
    return {_mm_cvtsd_f64(_mm512_castpd512_pd128(extreme)),
            static_cast<std::size_t>(_mm_cvtsd_f64(_mm512_castpd512_pd128(first)))};
}

// Eight copied samples, by a streaming store when `stream` (to on a cache line).
[[gnu::target("avx512f")]] inline void StoreEight(double* to, const __m512d& a, bool stream) {
    stream ? _mm512_stream_pd(to, a) : _mm512_storeu_pd(to, a);
}

[[gnu::target("avx512f")]] SpikeExtremes ExtremesWidest(const double* x, std::size_t n, double* copy) {
    // Two sets of lanes, so that the compare-and-move chains of one step do not wait for the previous one.
    const __m512d zero = _mm512_setzero_pd();
    LaneExtremes e0{zero, zero, zero, zero};
    LaneExtremes e1 = e0;
    const __m512d eight = _mm512_set1_pd(8);
    const __m512d sixteen = _mm512_set1_pd(16);
    __m512d at0 = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    __m512d at1 = _mm512_add_pd(at0, eight);
    const bool stream = Streams(copy);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512d a0 = _mm512_loadu_pd(x + i);
        const __m512d a1 = _mm512_loadu_pd(x + i + 8);
        if (copy != nullptr) {
            StoreEight(copy + i, a0, stream);
            StoreEight(copy + i + 8, a1, stream);
        }
        TakeExtremes(e0, a0, at0);
        TakeExtremes(e1, a1, at1);
        at0 = _mm512_add_pd(at0, sixteen);
        at1 = _mm512_add_pd(at1, sixteen);
    }
    if (i + 8 <= n) {
        const __m512d a = _mm512_loadu_pd(x + i);
        if (copy != nullptr) StoreEight(copy + i, a, stream);
        TakeExtremes(e0, a, at0);
        i += 8;
    }
    const LaneExtremes both = Combine(e0, e1);
    // Lanes never set hold 0 at index 0, which is the answer for an extreme of 0.
    SpikeExtremes e;
    std::tie(e.largest, e.largestAt) = LaneExtreme<true>(both.high, both.highAt);
    std::tie(e.smallest, e.smallestAt) = LaneExtreme<false>(both.low, both.lowAt);
    return ScalarExtremes(x, i, n, copy, e);
}

#pragma GCC diagnostic pop

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Every crossing from `from` on, the search going on `skip` samples after each.
template <bool Above, std::size_t (*Crossing)(const double*, std::size_t, std::size_t, double)>
[[gnu::always_inline]] inline void Crossings(const double* x, std::size_t from, std::size_t to, double threshold,
                                             std::size_t skip, std::vector<int>& positions) {
    for (std::size_t at = Crossing(x, from, to, threshold); at < to; at = Crossing(x, at + skip, to, threshold)) {
        positions.push_back(static_cast<int>(at));
        if (to - at <= skip) break;
    }
}

template <bool Above>
void CrossingsNarrow(const double* x, std::size_t from, std::size_t to, double threshold, std::size_t skip,
                     std::vector<int>& positions) {
    Crossings<Above, CrossingNarrow<Above>>(x, from, to, threshold, skip, positions);
}

#if defined(VORLIX_SPIKE_WIDE_LOOPS)
template <bool Above>
[[gnu::target("avx2")]] void CrossingsWide(const double* x, std::size_t from, std::size_t to, double threshold,
                                           std::size_t skip, std::vector<int>& positions) {
    Crossings<Above, CrossingWide<Above>>(x, from, to, threshold, skip, positions);
}

template <bool Above>
[[gnu::target("avx512f")]] void CrossingsWidest(const double* x, std::size_t from, std::size_t to, double threshold,
                                                std::size_t skip, std::vector<int>& positions) {
    Crossings<Above, CrossingWidest<Above>>(x, from, to, threshold, skip, positions);
}
#endif

// The loops to run: the ones asked for, or the widest the processor has.
SpikeLoops Resolve(SpikeLoops loops) {
    if (loops != SpikeLoops::Widest) return loops;
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (HasAvx512()) return SpikeLoops::EightLanes;
    if (HasAvx2()) return SpikeLoops::FourLanes;
#endif
    return SpikeLoops::TwoLanes;
}

template <bool Above>
void AllCrossings(const double* x, std::size_t from, std::size_t to, double threshold, std::size_t skip,
                  std::vector<int>& positions, SpikeLoops loops) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (loops == SpikeLoops::EightLanes) {
        CrossingsWidest<Above>(x, from, to, threshold, skip, positions);
        return;
    }
    if (loops == SpikeLoops::FourLanes) {
        CrossingsWide<Above>(x, from, to, threshold, skip, positions);
        return;
    }
#endif
    CrossingsNarrow<Above>(x, from, to, threshold, skip, positions);
}

}  // namespace

bool SpikeLoopsSupported(SpikeLoops loops) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
    if (loops == SpikeLoops::EightLanes) return HasAvx512();
    if (loops == SpikeLoops::FourLanes) return HasAvx2();
    return true;
#else
    return loops == SpikeLoops::TwoLanes || loops == SpikeLoops::Widest;
#endif
}

void FindThresholdCrossings(const double* x, std::size_t from, std::size_t to, double threshold, bool above,
                            std::size_t skip, std::vector<int>& positions, SpikeLoops loops) {
    if (from >= to) return;
    skip = std::max<std::size_t>(skip, 1);
    loops = Resolve(loops);
    above ? AllCrossings<true>(x, from, to, threshold, skip, positions, loops)
          : AllCrossings<false>(x, from, to, threshold, skip, positions, loops);
}

SpikeExtremes FindSpikeExtremes(const double* x, std::size_t n, double* copy, SpikeLoops loops) {
    switch (Resolve(loops)) {
#if defined(VORLIX_SPIKE_WIDE_LOOPS)
        case SpikeLoops::EightLanes:
            return ExtremesWidest(x, n, copy);
        case SpikeLoops::FourLanes:
            return ExtremesWide(x, n, copy);
#endif
        default:
            return ExtremesNarrow(x, n, copy);
    }
}

void PublishCopies() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace vorlix::common
