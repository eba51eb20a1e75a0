// Export of a result with 10^5 spikes against matio writing the same arrays directly, in one run.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <matio.h>
#include <pugixml.hpp>

#include "bench/common/PeakMemory.h"
#include "bench/common/SmokeRun.h"
#include "common/mat/MatApi.h"
#include "common/mat/MatWriter.h"
#include "common/text/Numbers.h"
#include "platform/core/Base64.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using vorlix::bench::PeakMiB;
using vorlix::common::MatArray;

// 10^5 spikes; a smoke run only checks that the export runs, on 10^3.
const int kSpikes = vorlix::bench::SmokeRun() ? 1000 : 100000;
constexpr int kEpoches = 1000;
// Length of each spike's Data row.
constexpr int kSamples = 48;
// Seven spike parameters, written after the nine fixed spike fields and before Data.
const char* const kSpikeParams[] = {"TotalAmp", "Peak1", "Peak2", "PeakPos", "PeakNeg", "PeakToPeak", "TrigToPeak"};

// One variable as the reference writes it: a 1 x n struct whose fields are double rows or texts.
struct Field {
    std::string name;
    std::vector<std::vector<double>> values;  // per element, a 1 x k row
};
// Numeric fields come first and text fields after them; texts[t][i] is text field t of element i,
// and count is the struct's element count.
struct Variable {
    std::string name;
    std::vector<Field> fields;
    std::vector<std::string> textFieldNames;
    std::vector<std::vector<std::u16string>> texts;  // per text field, per element
    std::size_t count = 0;
};

// The result document and the same content as arrays.
struct Fixture {
    pugi::xml_document document;
    std::vector<Variable> variables;
    std::vector<double> sequence;
};

// Brackets the values, space-separated; here only a spike's two-value Level goes through it.
std::string Row(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i ? " " : "") + vorlix::common::DoubleToStr(values[i]);
    }
    return text + "]";
}

Fixture& GetFixture() {
    // Built on the first call and kept for the process, so the benchmark calls it before its
    // timing loop and no iteration pays for generating the spikes.
    static Fixture fixture = [] {
        Fixture f;
        std::string xml =
            "<Vorlix><Settings><SampleRate>44100</SampleRate><EpocheLength>0.35</EpocheLength>"
            "<InputChannels>[1 2]</InputChannels><Thresholds>[0.3 0.5]</Thresholds></Settings>"
            "<Parameters><Parameter><Name>Level</Name><Unit>dB</Unit><Level>[60;70]</Level></Parameter>"
            "</Parameters><AllStimuli><Stimulus><Name>tone</Name><Level_1>60</Level_1></Stimulus></AllStimuli>"
            "<Result><Epoches>";
        // Two numeric fields and the single text field Name, with one text list and kEpoches
        // elements; each epoch goes into the XML and the arrays alike.
        Variable epoches{"Epoches", {{"StimIndex", {}}, {"Level", {}}}, {"Name"}, {{}}, kEpoches};
        for (int e = 0; e < kEpoches; ++e) {
            xml += "<Epoche><Name>tone</Name><StimIndex>1</StimIndex><Level>[60]</Level></Epoche>";
            epoches.fields[0].values.push_back({1});
            epoches.fields[1].values.push_back({60});
            epoches.texts[0].push_back(u"tone");
        }
        xml += "</Epoches><StimulusSequence>[1]</StimulusSequence><Spikes>";
        // Fields are pushed below in exactly the order of the values list, since the two are
        // matched by index.
        Variable spikes{"Spikes", {}, {}, {}, static_cast<std::size_t>(kSpikes)};
        for (const char* name : {"SpikeGroup", "SpikeTime", "SpikePosition", "StimIndex", "EpocheIndex", "Channel",
                                 "RepetitionIndex", "Threshold", "Level"}) {
            spikes.fields.push_back({name, {}});
        }
        for (const char* name : kSpikeParams) {
            spikes.fields.push_back({name, {}});
        }
        spikes.fields.push_back({"Data", {}});
        std::vector<double> data(kSamples);
        for (int s = 0; s < kSpikes; ++s) {
            for (int k = 0; k < kSamples; ++k) {
                // Data varies with both s and k, so the spikes' Data rows differ from one another.
                data[k] = std::sin(0.1 * (s + k)) * 0.25;
            }
            // Seventeen rows, one per field in order: nine fixed, seven parameters, then Data;
            // Level is the only fixed field with two values, 60 and 65.
            const std::vector<std::vector<double>> values = {
                {double(s % 3 + 1)}, {0.0125 + s * 1e-6}, {double(552 + s % 100)}, {1}, {double(s % kEpoches + 1)},
                {double(s % 2 + 1)}, {1}, {0.3}, {60, 65},
                {0.8}, {0.31}, {-0.42}, {12}, {-0.2}, {0.73}, {0.0031}, data};
            xml += "<Spike>";
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string& name = spikes.fields[i].name;
                // Data is written as Base64 doubles, one-value rows as a plain number, and longer
                // rows through Row.
                const std::string text = name == "Data" ? vorlix::platform::Base64EncodeDoubles(values[i])
                                         : values[i].size() == 1 ? vorlix::common::DoubleToStr(values[i][0])
                                                                 : Row(values[i]);
                xml += "<" + name + ">" + text + "</" + name + ">";
                // The same values are kept as arrays for the direct matio writer.
                spikes.fields[i].values.push_back(values[i]);
            }
            xml += "</Spike>";
        }
        xml += "</Spikes></Result></Vorlix>";
        f.document.load_string(xml.c_str());
        // Spikes come before epochs; WriteDirectly writes the variables in this order.
        f.variables = {std::move(spikes), std::move(epoches)};
        f.sequence = {1};
        return f;
    }();
    return fixture;
}

// The reference: matio writes the same spikes and epochs from arrays in memory.
void WriteDirectly(const Fixture& f, const std::string& file) {
    mat_t* mat = Mat_CreateVer(file.c_str(), nullptr, MAT_FT_MAT5);
    for (const Variable& v : f.variables) {
        std::vector<const char*> names;
        // Names list the numeric fields, then the text fields, the same order in which the index
        // counter below assigns them.
        for (const Field& field : v.fields) names.push_back(field.name.c_str());
        for (const std::string& name : v.textFieldNames) names.push_back(name.c_str());
        // A 1 x count struct array, one element per spike or epoch.
        size_t dims[2] = {1, v.count};
        matvar_t* s = Mat_VarCreateStruct(v.name.c_str(), 2, dims, names.data(), unsigned(names.size()));
        for (std::size_t i = 0; i < v.count; ++i) {
            std::size_t index = 0;
            for (const Field& field : v.fields) {
                // Each field value is a 1 x k double row; k is 2 for Level and 48 for Data.
                size_t d[2] = {1, field.values[i].size()};
                Mat_VarSetStructFieldByIndex(
                    s, index++, i,
                    Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, d, const_cast<double*>(field.values[i].data()), 0));
            }
            for (const auto& texts : v.texts) {
                // Texts are 1 x length UTF-16 character rows.
                size_t d[2] = {1, texts[i].size()};
                Mat_VarSetStructFieldByIndex(
                    s, index++, i,
                    Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF16, 2, d, const_cast<char16_t*>(texts[i].data()), 0));
            }
        }
        // Written uncompressed, each variable freed before the next is built.
        Mat_VarWrite(mat, s, MAT_COMPRESSION_NONE);
        Mat_VarFree(s);
    }
    Mat_Close(mat);
}

void WriteExport(const Fixture& f, const std::string& file) {
    // The export reads the root element of the tree parsed in the fixture, so parsing is not part
    // of its time.
    vorlix::common::WriteResultMatFile(f.document.document_element(), file);
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the reference and the export; the counters are the export's ratios to it.
void BM_ExportAgainstDirectMatio(benchmark::State& state) {
    const Fixture& f = GetFixture();
    const vorlix::platform::test::TempFolder folder;
    const std::string direct = folder / "direct.mat";
    const std::string exported = folder / "export.mat";
    double directSeconds = 0;
    double exportSeconds = 0;
    for (auto _ : state) {
        // Both writers run in every iteration, but only the export's time is reported as the
        // iteration time; the reference's time is summed for the ratio.
        directSeconds += Seconds([&] { WriteDirectly(f, direct); });
        const double seconds = Seconds([&] { WriteExport(f, exported); });
        exportSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    // Peak memory is measured once more for each writer after the timing loop, outside the
    // reported times.
    const double directPeak = PeakMiB([&] { WriteDirectly(f, direct); });
    const double exportPeak = PeakMiB([&] { WriteExport(f, exported); });
    // Both sums span the same iterations, so this is the ratio of the mean times.
    state.counters["time_ratio"] = exportSeconds / directSeconds;
    state.counters["direct_s"] = directSeconds / double(state.iterations());
    state.counters["peak_MiB"] = exportPeak;
    state.counters["direct_peak_MiB"] = directPeak;
    state.counters["peak_ratio"] = exportPeak / directPeak;
}
BENCHMARK(BM_ExportAgainstDirectMatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(3));

}  // namespace

BENCHMARK_MAIN();
