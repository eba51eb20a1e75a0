// Spike detection against memcpy of the same data, and reading spikes against pugixml's parse.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/common/HeapCount.h"
#include "bench/common/SmokeRun.h"
#include "common/model/DocumentXml.h"
#include "common/model/TQDSpikes.h"
#include "common/text/Numbers.h"
#include "engine/IMessagePump.h"
#include "engine/IRecordingHost.h"
#include "engine/TQDEpoches.h"
#include "platform/core/Base64.h"

namespace {

using vorlix::bench::CountedAlloc;
using vorlix::bench::CountedFree;
using vorlix::bench::PeakGrowth;

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The measurement as an epoch store without a running presentation sees it.
class RecordingHost : public vorlix::engine::IRecordingHost {
public:
    bool IsFreeSearchMode() const override { return false; }
    int StimulusCounter() const override { return 0; }
    int GetStimulusIndex(int) const override { return 0; }
    int GetRepetitionIndex(int) const override { return 0; }
    std::int64_t FreeSearchPosition() const override { return 0; }
    double SampleRateDivider() const override { return 1; }
    double StimulusSampleRate() const override { return 48000; }
};

class MessagePump : public vorlix::engine::IMessagePump {
public:
    bool IsOwnerThread() const override { return true; }
    void ProcessMessages() override {}
};

// 16 channels x 0.35 s at 48 kHz as recorded: noise of +-0.05 with a spike of 0.5 every 5 ms.
std::vector<vorlix::common::vaf> RecordedBuffers() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<vorlix::common::vaf> buffers(16, vorlix::common::vaf(16800));
    for (auto& channel : buffers) {
        for (float& x : channel) x = noise(random);
        for (std::size_t at = 100; at + 10 < channel.size(); at += 240) {
            for (std::size_t k = 0; k < 6; ++k) channel[at + k] = 0.5f - 0.1f * static_cast<float>(k);
        }
    }
    return buffers;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Detection throughput divided by memcpy throughput on the same samples (goal >= 0.5). The epoch comes
// from the epoch store, and detection is the drain's call, Spikes.DetectSpikes(epoch). Each round copies
// and detects the epoch ten times, the two interleaved, so that load on the machine hits both alike; the
// counter is the median of the rounds' ratios. A round takes about a millisecond, so the rounds span over
// a second: a burst of load from other programs moves a few of them, not the median.
void BM_DetectSpikesVsMemcpy(benchmark::State& state) {
    constexpr int kPerRound = 10;
    RecordingHost host;
    MessagePump pump;
    vorlix::engine::TQDEpoches store(host, pump);
    store.AddEpoche(RecordedBuffers(), std::vector<double>(16, 0.3), 0, 0);
    bool isEmpty = false;
    const std::unique_ptr<vorlix::engine::TQDEpoche> epoch = store.PopEpoche(isEmpty);
    const vorlix::common::vvd& data = epoch->Data;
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
            detectSeconds += Seconds([&] { spikes.DetectSpikes(*epoch); });
        }
        ratios.push_back(copySeconds / detectSeconds);
    }
    state.counters["spikes_per_epoch"] = spikes.GetSpikeCount(0) * 16.0;
    state.counters["ratio_to_memcpy"] = Median(ratios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPerRound * 16 * 16800 * 8);
}
BENCHMARK(BM_DetectSpikesVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1001));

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
    state.counters["time_ratio_to_parse"] = Median(ratios);
    state.counters["parse_peak_MB"] = static_cast<double>(parsePeak) / 1e6;
    state.counters["read_peak_MB"] = static_cast<double>(readPeak) / 1e6;
    state.counters["memory_ratio_to_parse"] = static_cast<double>(readPeak) / static_cast<double>(parsePeak);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadSpikesVsParse)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(5));

}  // namespace

BENCHMARK_MAIN();
