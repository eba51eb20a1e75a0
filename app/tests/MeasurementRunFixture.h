// The demo fixture of the whole-run tests: a temporary program tree with the Simulation profile, the demo
// template at 48 kHz with its sound files, and a main window bound to the engine library.
#pragma once

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <pugixml.hpp>
#include <thread>

#include "AppTestSupport.h"
#include "EngineLog.h"
#include "app/ApplicationObjects.h"
#include "FloatSoundFile.h"
#include "common/model/ResultEpoches.h"
#include "common/model/TQDSpikes.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"

namespace vorlix::app::test {

constexpr int kRate = 48000;
constexpr int kEpochSamples = 7200;  // 0.15 s
constexpr int kPresentations = 24;
constexpr std::uintmax_t kEpochBytes = 2 * kEpochSamples * sizeof(float);
constexpr int kElectrodes = 2;
constexpr std::int64_t kRepetitionSamples = 12000;  // 0.25 s
constexpr std::int64_t kDeviceLatency = 64;        // the Simulation's default
constexpr std::int64_t kWaveformSamples = 44;      // a simulated spike lasts 0.9 ms
// Samples from a spike's onset to the threshold crossing: the waveform passes 0.3 at its third sample,
// the electrode noise moves that by one.
constexpr int kCrossingMin = 1;
constexpr int kCrossingMax = 3;

/// The ground truth of one engine set-up of a run: the Simulation's spike onsets per electrode on its
/// input clock, and the epochs that set-up cut.
struct TruthSegment {
    int firstEpoch = 0;
    int endEpoch = 0;
    std::int64_t firstTrigger = 0;  // input sample of the first presentation's trigger onset
    std::vector<std::vector<std::int64_t>> onsets;
};

/// The Simulation clock of whole runs: lockstep with the GUI thread, which answers each notification
/// (it polls or queues the next presentations) before the engine plays on. However late a loaded machine
/// lets the GUI thread run, the queued presentations never run dry and no late block counts as an under-run.
inline constexpr const char* kRunClockCommand = "command=clock;mode=lockstep";

inline void WriteTone(const std::string& path, const std::vector<double>& frequencies) {
    constexpr int kFrames = 4800;
    std::vector<float> samples;
    samples.reserve(kFrames * frequencies.size());
    std::vector<std::vector<float>> channels;
    for (double f : frequencies) {
        channels.push_back(HalfAmplitudeTone(f, kFrames, kRate));
    }
    for (std::size_t i = 0; i < kFrames; ++i) {
        for (const std::vector<float>& channel : channels) {
            samples.push_back(channel[i]);
        }
    }
    WriteFloatSoundFile(path, kRate, static_cast<int>(frequencies.size()), samples);
}

/// The smallest rectangle around a channel's spikes over two spike parameters.
struct ParameterBounds {
    double x0 = 1e300;
    double x1 = -1e300;
    double y0 = 1e300;
    double y1 = -1e300;
};

/// The bounds of the channel's spikes over the parameters x and y.
inline ParameterBounds BoundsOf(const common::TQDSpikes& spikes, int channel, int x, int y) {
    ParameterBounds b;
    for (const common::TQDSpike& s : spikes.GetChannelSpikes(channel)) {
        b.x0 = std::min(b.x0, s.GetParameter(x));
        b.x1 = std::max(b.x1, s.GetParameter(x));
        b.y0 = std::min(b.y0, s.GetParameter(y));
        b.y1 = std::max(b.y1, s.GetParameter(y));
    }
    return b;
}

class MeasurementRunTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        templates = tree.root.Path() + "Templates/";
        std::filesystem::create_directories(templates);
        WriteSetting("Settings", "SaveMATFile", "1");
        WriteSetting("Settings", "ResultPathRoot", tree.root.Path() + "Results/");
        WriteTone(templates + "tone_500.wav", {500});
        WriteTone(templates + "tone_1000.wav", {1000});
        WriteTone(templates + "tone_2000.wav", {2000});
        WriteTone(templates + "pair_1000_4000.wav", {1000, 4000});
        WriteTemplate(templates + "demo.xml", {});
    }

    // The demo template with the fixture's timing; changes name a Settings child and its new text
    // ("" removes it).
    void WriteTemplate(const std::string& path, const std::vector<std::pair<std::string, std::string>>& changes) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(VORLIX_DEMO_SOURCE, pugi::parse_default | pugi::parse_comments | pugi::parse_declaration));
        pugi::xml_node settings = doc.child("Vorlix").child("Settings");
        auto set = [&](const std::string& name, const std::string& value) {
            pugi::xml_node node = settings.child(name.c_str());
            if (value.empty()) {
                settings.remove_child(node);
                return;
            }
            if (!node) {
                node = settings.append_child(name.c_str());
            }
            node.text().set(value.c_str());
        };
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"SampleRate", "48000"}, {"EpocheLength", "0.15"}, {"PreStimulus", "0.02"},
                 {"RepetitionPeriod", "0.25"}, {"PostThreshold", "1"}, {"Thresholds", "[0.3 0.25]"}}) {
            set(name, value);
        }
        for (const auto& [name, value] : changes) {
            set(name, value);
        }
        ASSERT_TRUE(doc.save_file(path.c_str(), "    "));
    }

    // Makes, prepares (beforeShow, e.g. registering windows) and shows the main window bound to the engine.
    TformQuandor& Start(const std::function<void(TformQuandor&)>& beforeShow = {}) {
        TformQuandor& w = Make();
        w.SetDocumentCommands(nullptr);
        if (beforeShow) {
            beforeShow(w);
        }
        w.show();
        ConnectSimulation();
        return w;
    }

    // Reaches the bound engine's SimControl, resets the Simulation and sets the fast clock.
    void ConnectSimulation() {
        void* handle = ::dlopen((tree.bin + engine::EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        if (handle != nullptr) {
            simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
            ::dlclose(handle);
        }
        Control("command=reset");
        Control(kRunClockCommand);
    }

    bool Control(const std::string& command) {
        if (simControl == nullptr) {
            return false;
        }
        std::vector<char> buffer(1 << 16);
        return simControl(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
    }

    // Lets the engine cut another epoch while the GUI thread holds back the drain: on return an epoch past
    // `drained` is cut and not yet drained, unless the run has ended first.
    static void AwaitUndrainedEpoch(TformQuandor& w, int drained) {
        bool ended = false;
        while (w.GetEpoches().EpochCounter.load() <= drained && !ended) {
            w.GetEngine().PollWait(ended);  // the lockstep clock goes on with each command
            std::this_thread::yield();
        }
    }

    // Holds the epoch store's writer (a disk that takes nothing until the program waits for it) and lets the
    // engine cut on until an epoch is on its way to the file; false when the run ended first. The writer
    // stays held until released.
    static bool AwaitEpochOnItsWay(TformQuandor& w) {
        engine::EpochWriter& writer = w.GetEpoches().GetWriter();
        writer.Hold(true);
        bool ended = false;
        while (writer.Pending() == 0 && !ended) {
            w.GetEngine().PollWait(ended);
            std::this_thread::yield();
        }
        return writer.Pending() > 0;
    }

    // Loads the template through the command line with a fixed result folder.
    void LoadForRun(TformQuandor& w, const std::string& folder) {
        std::filesystem::create_directories(ResultFolder(folder));
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "demo.xml", "resultpath=" + folder});
        ASSERT_EQ(w.GetState(), 1) << Failures();
    }

    /// Runs the loaded template and stops the run once the given number of epochs are drained.
    void RunStoppedAfter(TformQuandor& w, int epochs) {
        int drained = 0;
        w.EpocheDrained = [&](int) {
            if (++drained == epochs) {
                w.btnStopClick();
            }
        };
        w.btnRunClick();
        w.EpocheDrained = nullptr;
    }

    std::string ResultFolder(const std::string& folder) const { return tree.root.Path() + "Results/" + folder + "/"; }

    std::uintmax_t EpochFileSize(const std::string& folder) const {
        return std::filesystem::file_size(ResultFolder(folder) + "epoches.pcm");
    }

    /// The presentations queued on the Simulation since its log was last cleared, in queue order: each one
    /// the samples (their hash) and gain of every stimulus track after a trigger buffer. A trigger buffer
    /// without stimulus buffers (the silent one that ends a run) is no presentation, nor are the buffers of
    /// a set-up without trigger (the level search before a run).
    std::vector<std::string> QueuedPresentations() const {
        std::vector<std::string> presentations;
        std::map<std::string, std::string> samples;  // track -> hash of the samples it was given last
        bool triggered = false;  // the set-up was given a trigger buffer
        bool open = false;       // a presentation takes the next stimulus buffers
        for (const EngineLogLine& line : EngineLogLines(tree.bin)) {
            const std::string& text = line.text;
            if (CommandName(text) == "command=init") {
                triggered = open = false;
            } else if (text.rfind("loadmem track=", 0) == 0) {
                const std::size_t hash = text.find(" #hash=");
                samples[text.substr(14, text.find(' ', 14) - 14)] = hash == std::string::npos ? "?" : text.substr(hash + 7);
            } else if (CommandName(text) == "command=loadmem") {
                const std::string gain = CommandValue(text, "gain");
                if (gain.empty()) {
                    triggered = true;  // a trigger buffer
                    open = false;
                    continue;
                }
                if (!triggered) {
                    continue;
                }
                if (!open) {
                    presentations.emplace_back();
                    open = true;
                }
                const std::string track = CommandValue(text, "track");
                presentations.back() += track + ":" + samples[track] + "*" + gain + " ";
            }
        }
        return presentations;
    }

    /// Expects the queued presentations to be the stimulus rows, one for one: a row always with the same
    /// buffers, different rows with different ones.
    static void ExpectPresentationsOfRows(const std::vector<int>& rows, const std::vector<std::string>& queued) {
        ASSERT_EQ(queued.size(), rows.size());
        std::map<int, std::string> buffersOf;
        std::map<std::string, int> rowOf;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const auto [buffers, newRow] = buffersOf.emplace(rows[k], queued[k]);
            const auto [row, newBuffers] = rowOf.emplace(queued[k], rows[k]);
            if (buffers->second != queued[k] || row->second != rows[k]) {
                ADD_FAILURE() << "presentation " << k << " of row " << rows[k] << " played " << queued[k]
                              << "; row " << rows[k] << " played " << buffers->second << " before, and row "
                              << row->second << " played these buffers";
                return;
            }
        }
    }

    /// Expects the presentations of a run stopped after `done` epochs and of its continued run to be the
    /// sequence's: the stopped run's from its start, the continued run's from `done` to the end.
    static void ExpectContinuedPresentations(const std::vector<int>& sequence, const std::vector<std::string>& stopped,
                                             int done, const std::vector<std::string>& continued) {
        ASSERT_LE(stopped.size(), sequence.size());
        EXPECT_EQ(continued.size(), sequence.size() - static_cast<std::size_t>(done));
        std::vector<int> rows(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(stopped.size()));
        rows.insert(rows.end(), sequence.begin() + done, sequence.end());
        std::vector<std::string> queued = stopped;
        queued.insert(queued.end(), continued.begin(), continued.end());
        ExpectPresentationsOfRows(rows, queued);
    }

    /// Collects the ground truth of every engine set-up of the following runs, when their wait has ended.
    void CollectGroundTruth(TformQuandor& w) {
        truth.clear();
        w.RunWaitEnded = [this, &w] {
            TruthSegment segment;
            segment.firstEpoch = truth.empty() ? 0 : truth.back().endEpoch;
            segment.endEpoch = w.GetEpoches().EpochCounter.load();
            // The first trigger is played two seconds after the start behind the plug-ins' delay.
            segment.firstTrigger = 2 * kRate + w.GetEngine().TriggerDelay + kDeviceLatency;
            for (int c = 0; c < kElectrodes; ++c) {
                segment.onsets.push_back(GroundTruthOnsets("Electrode " + std::to_string(c + 1)));
            }
            truth.push_back(std::move(segment));
        };
    }

    /// The Simulation's spike onsets of the input so far.
    std::vector<std::int64_t> GroundTruthOnsets(const std::string& input) {
        const std::string file = tree.root.Path() + "spikes.bin";
        EXPECT_TRUE(Control("command=spikes;input=" + input + ";file=" + file));
        std::ifstream in(file, std::ios::binary);
        std::vector<std::int64_t> onsets;
        std::int64_t onset = 0;
        while (in.read(reinterpret_cast<char*>(&onset), sizeof onset)) {
            onsets.push_back(onset);
        }
        return onsets;
    }

    /// Positions in the epoch of the true spikes of the channel whose whole waveform lies inside the epoch.
    std::vector<int> TrueSpikePositions(int epoch, int channel) const {
        for (const TruthSegment& segment : truth) {
            if (epoch < segment.firstEpoch || epoch >= segment.endEpoch) {
                continue;
            }
            const std::int64_t start = segment.firstTrigger + (epoch - segment.firstEpoch) * kRepetitionSamples;
            std::vector<int> positions;
            for (std::int64_t onset : segment.onsets[static_cast<std::size_t>(channel)]) {
                if (onset >= start && onset + kWaveformSamples <= start + kEpochSamples) {
                    positions.push_back(static_cast<int>(onset - start));
                }
            }
            return positions;
        }
        ADD_FAILURE() << "no ground truth for epoch " << epoch;
        return {};
    }

    /// Detected spike positions of the spike store by epoch, then channel.
    static std::vector<std::vector<std::vector<int>>> DetectedSpikePositions(TformQuandor& w, int epochs) {
        std::vector<std::vector<std::vector<int>>> positions(static_cast<std::size_t>(epochs),
                                                              std::vector<std::vector<int>>(kElectrodes));
        const common::TQDSpikes& spikes = w.GetSpikes();
        for (int c = 0; c < kElectrodes; ++c) {
            for (int i = 0; i < spikes.GetSpikeCount(c); ++i) {
                const int epoch = spikes.GetEpocheIndex(c, i);
                EXPECT_TRUE(epoch >= 0 && epoch < epochs) << epoch;
                if (epoch >= 0 && epoch < epochs) {
                    positions[static_cast<std::size_t>(epoch)][static_cast<std::size_t>(c)].push_back(
                        spikes.GetSpikePosition(c, i));
                }
            }
        }
        return positions;
    }

    /// Every epoch's detected spikes are the true ones of its presentation, each found at its crossing.
    /// Returns the number of spikes.
    int ExpectSpikesMatchGroundTruth(TformQuandor& w, int epochs) {
        const auto detected = DetectedSpikePositions(w, epochs);
        int count = 0;
        for (int e = 0; e < epochs; ++e) {
            for (int c = 0; c < kElectrodes; ++c) {
                const std::vector<int> expected = TrueSpikePositions(e, c);
                const std::vector<int>& found = detected[static_cast<std::size_t>(e)][static_cast<std::size_t>(c)];
                count += static_cast<int>(found.size());
                EXPECT_EQ(found.size(), expected.size()) << "epoch " << e << " channel " << c;
                for (std::size_t i = 0; i < std::min(found.size(), expected.size()); ++i) {
                    EXPECT_GE(found[i] - expected[i], kCrossingMin) << "epoch " << e << " channel " << c << " spike " << i;
                    EXPECT_LE(found[i] - expected[i], kCrossingMax) << "epoch " << e << " channel " << c << " spike " << i;
                }
            }
        }
        return count;
    }

    std::string templates;
    MurvaneCommandFn simControl = nullptr;
    std::vector<TruthSegment> truth;
};

}  // namespace vorlix::app::test
