// Measurement runs of the Simulation through the main window (benchmarks of whole runs): a program tree with
// the Simulation's configuration (a trigger loop and N electrodes), the settings profile that uses them and a
// template of four tones, and the window that loads it.
#pragma once

#include <sndfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/ApplicationObjects.h"
#include "app/TformQuandor.h"
#include "app/VorlixApplication.h"
#include "app/core/ManualTimer.h"
#include "common/settings/SettingsProfile.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"

namespace vorlix::bench {

/// Stimuli of the run's template.
inline constexpr int kRunStimuli = 4;

/// Presentations of a run: VORLIX_BENCH_PRESENTATIONS when set, otherwise `fallback`, as whole rounds of the
/// template's stimuli (at least one round).
inline int RunPresentations(int fallback) {
    const char* text = std::getenv("VORLIX_BENCH_PRESENTATIONS");
    const int count = text != nullptr ? std::atoi(text) : fallback;
    return std::max(kRunStimuli, count / kRunStimuli * kRunStimuli);
}

/// Writes a 50 ms mono float WAV tone.
inline void WriteTone(const std::string& path, int rate, double frequency) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(static_cast<std::size_t>(rate / 20));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

/// Writes the Simulation's configuration (trigger loop, `electrodes` electrodes, a reference microphone; the
/// lines of its [Engine] section first) and the profile that records every electrode.
inline void WriteElectrodeSetup(const engine::test::InstallTree& tree, int electrodes, const std::string& engineLines) {
    std::ofstream ini(tree.bin + "MurvaneVX.ini");
    if (!engineLines.empty()) ini << "[Engine]\n" << engineLines;
    ini << "[Inputs]\n0=Trigger In\n";
    for (int e = 1; e <= electrodes; ++e) ini << e << "=Electrode " << e << "\n";
    ini << electrodes + 1 << "=Reference Mic\n[In:Trigger In]\nRole=trigger\nSource=Trigger Out\n"
        << "[In:Reference Mic]\nRole=microphone\nSources=Speaker Left:0,Speaker Right:0\n";
    for (int e = 1; e <= electrodes; ++e) {
        ini << "[In:Electrode " << e << "]\nRole=electrode\nCF=" << 500 * std::pow(2.0, (e % 24) / 4.0)
            << "\nSources=Speaker Left:0,Speaker Right:-20\n";
    }
    platform::IniFile main(tree.profile + common::kMainIniName);
    platform::IniFile calibration(tree.profile + common::kCalibrationIniName);
    engine::test::WriteDefaultProfile(main, calibration);
    std::string inputs;
    for (int e = 1; e <= electrodes; ++e) inputs += (e > 1 ? "," : "") + std::to_string(e);
    main.WriteString("SoundSettings", "ChannelsIn", inputs);
    main.WriteString("SoundSettings", "MicIn", std::to_string(electrodes + 1));
    main.WriteString("Settings", "ResultPathRoot", tree.root.Path() + "Results/");
}

/// Writes "run.xml" and its four tones into folder: `presentations` presentations of 80 ms epochs every
/// 100 ms at the rate, recording every electrode with a threshold of 0.3.
inline void WriteRunTemplate(const std::string& folder, int rate, int electrodes, int presentations) {
    std::string channels;
    std::string thresholds;
    for (int e = 1; e <= electrodes; ++e) {
        channels += (e > 1 ? " " : "") + std::to_string(e);
        thresholds += (e > 1 ? " " : "") + std::string("0.3");
    }
    std::ofstream out(folder + "run.xml");
    out << "<Vorlix><Settings><InSitu>0</InSitu><SampleRate>" << rate << "</SampleRate><SampleRateDevider>1</SampleRateDevider>"
        << "<StimulusRepetition>" << presentations / kRunStimuli << "</StimulusRepetition><RandomMode>0</RandomMode>"
        << "<EpocheLength>0.08</EpocheLength><PreStimulus>0.01</PreStimulus><RepetitionPeriod>0.1</RepetitionPeriod>"
        << "<SpikeLength>2.5</SpikeLength><PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold>"
        << "<OutputChannels>[1 2]</OutputChannels><InputChannels>[" << channels << "]</InputChannels>"
        << "<Thresholds>[" << thresholds << "]</Thresholds></Settings><Parameters><Parameter><Name>Level</Name>"
        << "<Unit>dB SPL</Unit><Level>[70 65]</Level></Parameter><Parameter><Name>Frequency</Name><Unit>Hz</Unit>"
        << "</Parameter></Parameters><Stimuli>";
    for (int s = 0; s < kRunStimuli; ++s) {
        const int frequency = 1000 << s;
        WriteTone(folder + "tone_" + std::to_string(frequency) + ".wav", rate, frequency);
        out << "<Stimulus><Name>Tone " << frequency << "</Name><FileName>tone_" << frequency
            << ".wav</FileName><RMS>[-9.03089986991944]</RMS><Frequency>" << frequency << "</Frequency></Stimulus>";
    }
    out << "</Stimuli></Vorlix>";
}

/// A program tree for one kind of run; the program folder is the tree's while the object lives.
class SimulationRunSetup {
public:
    /// Writes the configuration, the profile and the template of `presentations` presentations at the rate.
    SimulationRunSetup(int rate, int electrodes, int presentations, const std::string& engineLines) {
        WriteElectrodeSetup(tree, electrodes, engineLines);
        ::setenv("MURVANEVX_CONFIG", (tree.bin + "MurvaneVX.ini").c_str(), 1);
        std::filesystem::create_directories(templates);
        std::filesystem::create_directories(tree.root.Path() + "Results/run/");
        WriteRunTemplate(templates, rate, electrodes, presentations);
        platform::SetProgramDirOverride(tree.bin);
    }
    ~SimulationRunSetup() { platform::SetProgramDirOverride(""); }
    SimulationRunSetup(const SimulationRunSetup&) = delete;
    SimulationRunSetup& operator=(const SimulationRunSetup&) = delete;

    /// A main window (no hand-over socket, a manual status timer) that has loaded the template to measure.
    std::unique_ptr<app::TformQuandor> OpenMeasurement() const {
        auto w = std::make_unique<app::TformQuandor>(Options());
        LoadTemplate(*w);
        return w;
    }

    /// The program as it is composed (main window with its analysis and epoch windows, dialogs and hooks),
    /// its main window having loaded the template to measure.
    std::unique_ptr<app::ApplicationObjects> OpenComposedMeasurement() const {
        auto objects = std::make_unique<app::ApplicationObjects>(Options());
        LoadTemplate(objects->formQuandor());
        return objects;
    }

    engine::test::InstallTree tree;
    std::string templates = tree.root.Path() + "Templates/";

private:
    static app::MainWindowOptions Options() {
        app::MainWindowOptions options;
        options.handoverSocket = std::string();
        options.statusTimer = std::make_unique<app::ManualTimer>();
        return options;
    }
    void LoadTemplate(app::TformQuandor& w) const {
        w.SetDocumentCommands(nullptr);
        w.show();
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "run.xml", "resultpath=run"});
    }
};

/// Runs the registered benchmarks with the application made first, so that it goes before Qt's own globals do.
inline int RunBenchmarksInApplication(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int appArgc = 1;
    app::VorlixApplication application(appArgc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vorlix::bench
