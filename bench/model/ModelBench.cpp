// Spike detection against memcpy of the same data, and reading spikes against pugixml's parse.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "common/model/DocumentXml.h"
#include "common/model/IEpochRecord.h"
#include "common/model/TQDSpikes.h"
#include "common/text/Numbers.h"
#include "platform/core/Base64.h"

namespace {

// Heap bytes in use and their peak, counted for operator new and pugixml's allocations while g_counting is
// set (the reading benchmark); otherwise the allocator is plain malloc and free.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

// The replaced operator new and delete below are a matched pair over malloc and free. Both stay out of line:
// inlined into a delete expression, the free would look to the compiler like freeing what new returned
// (-Wmismatched-new-delete).
[[gnu::noinline]] void* CountedAlloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return p;
    const long long now = g_inUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

[[gnu::noinline]] void CountedFree(void* p) {
    if (p == nullptr) return;
    if (g_counting.load(std::memory_order_relaxed)) g_inUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

// Peak heap growth while the action runs.
template <class F>
long long PeakGrowth(F action) {
    const long long base = g_inUse.load();
    g_peak = base;
    action();
    return g_peak.load() - base;
}

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class Epoch : public vorlix::common::IEpochRecord {
public:
    explicit Epoch(vorlix::common::vvd data) : data_(std::move(data)) {}
    int GetStimIndex() const override { return 0; }
    int GetEpocheIndex() const override { return 0; }
    int GetRepetitionIndex() const override { return 0; }
    int GetChannelCount() const override { return static_cast<int>(data_.size()); }
    int GetSampleCount() const override { return static_cast<int>(data_[0].size()); }
    std::vector<double> GetThresholds() const override { return std::vector<double>(data_.size(), 0.3); }
    vorlix::common::vvd GetData() const override { return data_; }

private:
    vorlix::common::vvd data_;
};

// 16 channels x 0.35 s at 48 kHz: noise of +-0.05 with a spike of 0.5 every 5 ms.
vorlix::common::vvd EpochData() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    vorlix::common::vvd data(16, std::vector<double>(16800));
    for (auto& channel : data) {
        for (double& x : channel) x = noise(random);
        for (std::size_t at = 100; at + 10 < channel.size(); at += 240) {
            for (std::size_t k = 0; k < 6; ++k) channel[at + k] = 0.5 - 0.1 * static_cast<double>(k);
        }
    }
    return data;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Detection throughput divided by memcpy throughput on the same samples (goal >= 0.5). Each round copies
// and detects the epoch ten times, the two interleaved, so that load on the machine hits both alike; the
// counter is the median of the rounds' ratios. A round takes about a millisecond, so the rounds span over
// a second: a burst of load from other programs moves a few of them, not the median.
void BM_DetectSpikesVsMemcpy(benchmark::State& state) {
    constexpr int kPerRound = 10;
    const vorlix::common::vvd data = EpochData();
    const Epoch epoch(data);
    vorlix::common::vvd copy = data;
    vorlix::common::TQDSpikes spikes;
    spikes.SetChannelCount(16);
    spikes.SetSampleRate(48000, 1);
    spikes.SetSpikeWindow(0.0005, 0, 0.0025);
    std::vector<double> ratios;
    for (auto _ : state) {
        double copySeconds = 0;
        double detectSeconds = 0;
        for (int k = 0; k < kPerRound; ++k) {
            copySeconds += Seconds([&] {
                for (std::size_t c = 0; c < data.size(); ++c) {
                    std::memcpy(copy[c].data(), data[c].data(), data[c].size() * sizeof(double));
                }
                benchmark::ClobberMemory();
            });
            spikes.Clear();
            detectSeconds += Seconds([&] { spikes.DetectSpikes(epoch, &data); });
        }
        ratios.push_back(copySeconds / detectSeconds);
    }
    state.counters["spikes_per_epoch"] = spikes.GetSpikeCount(0) * 16.0;
    state.counters["ratio_to_memcpy"] = Median(ratios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPerRound * 16 * 16800 * 8);
}
BENCHMARK(BM_DetectSpikesVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1001);

// A Spikes element of n spikes of 120 samples in the layout of a saved result.
std::string SpikesText(int n) {
    std::string text = "<Result><Spikes>";
    std::vector<double> wave(120);
    for (int i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = std::sin(0.1 * static_cast<double>(k + i));
        const std::string position = std::to_string(i % 16000 + 1);
        text +=
            "<Spike><SpikeTime>" + vorlix::common::DoubleToStr((i % 16000) / 48000.0) + "</SpikeTime><SpikePosition>" +
            position + "</SpikePosition><StimIndex>" + std::to_string(i % 12 + 1) + "</StimIndex><EpocheIndex>" +
            std::to_string(i % 1000 + 1) + "</EpocheIndex><Channel>" + std::to_string(i % 16 + 1) +
            "</Channel><RepetitionIndex>1</RepetitionIndex><Threshold>0.3</Threshold><Frequency>1000</Frequency>"
            "<Level>[60 55]</Level><TotalAmp>1</TotalAmp><Peak1>0.5</Peak1><Peak2>-0.5</Peak2><PeakPos>0.5</PeakPos>"
            "<PeakNeg>-0.5</PeakNeg><PeakToPeak>400</PeakToPeak><TrigToPeak>200</TrigToPeak><Data>" +
            vorlix::platform::Base64EncodeDoubles(wave) + "</Data></Spike>";
    }
    return text + "</Spikes></Result>";
}

// ReadSpikesFromXML of 10^5 spikes against pugixml's parse of the same text, the two in turn in every
// round: the median of the rounds' time ratios, and the peak heap of each.
void BM_ReadSpikesVsParse(benchmark::State& state) {
    pugi::set_memory_management_functions(CountedAlloc, CountedFree);
    g_counting = true;
    const std::string text = SpikesText(100000);
    std::vector<double> ratios;
    long long parsePeak = 0;
    long long readPeak = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        double parseSeconds = 0;
        parsePeak = PeakGrowth([&] { parseSeconds = Seconds([&] { doc.load_buffer(text.data(), text.size()); }); });
        vorlix::common::TQDSpikes spikes;
        spikes.SetChannelCount(16);
        spikes.SetSampleRate(48000, 1);
        spikes.SetSpikeWindow(0.0005, 0, 0.0025);
        double readSeconds = 0;
        readPeak = PeakGrowth([&] {
            readSeconds = Seconds([&] {
                spikes.ReadSpikesFromXML(vorlix::common::FindChild(doc.first_child(), "Spikes"),
                                         vorlix::common::SpikeIndexLimits{12, 1000, 1, 16800});
            });
        });
        if (spikes.GetSpikeCount(0) != 100000 / 16) state.SkipWithError("spikes missing");
        ratios.push_back(readSeconds / parseSeconds);
    }
    g_counting = false;
    state.counters["time_ratio_to_parse"] = Median(ratios);
    state.counters["parse_peak_MB"] = static_cast<double>(parsePeak) / 1e6;
    state.counters["read_peak_MB"] = static_cast<double>(readPeak) / 1e6;
    state.counters["memory_ratio_to_parse"] = static_cast<double>(readPeak) / static_cast<double>(parsePeak);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadSpikesVsParse)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }

BENCHMARK_MAIN();
