// Spike detection against memcpy of the same data, and reading spikes against pugixml's parse.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Detection throughput divided by memcpy throughput on the same samples, with the spike store growing as in
// a run (goal >= 0.5 over the epochs, no single epoch below 0.25). Each round is a run's first 100 epochs:
// an empty store, then epoch after epoch from the epoch store, each copied and then detected by the drain's
// call, Spikes.DetectSpikes(epoch), into the same store, which is never cleared. ratio_to_memcpy is the
// median of the rounds' overall ratios; worst_epoch_ratio is the lowest, over the 100 places of an epoch in
// the run, of the median ratio at that place (worst_epoch), so that growth that costs at a given store size
// shows there while a burst of load from other programs, which hits one round, does not. memcpy_us and
// detect_us are the median times per epoch.
void BM_DetectSpikesVsMemcpy(benchmark::State& state) {
    constexpr int kEpochs = 100;
    RecordingHost host;
    MessagePump pump;
    vorlix::engine::TQDEpoches store(host, pump);
    const std::vector<vorlix::common::vaf> recorded = RecordedBuffers();
    const std::vector<double> thresholds(16, 0.3);
    vorlix::common::vvd copy(16, std::vector<double>(16800));
    std::vector<double> rounds;
    std::vector<double> copyTimes;
    std::vector<double> detectTimes;
    std::vector<std::vector<double>> atPlace(kEpochs);
    double spikesPerEpoch = 0;
    for (auto _ : state) {
        vorlix::common::TQDSpikes spikes;
        spikes.SetChannelCount(16);
        spikes.SetSampleRate(48000, 1);
        spikes.SetSpikeWindow(0.0005, 0, 0.0025);
        double copySeconds = 0;
        double detectSeconds = 0;
        for (int e = 0; e < kEpochs; ++e) {
            store.AddEpoche(recorded, thresholds, e % 4, e / 4);
            bool isEmpty = false;
            const std::unique_ptr<vorlix::engine::TQDEpoche> epoch = store.PopEpoche(isEmpty);
            const vorlix::common::vvd& data = epoch->Data;
            const double copied = Seconds([&] {
                for (std::size_t c = 0; c < data.size(); ++c) {
                    std::memcpy(copy[c].data(), data[c].data(), data[c].size() * sizeof(double));
                }
                benchmark::ClobberMemory();
            });
            const double detected = Seconds([&] { spikes.DetectSpikes(*epoch); });
            copySeconds += copied;
            detectSeconds += detected;
            atPlace[static_cast<std::size_t>(e)].push_back(copied / detected);
        }
        rounds.push_back(copySeconds / detectSeconds);
        copyTimes.push_back(copySeconds / kEpochs);
        detectTimes.push_back(detectSeconds / kEpochs);
        spikesPerEpoch = spikes.GetSpikeCount(0) * 16.0 / kEpochs;
    }
    double worst = std::numeric_limits<double>::infinity();
    int worstPlace = 0;
    for (std::size_t e = 0; e < atPlace.size(); ++e) {
        if (Median(atPlace[e]) < worst) {
            worst = Median(atPlace[e]);
            worstPlace = static_cast<int>(e);
        }
    }
    state.counters["spikes_per_epoch"] = spikesPerEpoch;
    state.counters["ratio_to_memcpy"] = Median(rounds);
    state.counters["worst_epoch_ratio"] = worst;
    state.counters["worst_epoch"] = worstPlace;
    state.counters["memcpy_us"] = Median(copyTimes) * 1e6;
    state.counters["detect_us"] = Median(detectTimes) * 1e6;
}
BENCHMARK(BM_DetectSpikesVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(15));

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
