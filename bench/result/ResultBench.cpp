// Result document benchmarks: marking the last epoch done against the first, saving and loading a
// result of 10^5 spikes against pugixml's own serialise and parse of the same document, and the peak
// memory of saving a result of 6,000 presentations against the saved file's size.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/common/HeapCount.h"
#include "bench/common/RecordedResult.h"
#include "bench/common/SmokeRun.h"
#include "common/model/DocumentXml.h"
#include "common/model/IEpochRecord.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/model/SpikesXml.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using namespace vorlix::common;

using vorlix::bench::CountedAlloc;
using vorlix::bench::CountedFree;
using vorlix::bench::PeakGrowth;
using vorlix::bench::PlanEpoches;
using vorlix::bench::SpikyEpoch;
using Epoch = vorlix::bench::RecordedEpoch;

std::string Template() { return vorlix::bench::ResultTemplate(); }

template <class F>
double Timed(F action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// SetXMLEpocheDone on the last of 10^4 entries divided by the same on the first (goal <= 2).
void BM_SetXMLEpocheDoneLastVsFirst(benchmark::State& state) {
    MeasurementDocument doc;
    doc.LoadFromString(Template());
    PlanEpoches(doc, 10000);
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
// the load <= 2 x the file size).
void BM_SaveAndLoadResultVsPugixml(benchmark::State& state) {
    pugi::set_memory_management_functions(CountedAlloc, CountedFree);
    MeasurementDocument doc;
    doc.LoadFromString(Template());
    TQDSpikes spikes;
    TQDStimuli stimuli;
    LoadedMeasurement loaded = LoadMeasurementModel(doc, "bench.xml", kLoadResult, 1, spikes, stimuli);
    const std::vector<int> sequence = PlanEpoches(doc, 1044);
    const vvd data = SpikyEpoch(16, 1150);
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
            CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, thresholds, {});
            text = ResultDocumentText(doc, false, spikes, stimuli);
        });
        fileBytes = text.size();
        pugi::xml_document plain;
        parse += Timed([&] { plain.load_buffer(text.data(), text.size(), MeasurementDocument::kParseOptions); });
        // The reference writes the same document from a tree that holds the spikes.
        serialise += Timed([&] {
            std::ostringstream out;
            plain.save(out, "    ", pugi::format_raw, pugi::encoding_utf8);
            benchmark::DoNotOptimize(out.str().size());
        });
        MeasurementDocument result;
        TQDSpikes readSpikes;
        TQDStimuli readStimuli;
        loadPeak = PeakGrowth([&] {
            load += Timed([&] {
                // As the main window loads a result: the spike lists stay text until the model reads them.
                result.LoadFromString(text, MeasurementDocument::HeldLists::Spikes);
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

// Saving a result of 6,000 presentations on two electrodes as the main window does (completing the
// document, writing it with the spikes streamed into the file): the heap's growth while saving against
// the saved file's size (goal <= 2; the spike store is in memory before and after), and the same for the
// document held as one tree with its spikes and written by pugixml as a reference.
void BM_SaveLargeResultPeakVsFile(benchmark::State& state) {
    pugi::set_memory_management_functions(CountedAlloc, CountedFree);
    constexpr int kPresentations = 6000;
    MeasurementDocument doc;
    std::string text = Template();
    text.replace(text.find("[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]"), 40, "[1 2]");
    doc.LoadFromString(text);
    TQDSpikes spikes;
    TQDStimuli stimuli;
    const LoadedMeasurement loaded = LoadMeasurementModel(doc, "bench.xml", kLoadResult, 1, spikes, stimuli);
    PlanEpoches(doc, kPresentations);
    // 12 spikes per channel and epoch: 144,000 spikes of 120 samples.
    const vvd data = SpikyEpoch(2, 580);
    for (int i = 0; i < kPresentations; ++i) {
        SetXMLEpocheDone(doc, i, true, {0.3, 0.3});
        spikes.DetectSpikes(Epoch(data, i), &data);
    }
    const long long count = spikes.GetSpikeCount(0) + spikes.GetSpikeCount(1);
    const double store = static_cast<double>(count) *
                         static_cast<double>(sizeof(TQDSpike) + spikes.GetSpikeLengthSamples() * sizeof(double));
    const vorlix::platform::test::TempFolder folder;
    const std::string file = folder / "result_0001.xml";
    long long savePeak = 0;
    long long treePeak = 0;
    double fileBytes = 0;
    for (auto _ : state) {
        savePeak = PeakGrowth([&] {
            CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, {0.3, 0.3}, {});
            SaveResultDocument(doc, file, false, spikes, stimuli);
        });
        fileBytes = static_cast<double>(std::filesystem::file_size(file));
        treePeak = PeakGrowth([&] {
            WriteSpikesToXML(FindChild(doc.Root(), "Result"), spikes, stimuli, true);
            doc.Save(file, false);
        });
    }
    state.counters["spikes"] = static_cast<double>(count);
    state.counters["store_MB"] = store / 1e6;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["save_peak_MB"] = static_cast<double>(savePeak) / 1e6;
    state.counters["save_peak_to_file"] = static_cast<double>(savePeak) / fileBytes;
    state.counters["tree_peak_to_file"] = static_cast<double>(treePeak) / fileBytes;
}
BENCHMARK(BM_SaveLargeResultPeakVsFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
