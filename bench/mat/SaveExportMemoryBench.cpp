// Saving a result with its MAT export, result_save's load-save-reload, and the converter: peak memory
// against the saved document's size, and time against the way the export read the document before
// (the whole saved document parsed into one tree), at 2,400 and 20,000 recorded presentations.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/common/PeakMemory.h"
#include "bench/common/RecordedResult.h"
#include "bench/common/SmokeRun.h"
#include "common/mat/MatWriter.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "converter/ResultConverter.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using namespace vorlix::common;
using vorlix::bench::ChildRun;
using vorlix::bench::RecordedResult;
using vorlix::bench::RunInChild;

// The saved result's MAT file name, as the main window derives it.
std::string MatName(const std::string& xml) { return xml.substr(0, xml.size() - 4) + ".mat"; }

// The export as it read the saved document before: one tree of the whole document.
void ExportFromTree(const std::string& xml) {
    MeasurementDocument saved;
    saved.Load(xml);
    WriteResultMatFile(saved.Root(), MatName(xml));
}

// The main window's save: the document completed, written with the store's spikes, exported.
void SaveWithExport(RecordedResult& run, const std::string& xml, bool fromTree) {
    run.Complete();
    SaveResultDocument(run.doc, xml, false, run.spikes, run.stimuli);
    if (fromTree) {
        ExportFromTree(xml);
    } else {
        ExportResultFile(xml, MatName(xml));
    }
}

// command=result_save: the result loaded, saved with its export, and loaded again as the saved file,
// the stores emptied before the second load as the main window empties them.
void ResultSave(const std::string& source, const std::string& xml) {
    MeasurementDocument doc;
    TQDSpikes spikes;
    TQDStimuli stimuli;
    auto load = [&](const std::string& file) {
        doc.Load(file, MeasurementDocument::HeldLists::Spikes);
        return LoadMeasurementModel(doc, file, kLoadResult, 1, spikes, stimuli);
    };
    const LoadedMeasurement loaded = load(source);
    CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, std::vector<double>(16, 0.3), {});
    SaveResultDocument(doc, xml, false, spikes, stimuli);
    ExportResultFile(xml, MatName(xml));
    doc.Clear();
    spikes.Clear();
    stimuli.Clear();
    load(xml);
}

// The converter before: pugixml's tree of the whole document, exported from it.
void ConvertFromTree(const std::string& xml, const std::string& mat) {
    pugi::xml_document document;
    document.load_file(xml.c_str(), kResultParseOptions);
    WriteResultMatFile(document.document_element(), mat);
}

// Each presentation records 16 electrodes with one spike each plus four with a second one: 20 spikes
// of 120 samples per epoch, as the runs whose documents grew to 94 MB at 2,400 epochs. Each counter
// is one run in a child process; peaks are its resident growth over the saved document's size (goal
// <= 2), times the ratio to the former way (goal <= 1).
void BM_SaveExportAndConvertPeakVsDocument(benchmark::State& state) {
    const auto presentations = static_cast<std::size_t>(state.range(0));
    vorlix::common::vvd data = vorlix::bench::SpikyEpoch(16, 7000);
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t k = 0; k < 8; ++k) data[c][3600 + k] = 0.6 - 0.07 * static_cast<double>(k);
    }
    RecordedResult run(presentations, data);
    const vorlix::platform::test::TempFolder folder;
    const std::string xml = folder / "result_0001.xml";
    const std::string again = folder / "result_0002.xml";
    ChildRun save, saveBefore, resultSave, convert, convertBefore;
    for (auto _ : state) {
        save = RunInChild([&] { SaveWithExport(run, xml, false); });
        saveBefore = RunInChild([&] { SaveWithExport(run, xml, true); });
        resultSave = RunInChild([&] { ResultSave(xml, again); });
        convert = RunInChild([&] { vorlix::converter::ConvertXmlFileToMat(xml, folder / "converted.mat"); });
        convertBefore = RunInChild([&] { ConvertFromTree(xml, folder / "converted.mat"); });
    }
    const double documentMiB = static_cast<double>(std::filesystem::file_size(xml)) / (1 << 20);
    for (const ChildRun* measured : {&save, &saveBefore, &resultSave, &convert, &convertBefore}) {
        if (measured->peakMiB < 0) state.SkipWithError("a measured run failed");
    }
    state.counters["spikes"] = run.SpikeCount();
    state.counters["document_MiB"] = documentMiB;
    state.counters["save_export_peak_to_doc"] = save.peakMiB / documentMiB;
    state.counters["save_export_time_ratio"] = save.seconds / saveBefore.seconds;
    state.counters["save_export_before_peak_to_doc"] = saveBefore.peakMiB / documentMiB;
    state.counters["result_save_peak_to_doc"] = resultSave.peakMiB / documentMiB;
    state.counters["result_save_s"] = resultSave.seconds;
    state.counters["converter_peak_to_doc"] = convert.peakMiB / documentMiB;
    state.counters["converter_time_ratio"] = convert.seconds / convertBefore.seconds;
    state.counters["converter_before_peak_to_doc"] = convertBefore.peakMiB / documentMiB;
}
BENCHMARK(BM_SaveExportAndConvertPeakVsDocument)
    ->Arg(vorlix::bench::SmokeRun() ? 24 : 2400)
    ->Arg(vorlix::bench::SmokeRun() ? 48 : 20000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
