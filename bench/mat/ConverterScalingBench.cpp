// Converting a result whose Settings hold 40,000 fields against one with 10,000: linear cost gives 4.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/common/SmokeRun.h"
#include "converter/ResultConverter.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr int kSmallFields = 10000;
constexpr int kLargeFields = 40000;

// A small result whose Settings element holds that many numeric and text fields, written to disk.
std::string WriteDocument(const vorlix::platform::test::TempFolder& folder, int fields) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorlix><Settings>";
    for (int i = 0; i < fields; ++i) {
        const std::string name = "Field" + std::to_string(i);
        xml += "<" + name + ">" + (i % 2 ? "[1 2 3]" : "note " + std::to_string(i)) + "</" + name + ">";
    }
    xml += "</Settings><Parameters><Parameter><Name>Level</Name><Level>[60]</Level></Parameter></Parameters>"
           "<AllStimuli><Stimulus><Name>a</Name><Level_1>60</Level_1></Stimulus></AllStimuli>"
           "<Result><Epoches><Epoche><StimIndex>1</StimIndex></Epoche></Epoches>"
           "<StimulusSequence>[1]</StimulusSequence><Spikes/><NonSelectedSpikes/></Result></Vorlix>\n";
    return folder.Write("fields_" + std::to_string(fields) + ".xml", xml);
}

double SecondsToConvert(const std::string& xml) {
    const auto start = std::chrono::steady_clock::now();
    vorlix::converter::ConvertXmlFileToMat(xml, "");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration converts both documents; the counter is the ratio of the fastest times.
void BM_ConvertWideSettings(benchmark::State& state) {
    const vorlix::platform::test::TempFolder folder;
    const std::string small = WriteDocument(folder, kSmallFields);
    const std::string large = WriteDocument(folder, kLargeFields);
    double smallBest = 1e300;
    double largeBest = 1e300;
    for (auto _ : state) {
        smallBest = std::min(smallBest, SecondsToConvert(small));
        const double seconds = SecondsToConvert(large);
        largeBest = std::min(largeBest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["small_s"] = smallBest;
    state.counters["large_s"] = largeBest;
    // Goal: at most 5 (linear cost gives 4).
    state.counters["large_to_small"] = largeBest / smallBest;
}
BENCHMARK(BM_ConvertWideSettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(5));

}  // namespace

BENCHMARK_MAIN();
