// One detected or loaded spike: its waveform, where it came from and its peaks.
#include "common/model/TQDSpike.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/model/TQDSpikes.h"

namespace vorlix::common {

namespace {

// Index of the first sample equal to value (which occurs in x[0, n)), four samples per step.
std::size_t FindFirst(const double* x, std::size_t n, double value) {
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

}  // namespace

TQDSpike::TQDSpike(const TQDSpikes& store)
    : TriggerTime(store.GetPreSamples() / store.GetSampleRate()),
      Data(static_cast<std::size_t>(store.GetSpikeLengthSamples()), 0.0) {}

TQDSpike::TQDSpike(const TQDSpikes& store, const IEpochRecord& epoch, const vvd& data, int position, int channel,
                   double threshold)
    : Threshold(threshold),
      TriggerTime(store.GetPreSamples() / store.GetSampleRate()),
      SpikeTime(position / store.GetSampleRate()),
      SpikePosition(position),
      StimIndex(epoch.GetStimIndex()),
      EpocheIndex(epoch.GetEpocheIndex()),
      RepetitionIndex(epoch.GetRepetitionIndex()),
      Channel(channel) {
    // The waveform is copied straight from the epoch, without zeroing it first.
    const double* first = data[static_cast<std::size_t>(channel)].data() + (position - store.GetPreSamples());
    Data.assign(first, first + store.GetSpikeLengthSamples());
    FindPeaks(store.GetSampleRate());
}

void TQDSpike::FindPeaks(double sampleRate) {
    // The extremes first (without a branch per sample), then the first sample that holds each: the same
    // result as one pass that takes a new extreme only when it is strictly beyond the last. A NaN never
    // becomes an extreme: maxpd and minpd return their second operand, the running extreme, when unordered.
    const double* x = Data.data();
    const std::size_t n = Data.size();
    double largest = 0;
    double smallest = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four running extremes per direction keep the dependency chains of maxpd and minpd apart; named
    // variables, so that they stay in registers.
    __m128d high0 = _mm_setzero_pd(), high1 = high0, high2 = high0, high3 = high0;
    __m128d low0 = high0, low1 = high0, low2 = high0, low3 = high0;
    for (; i + 8 <= n; i += 8) {
        const __m128d a0 = _mm_loadu_pd(x + i);
        const __m128d a1 = _mm_loadu_pd(x + i + 2);
        const __m128d a2 = _mm_loadu_pd(x + i + 4);
        const __m128d a3 = _mm_loadu_pd(x + i + 6);
        high0 = _mm_max_pd(a0, high0);
        high1 = _mm_max_pd(a1, high1);
        high2 = _mm_max_pd(a2, high2);
        high3 = _mm_max_pd(a3, high3);
        low0 = _mm_min_pd(a0, low0);
        low1 = _mm_min_pd(a1, low1);
        low2 = _mm_min_pd(a2, low2);
        low3 = _mm_min_pd(a3, low3);
    }
    for (; i + 2 <= n; i += 2) {
        const __m128d a = _mm_loadu_pd(x + i);
        high0 = _mm_max_pd(a, high0);
        low0 = _mm_min_pd(a, low0);
    }
    // No lane holds a NaN, so the order of the combining steps does not matter.
    const __m128d high = _mm_max_pd(_mm_max_pd(high0, high1), _mm_max_pd(high2, high3));
    const __m128d low = _mm_min_pd(_mm_min_pd(low0, low1), _mm_min_pd(low2, low3));
    largest = std::max(_mm_cvtsd_f64(high), _mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
    smallest = std::min(_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
#endif
    for (; i < n; ++i) {
        largest = x[i] > largest ? x[i] : largest;
        smallest = x[i] < smallest ? x[i] : smallest;
    }
    Max = largest;
    Min = smallest;
    MaxTime = MinTime = 0;
    if (largest > 0) {
        MaxTime = static_cast<double>(FindFirst(x, n, largest)) / sampleRate;
    }
    if (smallest < 0) {
        MinTime = static_cast<double>(FindFirst(x, n, smallest)) / sampleRate;
    }
}

double TQDSpike::GetParameter(int p) const {
    switch (p) {
        case 0:
            return std::abs(Max) + std::abs(Min);
        case 1:
            return MaxTime < MinTime ? Max : Min;
        case 2:
            return MaxTime > MinTime ? Max : Min;
        case 3:
            return Max;
        case 4:
            return Min;
        case 5:
            return std::abs(MaxTime - MinTime) * 1e6;
        default:
            return std::abs(std::max(MaxTime, MinTime) - TriggerTime) * 1e6;
    }
}

}  // namespace vorlix::common
