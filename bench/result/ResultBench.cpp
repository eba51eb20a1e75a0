// Result document benchmarks: marking the last epoch done against the first, saving and loading a
// result of 10^5 spikes against pugixml's own serialise and parse of the same document.
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/common/HeapCount.h"
#include "bench/common/SmokeRun.h"
#include "common/model/DocumentXml.h"
#include "common/model/IEpochRecord.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"

namespace {

using namespace vorlix::common;

using vorlix::bench::CountedAlloc;
using vorlix::bench::CountedFree;
using vorlix::bench::PeakGrowth;

template <class F>
double Timed(F action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 12 stimuli x 1 level row, 16 electrodes at 48 kHz, epochs of 7200 samples; an empty Result so that it
// loads as a result without sound files.
std::string Template() {
    std::string text =
        "<Vorlix><Settings><SampleRate>48000</SampleRate><EpocheLength>0.15</EpocheLength>"
        "<PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.25</RepetitionPeriod><SpikeLength>2.5</SpikeLength>"
        "<PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold><OutputChannels>[1 2]</OutputChannels>"
        "<InputChannels>[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]</InputChannels></Settings><Parameters>"
        "<Parameter><Name>Level</Name><Unit>dB</Unit><Level>[60 55]</Level></Parameter>"
        "<Parameter><Name>Freq</Name><Unit>Hz</Unit></Parameter></Parameters><Stimuli/><AllStimuli>";
    for (int s = 0; s < 12; ++s) {
        text += "<Stimulus><Name>S" + std::to_string(s) + "</Name><FileName>/sounds/s" + std::to_string(s) +
                ".wav</FileName><Freq>" + std::to_string(1000 + 500 * s) +
                "</Freq><Level_1>60</Level_1><Level_2>55</Level_2></Stimulus>";
    }
    return text + "</AllStimuli><Result><Epoches/></Result></Vorlix>";
}

class Epoch : public IEpochRecord {
public:
    Epoch(const vvd& data, int index) : data_(data), thresholds_(data.size(), 0.3), index_(index) {}
    int GetStimIndex() const override { return index_ % 12; }
    int GetEpocheIndex() const override { return index_; }
    int GetRepetitionIndex() const override { return index_ / 12; }
    int GetChannelCount() const override { return static_cast<int>(data_.size()); }
    int GetSampleCount() const override { return static_cast<int>(data_[0].size()); }
    const std::vector<double>& GetThresholds() const override { return thresholds_; }
    vvd GetData() const override { return data_; }

private:
    const vvd& data_;
    std::vector<double> thresholds_;
    int index_;
};

// SetXMLEpocheDone on the last of 10^4 entries divided by the same on the first (goal <= 2).
void BM_SetXMLEpocheDoneLastVsFirst(benchmark::State& state) {
    MeasurementDocument doc;
    doc.LoadFromString(Template());
    std::vector<int> sequence(10000);
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<int>(i % 12);
    std::vector<int> repetitions;
    AddXMLEpoches(doc, sequence, nullptr, repetitions);
    const std::vector<double> thresholds(16, 0.3);
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        first += Timed([&] {
            for (int k = 0; k < 1000; ++k) SetXMLEpocheDone(doc, 0, true, thresholds);
        });
        last += Timed([&] {
            for (int k = 0; k < 1000; ++k) SetXMLEpocheDone(doc, 9999, true, thresholds);
        });
    }
    state.counters["ratio_last_to_first"] = last / first;
    state.counters["us_per_call"] = last / static_cast<double>(state.iterations()) / 1000 * 1e6;
}
BENCHMARK(BM_SetXMLEpocheDoneLastVsFirst)->Unit(benchmark::kMillisecond);

// Completing and writing a result of about 10^5 spikes of 120 samples against pugixml writing the same
// document; loading it into the model against pugixml's parse of the text (goals <= 2, peak memory of
// the load <= 3 x the file size).
void BM_SaveAndLoadResultVsPugixml(benchmark::State& state) {
    pugi::set_memory_management_functions(CountedAlloc, CountedFree);
    MeasurementDocument doc;
    doc.LoadFromString(Template());
    TQDSpikes spikes;
    TQDStimuli stimuli;
    LoadedMeasurement loaded = LoadMeasurementModel(doc, "bench.xml", kLoadResult, 1, spikes, stimuli);
    std::vector<int> sequence(1044);
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<int>(i % 12);
    std::vector<int> repetitions;
    AddXMLEpoches(doc, sequence, nullptr, repetitions);
    vvd data(16, std::vector<double>(7200, 0.0));
    for (auto& channel : data) {
        for (std::size_t at = 200; at + 200 < channel.size(); at += 1150) {
            for (std::size_t k = 0; k < 8; ++k) channel[at + k] = 0.6 - 0.07 * static_cast<double>(k);
        }
    }
    for (int i = 0; i < static_cast<int>(sequence.size()); ++i) {
        SetXMLEpocheDone(doc, i, true, std::vector<double>(16, 0.3));
        spikes.DetectSpikes(Epoch(data, i), &data);
    }
    int spikeCount = 0;
    for (int c = 0; c < 16; ++c) spikeCount += spikes.GetSpikeCount(c);
    const std::vector<double> thresholds(16, 0.3);

    double save = 0, serialise = 0, load = 0, parse = 0;
    long long loadPeak = 0;
    std::size_t fileBytes = 0;
    for (auto _ : state) {
        std::string text;
        save += Timed([&] {
            CompleteResultDocument(doc, spikes, stimuli, loaded.Settings.EpochSamples, thresholds, {});
            text = doc.SaveToString(false);
        });
        serialise += Timed([&] {
            std::ostringstream out;
            doc.Document().save(out, "    ", pugi::format_raw, pugi::encoding_utf8);
            benchmark::DoNotOptimize(out.str().size());
        });
        fileBytes = text.size();
        parse += Timed([&] {
            pugi::xml_document plain;
            plain.load_buffer(text.data(), text.size(), MeasurementDocument::kParseOptions);
        });
        MeasurementDocument result;
        TQDSpikes readSpikes;
        TQDStimuli readStimuli;
        loadPeak = PeakGrowth([&] {
            load += Timed([&] {
                result.LoadFromString(text);
                LoadMeasurementModel(result, "bench.xml", kLoadResult, 1, readSpikes, readStimuli);
            });
        });
        int read = 0;
        for (int c = 0; c < 16; ++c) read += readSpikes.GetSpikeCount(c);
        if (read != spikeCount) state.SkipWithError("spikes missing after loading");
    }
    state.counters["spikes"] = spikeCount;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["save_ratio_to_serialise"] = save / serialise;
    state.counters["load_ratio_to_parse"] = load / parse;
    state.counters["load_peak_to_file"] = static_cast<double>(loadPeak) / static_cast<double>(fileBytes);
}
BENCHMARK(BM_SaveAndLoadResultVsPugixml)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(3));

}  // namespace

BENCHMARK_MAIN();
