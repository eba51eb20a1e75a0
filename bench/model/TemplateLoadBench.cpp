// Loading large and hostile templates the way the main window does, against pugixml's parse of the same
// file: a template of 10^5 stimuli (time and peak memory), and the documents that once ran for minutes.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "bench/common/PeakMemory.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "common/model/SelectionsXml.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using namespace vorlix::common;

constexpr int kSoundFiles = 4;

// A temporary folder holding the sound files and the documents of one benchmark.
class Folder {
public:
    Folder() {
        for (int k = 0; k < kSoundFiles; ++k) WriteWav(folder_ / ("s" + std::to_string(k) + ".wav"));
    }
    const std::string& Path() const { return folder_.Path(); }

    // Writes the text as a document of the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const { return folder_.Write(name, text); }

private:
    // A mono 16-bit WAV at 48 kHz of 4800 frames of a quiet ramp.
    static void WriteWav(const std::string& path) {
        constexpr std::uint32_t kFrames = 4800;
        constexpr std::uint32_t kRate = 48000;
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + kFrames * 2);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(kRate);
        u32(kRate * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(kFrames * 2);
        for (std::uint32_t i = 0; i < kFrames; ++i) u16(static_cast<std::uint16_t>(i % 1000));
    }

    vorlix::platform::test::TempFolder folder_;
};

// A template: settings with the repetitions, a Level matrix, a number and a text parameter, the stimuli
// playing the folder's sound files in turn; result adds a Result element with that many cluster windows.
std::string Template(int stimuli, int levelRows, const std::string& repetitions, int clusters = -1) {
    std::string text =
        "<?xml version=\"1.0\"?><Vorlix><Settings><SampleRate>48000</SampleRate><EpocheLength>0.15</EpocheLength>"
        "<PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.25</RepetitionPeriod><OutputChannels>[1]</OutputChannels>"
        "<InputChannels>[1 2]</InputChannels><StimulusRepetition>" +
        repetitions + "</StimulusRepetition></Settings><Parameters><Parameter><Name>Level</Name><Unit>dB</Unit><Level>[60";
    for (int r = 1; r < levelRows; ++r) text += ";" + std::to_string(20 + r % 60);
    text += "]</Level></Parameter><Parameter><Name>Freq</Name><Unit>Hz</Unit></Parameter><Parameter><Name>Kind</Name>"
            "<String>1</String></Parameter></Parameters><Stimuli>";
    for (int s = 0; s < stimuli; ++s) {
        text += "<Stimulus><Name>S" + std::to_string(s) + "</Name><FileName>s" + std::to_string(s % kSoundFiles) +
                ".wav</FileName><RMS>[-20]</RMS><Freq>" + std::to_string(1000 + s) + "</Freq><Kind>k" +
                std::to_string(s) + "</Kind></Stimulus>";
    }
    text += "</Stimuli>";
    if (clusters >= 0) {
        text += "<AllStimuli>";
        for (int s = 0; s < stimuli; ++s) {
            text += "<Stimulus><Name>S" + std::to_string(s) + "</Name><FileName>s0.wav</FileName><Freq>" +
                    std::to_string(1000 + s) + "</Freq><Kind>k</Kind><Level_1>60</Level_1></Stimulus>";
        }
        text += "</AllStimuli><Result><Epoches/><StimulusSequence>[]</StimulusSequence><Clusters>";
        for (int c = 0; c < clusters; ++c) text += "<Cluster><X>Peak1</X><Y>Peak2</Y><Channels/></Cluster>";
        text += "</Clusters></Result>";
    }
    return text + "</Vorlix>";
}

// The model side of the main window's load: the file, its stimulus file names, the stores, the stored
// windows of a result. Returns the refusal's message, "" when the document loads.
std::string LoadAsProgram(const std::string& file, const std::string& folder, int mode) {
    try {
        MeasurementDocument doc;
        doc.Load(file);
        ExpandStimulusFileNames(doc.Root(), folder);
        TQDSpikes spikes;
        TQDStimuli stimuli;
        LoadMeasurementModel(doc, file, mode, 1, spikes, stimuli);
        const pugi::xml_node result = doc.Root().child("Result");
        if (result) {
            ReadClusters(result);
            ReadParameterWindows(result);
        }
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

double Seconds(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A template of 10^5 stimuli (distinct numbers and texts, four sound files) loaded as the main window
// loads it, against pugixml's parse of the file (goals: at most 5 s, peak memory at most 10 x the file).
void BM_LoadTemplateOf100000StimuliVsParse(benchmark::State& state) {
    const Folder folder;
    const std::string file = folder.Write("t.xml", Template(100000, 1, "1"));
    const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    double load = 0;
    double parse = 0;
    std::string outcome;
    for (auto _ : state) {
        load += Seconds([&] { outcome = LoadAsProgram(file, folder.Path(), kLoadTemplate); });
        parse += Seconds([&] {
            pugi::xml_document plain;
            benchmark::DoNotOptimize(plain.load_file(file.c_str(), MeasurementDocument::kParseOptions));
        });
    }
    if (!outcome.empty()) state.SkipWithError(outcome.c_str());
    const double peak = vorlix::bench::PeakMiB([&] { LoadAsProgram(file, folder.Path(), kLoadTemplate); });
    const auto runs = static_cast<double>(state.iterations());
    state.counters["file_MiB"] = fileMiB;
    state.counters["load_s"] = load / runs;
    state.counters["load_ratio_to_parse"] = load / parse;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_to_file"] = peak / fileMiB;
}
BENCHMARK(BM_LoadTemplateOf100000StimuliVsParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// The documents that ran for minutes or failed with std::bad_alloc: each now loads or is refused within
// the counter's seconds (goal: at most 10 s each); "refused" counts the refusals (3 expected).
void BM_HostileDocumentsAnswer(benchmark::State& state) {
    const Folder folder;
    struct Case {
        const char* counter;
        std::string file;
        int mode;
    };
    const Case cases[] = {
        {"level_rows_1e5_s", folder.Write("rows.xml", Template(1, 100000, "1")), kLoadTemplate},
        {"repetitions_1e6_s", folder.Write("rep6.xml", Template(12, 1, "1000000")), kLoadTemplate},
        {"repetitions_2e9_s", folder.Write("rep9.xml", Template(12, 1, "2000000000")), kLoadTemplate},
        {"clusters_1000_s", folder.Write("clusters.xml", Template(12, 1, "1", 1000)), kLoadResult},
    };
    std::vector<double> seconds(std::size(cases), 0.0);
    int refused = 0;
    for (auto _ : state) {
        refused = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            seconds[i] += Seconds([&] { refused += LoadAsProgram(cases[i].file, folder.Path(), cases[i].mode).empty() ? 0 : 1; });
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        state.counters[cases[i].counter] = seconds[i] / static_cast<double>(state.iterations());
    }
    state.counters["refused"] = refused;
}
BENCHMARK(BM_HostileDocumentsAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
