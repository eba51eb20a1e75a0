// The engine set-ups of every run mode, the filter chains, the streaming, the level search and the
// calibration set-ups, checked in the command log of the real engine.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "RunFixture.h"
#include "engine/PluginNames.h"
#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"
#include "platform/core/tests/ThrownMessage.h"

namespace vorlix::engine {
namespace {

constexpr double kRate = 44100;
constexpr int kDistance = 4410;  // 0.1 s

// Fixture for every engine set-up test, built on RunFixture's settings, rnv, store, host, window
// and command log. Each test starts with two template outputs, four template inputs and the level
// search switched off; a test changes only what its case needs.
class EngineSetup : public test::RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // NoMaxSearch keeps Init from running the level search; the level-search tests write it
        // back to false to get the file2file search.
        settings.main.WriteBool("Debug", "NoMaxSearch", true);
        // Channel indices checked by Init: the refusal test shows output index 2 and input index 4
        // are already past the available channels.
        rnv.TemplateOutputs = {0, 1};
        rnv.TemplateInputs = {0, 1, 2, 3};
        // Gap between presentations in samples, used for the trigger buffers: the queue test
        // expects the closing silent buffer to hold exactly this many samples at offset 2 *
        // kDistance.
        store.TriggerDistance = kDistance;
        // 0.01 s is 441 samples at kRate; the pre-stimulus test raises it to 0.1 s, which equals
        // kDistance, to get an all-silent stimulus signal.
        store.PreStimulus = 0.01;
    }

    /// The value of a key in a logged command.
    static std::string Value(const std::string& command, const std::string& key) {
        // Commands are logged as "name;key=value;key=value" text, so a key is read straight out of
        // the logged string.
        return common::GetKeyValue(command, key);
    }

    /// The first error box (or "").
    std::string FirstError() const { return window.errors.empty() ? std::string() : window.errors.front(); }

    /// A stimulus set of one-channel files with RMS -20 dB (peak 0.1 sine) and one level column.
    void MakeStimuli(const std::vector<double>& levels, int channels = 1, double amplitude = 0.1 * std::sqrt(2.0)) {
        // Replaces whatever stimuli an earlier call or test left, so one test can call this
        // several times with new levels or channel counts.
        common::TQDStimuli& stimuli = host.stimuli;
        stimuli.Clear();
        stimuli.SampleRate = kRate;
        stimuli.LevelColumns = 1;
        // The level column must be named Level_1; the column-count test renames it to show Prepare
        // looks the column up by that name.
        stimuli.Parameters.RegisterParameter("Level_1", "dB", false, false);
        // Values[0] belongs to the single registered parameter: one level per stimulus row, in row
        // order.
        stimuli.Parameters.Values[0] = levels;
        common::TQDAudioData audio;
        audio.FileName = "/sounds/tone.wav";
        for (int c = 0; c < channels; ++c) {
            // 2000 samples per channel, the same length each stimulus row below declares.
            std::vector<double> samples(2000);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                // A 1 kHz sine at kRate (about 44.1 samples per period); every channel holds the
                // same samples.
                samples[i] = amplitude * std::sin(2 * 3.14159265358979 * 1000 * static_cast<double>(i) / kRate);
            }
            audio.Samples.push_back(samples);
            // RMS of a sine is amplitude / sqrt(2), so the default amplitude 0.1 * sqrt(2) stores
            // FactorToDb(0.1) = -20 dB, in both RmsDb and RmsUsed.
            audio.RmsDb.push_back(common::FactorToDb(amplitude / std::sqrt(2.0)));
            audio.RmsUsed.push_back(common::FactorToDb(amplitude / std::sqrt(2.0)));
        }
        // One audio entry shared by every row; rows refer to it by its file name, not by index.
        stimuli.AudioData.push_back(audio);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // One row per requested level, e.g. {70, 80} gives rows 0 and 1 that differ only in
            // level.
            stimuli.Stimuli.emplace_back("tone", audio.FileName, 2000, std::vector<double>{levels[i]},
                                         std::vector<std::string>{""});
        }
    }

    /// Adds a loaded sound file of 500 silent samples (RMS -740 dB); returns its name.
    std::string AddSilentSoundFile() {
        // The -740 dB RMS makes any normalising gain enormous: at level 80 dB and calibration 110
        // dB the gain is 80 - 110 + 740 = 710 dB, far above the engine's limit.
        common::TQDAudioData silent;
        silent.FileName = "/sounds/silence.wav";
        silent.Samples = {std::vector<double>(500, 0.0)};
        silent.RmsDb = {-740};
        silent.RmsUsed = {-740};
        // Appended after the stimuli's own audio, so a following MakeStimuli call removes it again
        // through Clear.
        host.stimuli.AudioData.push_back(silent);
        return silent.FileName;
    }

    /// Writes a one-or-more-channel impulse response into the equalisations folder.
    void WriteImpulseResponse(const std::string& name, int frames, int rate, int channels = 1) {
        // A unit impulse in a float WAV: frames * channels interleaved samples, all zero except
        // the first.
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open((tree.equalisations + name).c_str(), SFM_WRITE, &info);
        // ASSERT_NE only leaves this helper on failure; the calling test goes on and fails later
        // on the missing file.
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(static_cast<std::size_t>(frames * channels), 0.0f);
        samples[0] = 1.0f;
        sf_writef_float(file, samples.data(), frames);
        sf_close(file);
    }

    /// The logged commands whose text contains the part.
    std::vector<std::string> CommandsWith(const std::string& part) {
        // Matches the part anywhere in the command, not only at its start, and keeps the log's
        // order.
        std::vector<std::string> found;
        for (const std::string& command : Commands()) {
            if (command.find(part) != std::string::npos) {
                found.push_back(command);
            }
        }
        return found;
    }
};

// Tracks count positions in the init lists, not device channels: outputs "2,3" give trigger-out
// track 0 and monitor track 1.
TEST_F(EngineSetup, TriggerTestUsesOnlyTriggerAndMonitorWithOneInputFilter) {
    ASSERT_TRUE(rnv.Init(imTriggerTest)) << FirstError();
    const auto inits = CommandsStarting("init;");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(Value(inits[0], "output"), "2,3");
    EXPECT_EQ(Value(inits[0], "input"), "0");
    EXPECT_EQ(Value(inits[0], "datanotifytrack"), "0");
    EXPECT_EQ(rnv.TriggerOutTrack, 0);
    EXPECT_EQ(rnv.MonitorTrack, 1);
    EXPECT_EQ(rnv.TriggerInTrack, 0);
    const auto loads = CommandsStarting("vstload;");
    // One input plug-in and no filter program at all: the trigger test builds none of the
    // measurement chains.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(Value(loads[0], "type"), "input");
    EXPECT_TRUE(CommandsStarting("vstprogramname;").empty());
    EXPECT_TRUE(host.triggerTest.load());
    // The streamed front() is evaluated only when the expectation fails, i.e. when messages is
    // non-empty, so it never reads an empty vector.
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
}

TEST_F(EngineSetup, MeasurementRegistersTheRunAndBuildsEveryChain) {
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    const auto inits = CommandsStarting("init;");
    ASSERT_EQ(inits.size(), 1u);
    const std::string& init = inits[0];
    EXPECT_EQ(Value(init, "output"), "0,1,2,3");
    EXPECT_EQ(Value(init, "input"), "0,1,2,3,4");
    EXPECT_EQ(Value(init, "datanotifytrack"), "2");
    EXPECT_EQ(Value(init, "samplerate"), "44100");
    EXPECT_EQ(Value(init, "recdownsamplefactor"), "1");
    EXPECT_EQ(Value(init, "recfiledisable"), "1");
    // The engine is handed the fixture's BufferDone callback as its address written out as text.
    EXPECT_EQ(Value(init, "extdoneproc"),
              AddressToText(reinterpret_cast<std::uintptr_t>(&test::Procedures::BufferDone)));
    EXPECT_EQ(rnv.OutputColumns, (std::vector<int>{0, 1}));
    EXPECT_EQ(rnv.EngineBufferSize, 512);

    // Outputs: hi-pass at 1 and equaliser at 3; inputs: band-pass at 1, the trigger input without program.
    const std::string filters = tree.profile + "filters.ini##";
    // Compared as one vector, so the order matters: both output chains first, then the four
    // electrode inputs, each chain in position order.
    const std::vector<std::string> expected = {
        "programname=" + filters + "Speaker Left - HIPASS;input=0;position=1",
        "programname=" + filters + "Speaker Left;input=0;position=3",
        "programname=" + filters + "Speaker Right - HIPASS;input=1;position=1",
        "programname=" + filters + "Speaker Right;input=1;position=3",
        "programname=" + filters + "Electrode 1 - BANDPASS;input=1;position=1;type=input",
        "programname=" + filters + "Electrode 2 - BANDPASS;input=2;position=1;type=input",
        "programname=" + filters + "Electrode 3 - BANDPASS;input=3;position=1;type=input",
        "programname=" + filters + "Electrode 4 - BANDPASS;input=4;position=1;type=input",
    };
    std::vector<std::string> names;
    for (const std::string& command : CommandsStarting("vstprogramname;")) {
        // Drops the command name so only the key list is compared.
        names.push_back(command.substr(std::string("vstprogramname;").size()));
    }
    EXPECT_EQ(names, expected);
    const auto loads = CommandsStarting("vstload;");
    // Nine loads: one for each of the eight programmed filters plus the trigger input's plug-in,
    // which gets no program.
    ASSERT_EQ(loads.size(), 9u);
    EXPECT_EQ(Value(loads[0], "filename"), tree.bin + "ZbVSTEqVX.so");
    // Every parameter command in the log must carry 0.375; with no such command the loop checks
    // nothing.
    for (const std::string& command : CommandsStarting("vstparam;")) {
        EXPECT_EQ(Value(command, "value"), "0.375");
    }
}

TEST_F(EngineSetup, MonitorBelowTheStimulusOutputTakesTheFirstTrack) {
    // One stimulus output with the monitor on device channel 0: the monitor takes track 0, the
    // stimulus track 1 and the trigger track 2.
    settings.main.WriteSectionValues("SoundSettings", {{"ChannelsOut", "1"}, {"MonitorOut", "0"}});
    rnv.TemplateOutputs = {0};
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_EQ(Value(CommandsStarting("init;").at(0), "output"), "0,1,2");
    EXPECT_EQ(rnv.MonitorTrack, 0);
    EXPECT_EQ(rnv.TriggerOutTrack, 2);
    EXPECT_EQ(Value(CommandsStarting("vstload;").at(0), "output"), "1");
}

TEST_F(EngineSetup, InvalidChannelSelectionsAreRefused) {
    struct Case {
        std::vector<int> outputs;
        std::vector<int> inputs;
        const char* message;
    };
    // Out-of-range indices on either side, a negative index and empty lists; each message is
    // checked after the common Init prefix.
    const Case cases[] = {
        {{0, 2}, {0}, "Invalid 'OutputChannels' specified (maximum available channel index is 2)"},
        {{-1}, {0}, "Invalid 'OutputChannels' specified (maximum available channel index is 2)"},
        {{0}, {4}, "Invalid 'InputChannels' specified (maximum available channel index is 4)"},
        {{}, {0}, "no output channels configured"},
        {{0}, {}, "no input channels configured"},
    };
    for (const Case& c : cases) {
        // Cleared per case so FirstError reads this case's message, not an earlier one.
        window.errors.clear();
        rnv.TemplateOutputs = c.outputs;
        rnv.TemplateInputs = c.inputs;
        EXPECT_FALSE(rnv.Init(imMeasurement));
        EXPECT_EQ(FirstError(), std::string("Error initializing RNV for Vorlix: ") + c.message);
    }
}

TEST_F(EngineSetup, InSituNeedsProbeMicrophonesAndAnEqualisationPerOutput) {
    window.inSitu = true;
    // In situ, Init first checks that the probe microphones carry a calibration section.
    EXPECT_FALSE(rnv.Init(imMeasurement));
    EXPECT_EQ(FirstError(),
              "Error initializing RNV for Vorlix: probe microphone is not calibrated on one or more used channels");

    // A PROBEMIC section with a MinFreq counts as a calibrated probe microphone here.
    host.filters.Ini().WriteSectionValues("Probe Left - PROBEMIC", {{"MinFreq", "100"}});
    host.filters.Ini().WriteSectionValues("Probe Right - PROBEMIC", {{"MinFreq", "100"}});
    window.errors.clear();
    // Two scripted editor results: the in-situ editor opens once per output, for outputs 0 and 1,
    // and Init still returns false without any error box.
    host.editorResults = {ModalResultOk, 2};
    EXPECT_FALSE(rnv.Init(imMeasurement));
    EXPECT_TRUE(window.errors.empty()) << FirstError();
    EXPECT_EQ(host.editorCalls, (std::vector<std::pair<int, int>>{{0, FFTEditInSitu}, {1, FFTEditInSitu}}));

    host.editorCalls.clear();
    // In a batch no editor is opened, and the left output gets its INSITU program at position 3.
    host.batchActive = true;
    EXPECT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_TRUE(host.editorCalls.empty());
    EXPECT_EQ(CommandsWith("Speaker Left - INSITU;input=0;position=3").size(), 1u);

    // Saving the probe microphones records them beside the electrodes.
    settings.main.WriteBool("Settings", "SaveProbeMic", true);
    // Clearing the log makes .at(0) below this Init's own init command.
    Control("command=logclear");
    EXPECT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    // Probe microphone inputs 6 and 7 follow the electrode inputs, and ProbeMicOrder records them
    // in that order.
    EXPECT_EQ(Value(CommandsStarting("init;").at(0), "input"), "0,1,2,3,4,6,7");
    EXPECT_EQ(rnv.ProbeMicOrder, (std::vector<int>{0, 1}));
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    settings.main.WriteBool("Settings", "SaveProbeMic", false);

    host.batchActive = false;
    // A raw in-situ output needs no in-situ editor: only output 0 opens it. editorCalls was
    // cleared before the batch runs, which added none.
    settings.main.WriteString("SoundSettings", "ChannelsOutRawInSitu", "1");
    EXPECT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_EQ(host.editorCalls, (std::vector<std::pair<int, int>>{{0, FFTEditInSitu}}));
}

TEST_F(EngineSetup, LevelSearchCanBeSwitchedOffWithOrWithoutWarning) {
    EXPECT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_TRUE(host.warnings.empty());
    settings.main.WriteBool("Debug", "ShowNoMaxSearch", true);
    EXPECT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    // The warning appears only when ShowNoMaxSearch is set; neither run logs the search's
    // file2file command.
    EXPECT_EQ(host.warnings, std::vector<std::string>{"MaxSearch disabled"});
    EXPECT_TRUE(CommandsWith("file2file").empty());
}

TEST_F(EngineSetup, ImpulseResponseEqualisationLoadsTheConvolutionPlugin) {
    // Method 0 selects impulse-response equalisation through the convolution plug-in.
    settings.main.WriteInteger("Settings", "EqualisationMethod", 0);
    // Files differ in one property each: length 4096 against 8192, rate 48000, or two channels.
    WriteImpulseResponse("short.wav", 4096, 44100);
    WriteImpulseResponse("long.wav", 8192, 44100);
    WriteImpulseResponse("rate.wav", 4096, 48000);
    WriteImpulseResponse("stereo.wav", 4096, 44100, 2);
    struct Case {
        const char* left;
        const char* right;
        bool allowDifferent;
        const char* message;  // "" for success
    };
    // Absolute, as the folder appears both in the error texts and in the program names.
    const std::string folder = platform::AbsoluteFolder(tree.equalisations);
    const std::string differ =
        "Equalisations with different lenghts must not be specified for simulatneously used output channels";
    const Case cases[] = {
        {"short.wav", "short.wav", false, ""},
        {"short.wav", "", false, ""},
        {"short.wav", "long.wav", false, differ.c_str()},
        {"short.wav", "long.wav", true, ""},
        {"rate.wav", "", false, ""},
        {"stereo.wav", "", false, ""},
        {"../settings/x.wav", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " + " + c.right);
        window.errors.clear();
        settings.main.WriteString("Equalisation", "Speaker Left", c.left);
        settings.main.WriteString("Equalisation", "Speaker Right", c.right);
        settings.main.WriteBool("Settings", "AllowEqDiffLengths", c.allowDifferent);
        Control("command=logclear");
        const bool ok = rnv.Init(imMeasurement);
        const std::string left = c.left;
        // The rate and stereo branches check only the message; the later branches also check
        // Init's result.
        if (left == "rate.wav") {
            EXPECT_EQ(FirstError(), "Error initializing RNV for Vorlix: Equalisation '" + folder +
                                        "rate.wav' cannot be used with current samplerate (device: 44100, "
                                        "equalisation: 48000)");
        } else if (left == "stereo.wav") {
            EXPECT_EQ(FirstError(), "Error initializing RNV for Vorlix: Equalisation '" + folder +
                                        "stereo.wav' invalid: must have one audio channel");
        } else if (left.find('/') != std::string::npos) {
            EXPECT_FALSE(ok);
            EXPECT_NE(FirstError().find("invalid"), std::string::npos) << FirstError();
        } else if (*c.message != '\0') {
            EXPECT_FALSE(ok);
            EXPECT_EQ(FirstError(), std::string("Error initializing RNV for Vorlix: ") + c.message);
        } else {
            EXPECT_TRUE(ok) << FirstError();
            const auto convolutions = CommandsWith("ZbVSTConv.so");
            // One convolution load per output that names a file; an empty right name gives one.
            const auto expectedCount = std::string(c.right).empty() ? 1u : 2u;
            EXPECT_EQ(convolutions.size(), expectedCount);
            // The same file on both outputs shows up in two program names.
            const auto sameFile = std::string(c.left) == c.right ? 2u : 1u;
            EXPECT_EQ(CommandsWith("programname=" + tree.profile + "filters.ini##" + folder + c.left).size(), sameFile);
            // Every output keeps its hi-pass filter, also the one without impulse response.
            EXPECT_EQ(CommandsWith(" - HIPASS;input=1;position=1").size(), 1u);
        }
    }
}

TEST_F(EngineSetup, MeasurementQueueKeepsTenPresentationsAheadAndEndsWithASilentBuffer) {
    // Twenty-five presentations of row 0, more than two refills of the queue.
    MakeStimuli({60});
    host.sequence.assign(25, 0);
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    Control("command=logclear");
    ASSERT_TRUE(rnv.Prepare(PrepareSequence)) << FirstError();
    std::string reply;
    ASSERT_TRUE(rnv.SendCommand("trackload", {}, true, &reply));
    // The trackload reply lists the queued buffers per track: 11 on the first three tracks, none
    // on the fourth.
    EXPECT_EQ(Value(reply, "value"), "11,11,11,0");
    EXPECT_EQ(rnv.NextSequenceIndex, 11);
    EXPECT_TRUE(rnv.LoadStimuli());  // ten or more queued: nothing to do
    EXPECT_EQ(rnv.NextSequenceIndex, 11);

    // cleardata empties the engine's queue, so the next LoadStimuli refills it and moves the index
    // from 11 to 21, then to the end at 25.
    ASSERT_TRUE(rnv.SendCommand("cleardata"));
    EXPECT_FALSE(rnv.LoadStimuli());
    EXPECT_EQ(rnv.NextSequenceIndex, 21);
    ASSERT_TRUE(rnv.SendCommand("cleardata"));
    EXPECT_TRUE(rnv.LoadStimuli());
    EXPECT_EQ(rnv.NextSequenceIndex, 25);
    EXPECT_TRUE(rnv.LoadStimuli());

    const auto triggers = CommandsWith("loadmem;track=2;");
    // 26 trigger buffers: one per presentation plus the closing silent buffer.
    ASSERT_EQ(triggers.size(), 26u);
    const int n = kDistance;
    // Only the first trigger starts late, at 88200 + 2 * 2048 = 92296 samples; later ones follow
    // at offset 0.
    EXPECT_EQ(Value(triggers.front(), "offset"), std::to_string(88200 + 2 * 2048));
    EXPECT_EQ(Value(triggers.front(), "loopcount"), "1");
    EXPECT_EQ(Value(triggers[1], "offset"), "0");
    // The closing silent buffer holds kDistance = 4410 samples at offset 8820.
    EXPECT_EQ(Value(triggers.back(), "offset"), std::to_string(2 * n));
    EXPECT_EQ(Value(triggers.back(), "samples"), std::to_string(n));
    // The stimulus track gets no closing buffer: 25 loads for 25 presentations.
    EXPECT_EQ(CommandsWith("loadmem;track=0;").size(), 25u);
    // Only the first presentation carries the half pulse.
    EXPECT_TRUE(std::all_of(rnv.TriggerSignal.begin() + 4, rnv.TriggerSignal.end(), [](double x) { return x == 0; }));
}

TEST_F(EngineSetup, RunWhoseLastPresentationIsTheFirstLoadedStillCutsItsEpoch) {
    // The epoch (4000 samples) ends after the presentation's buffer (4410) once the input's delay
    // (64 + 2048) is added: only the silent buffer behind the last presentation lets it complete.
    struct Case {
        int presentations;
        int played;  // presentations recorded before: a continued run
    };
    // A fresh run of one presentation, and a continued run of three with two already recorded.
    for (const Case c : {Case{1, 0}, Case{3, 2}}) {
        SCOPED_TRACE(c.presentations);
        MakeStimuli({60});
        host.sequence.assign(static_cast<std::size_t>(c.presentations), 0);
        host.stimulusCounter = c.played;
        store.SetSize(4, 4000);
        for (int k = 0; k < c.played; ++k) {
            // Recorded epochs of 4 channels x 4000 zero samples, numbered 0 to played - 1.
            store.AddEpoche(std::vector<common::vaf>(4, common::vaf(4000, 0.0f)), {}, 0, k);
        }
        // Drained so that the callback below counts only epochs cut during this run.
        test::DrainEpochs(store);
        ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
        ASSERT_TRUE(rnv.Prepare(PrepareSequence)) << FirstError();
        ASSERT_TRUE(rnv.Start(0)) << rnv.LastError;
        int cut = 0;
        // DriveRun returns the empty text when the run ends without error; the first callback
        // counts cut epochs.
        EXPECT_EQ(test::DriveRun(rnv, store, host, [&](std::unique_ptr<TQDEpoche>) { ++cut; }, [] {}), "");
        EXPECT_EQ(cut, 1);
        // The counter covers the whole run: 1 in the fresh case, 2 + 1 = 3 in the continued one.
        EXPECT_EQ(store.EpochCounter.load(), c.presentations);
        EXPECT_TRUE(rnv.Exit());
    }
}

TEST_F(EngineSetup, StimulusGainsFollowLevelCalibrationAndRaw) {
    MakeStimuli({70, 80});
    host.sequence = {0, 1};
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    Control("command=logclear");
    // Prepares row 1 alone, the 80 dB row.
    ASSERT_TRUE(rnv.Prepare(1)) << FirstError();
    // A one-channel file on both outputs, each with its own gain: L - c - R with R = -20 dB.
    const auto left = CommandsWith("loadmem;track=0;");
    const auto right = CommandsWith("loadmem;track=1;");
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    // Gain = level - calibration - file RMS in dB: left 80 - 110 + 20 = -10 dB (about 0.316),
    // right 80 - 104 + 20 = -4 dB.
    EXPECT_NEAR(std::stod(Value(left[0], "gain")), common::DbToFactor(80 - 110 + 20), 1e-12);
    EXPECT_NEAR(std::stod(Value(right[0], "gain")), common::DbToFactor(80 - 104 + 20), 1e-12);
    EXPECT_EQ(Value(left[0], "loopcount"), "0");
    // The stimulus starts 2 * kDistance = 8820 samples into its buffer.
    EXPECT_EQ(Value(left[0], "offset"), std::to_string(8820));

    // A raw output ignores level and calibration: its gain is exactly 1.
    settings.main.WriteString("SoundSettings", "ChannelsOutRaw", "1");
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    Control("command=logclear");
    ASSERT_TRUE(rnv.Prepare(0)) << FirstError();
    EXPECT_EQ(Value(CommandsWith("loadmem;track=1;").at(0), "gain"), "1");

    // A zero calibration value makes Prepare fail and leaves the engine uninitialised.
    settings.calibration.WriteString("FFT", "Speaker Left", "0");
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    EXPECT_FALSE(rnv.Prepare(0));
    EXPECT_EQ(FirstError(), "Calibration value(s) missing, check settings (error 1)");
    EXPECT_FALSE(rnv.IsInitialized());
}

// A silent sound file has no level to normalise to: its gain cannot be played. The run is refused before
// anything is queued, with one message that names the stimulus and its file and holds no command text.
TEST_F(EngineSetup, UnplayableGainsAreRefusedBeforeTheRunNamingTheStimulus) {
    MakeStimuli({70, 80});
    host.stimuli.Stimuli.emplace_back("quiet", AddSilentSoundFile(), 500, std::vector<double>{80},
                                      std::vector<std::string>{""});
    host.sequence = {0, 1, 2};
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    Control("command=logclear");
    // The silent row 2 needs a gain of 710 dB against the limit of 1000000 (120 dB).
    EXPECT_FALSE(rnv.Prepare(PrepareSequence));
    ASSERT_EQ(window.errors.size(), 1u) << ::testing::PrintToString(window.errors);
    EXPECT_EQ(FirstError(),
              "error loading signal of stimulus 'quiet' (sound file '/sounds/silence.wav'), output 1: the gain " +
                  common::DoubleToStr(common::DbToFactor(80 - 110 + 740)) +
                  " is above the sound engine's limit of 1000000 (level 80 dB, calibration value 110 dB, RMS of the "
                  "sound -740 dB)");
    // Refused before any buffer is queued: the log holds no loadmem.
    EXPECT_TRUE(CommandsWith("loadmem").empty());

    // The level search normalises every file to its RMS: a documented RMS of -200 dB is refused there.
    settings.main.WriteBool("Debug", "NoMaxSearch", false);
    host.stimuli.AudioData[0].RmsUsed = {-200};
    window.errors.clear();
    EXPECT_FALSE(rnv.Init(imMeasurement));
    EXPECT_EQ(FirstError(), "Error initializing MaxSearch RNV for Vorlix: error loading signal of sound file "
                            "'/sounds/tone.wav': the gain 10000000000 is above the sound engine's limit of 1000000 "
                            "(RMS of the sound -200 dB)");
    // No error box may contain raw command text.
    for (const std::string& error : window.errors) {
        EXPECT_EQ(error.find("command="), std::string::npos) << error;
    }
}

TEST_F(EngineSetup, PrepareRefusesLevelColumnsThatDoNotFitTheOutputs) {
    struct Case {
        int columns;
        const char* parameter;
        const char* message;
    };
    // Three columns for two outputs fail the sizing check; two columns need Level_2; a renamed
    // column loses Level_1.
    const Case cases[] = {
        {3, "Level_1", "fatal error: internal gain/output channel sizing error"},
        {2, "Level_1", "fatal error: 'Level_2' missing in parameters"},
        {1, "Level", "fatal error: 'Level_1' missing in parameters"},
    };
    // One Init serves every case: only Prepare is checked, after MakeStimuli rebuilds the stimuli.
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    for (const Case& c : cases) {
        window.errors.clear();
        MakeStimuli({60});
        host.stimuli.LevelColumns = c.columns;
        host.stimuli.Parameters.Names[0] = c.parameter;
        EXPECT_FALSE(rnv.Prepare(0));
        EXPECT_EQ(FirstError(), c.message);
    }
}

TEST_F(EngineSetup, TriggerTestFreeSearchAndSearchLoadLoopingBuffers) {
    ASSERT_TRUE(rnv.Init(imTriggerTest)) << FirstError();
    ASSERT_TRUE(rnv.PrepareTriggerTest());
    EXPECT_EQ(CommandsStarting("loadmem;").back().substr(0, 15), "loadmem;track=0");
    // Track 0 gets one second (44100 samples) at offset 88200, with loopcount 0 as in the search
    // buffers below.
    EXPECT_EQ(Value(CommandsStarting("loadmem;").back(), "offset"), "88200");
    EXPECT_EQ(Value(CommandsStarting("loadmem;").back(), "samples"), "44100");
    EXPECT_EQ(Value(CommandsStarting("loadmem;").back(), "loopcount"), "0");

    MakeStimuli({60});
    ASSERT_TRUE(rnv.Init(imFreeSearch)) << FirstError();
    Control("command=logclear");
    ASSERT_TRUE(rnv.Prepare(PrepareFreeSearch)) << FirstError();
    const auto silence = CommandsStarting("loadmem;");
    // The free search queues two silent buffers, each at offset 44100.
    ASSERT_EQ(silence.size(), 2u);
    for (const std::string& command : silence) {
        EXPECT_EQ(Value(command, "offset"), "44100");
        EXPECT_EQ(Value(command, "loopcount"), "0");
    }

    // A search plays one row; another row replaces it while the engine runs.
    store.SetSize(4, 4000);
    // An epoch of 0.09 s (3969 samples) fits the 4000-sample epoch size set above.
    store.EpocheLength = 0.09;
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    ASSERT_TRUE(rnv.Restart(0)) << FirstError();
    EXPECT_TRUE(rnv.IsStarted());
    Control("command=logclear");
    // The second Restart runs while the engine is started, so its commands show the replacing
    // order.
    ASSERT_TRUE(rnv.Restart(0)) << FirstError();
    const auto commands = Commands();
    // Index of the first command with the prefix, or commands.size() when there is none.
    const auto position = [&](const std::string& prefix) {
        return std::find_if(commands.begin(), commands.end(),
                            [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }) -
               commands.begin();
    };
    EXPECT_LT(position("pause;value=1"), position("cleardata"));
    EXPECT_LT(position("cleardata"), position("loadmem;"));
    EXPECT_LT(position("loadmem;"), position("pause;value=0"));
    // Also proves that "pause;value=0" was logged, since a missing prefix would give
    // commands.size().
    EXPECT_LT(position("pause;value=0"), static_cast<std::ptrdiff_t>(commands.size()));
    EXPECT_TRUE(rnv.Exit());
}

TEST_F(EngineSetup, SearchGoesOnAcrossRowChanges) {
    // A search as the main window runs it: the counter starts at -1, every row plays in a loop, and a
    // row change pauses the engine wherever the trigger loop happens to be.
    MakeStimuli({60, 70});
    store.SetSize(4, 4000);
    store.EpocheLength = 0.09;
    // A sequence far longer than the test plays, so PollWait never reports the end.
    host.sequence.assign(100000, 0);
    host.stimulusCounter = -1;
    // A paced clock with room between the blocks, as a search plays in real time.
    ASSERT_TRUE(Control("command=clock;mode=fast;speed=4"));
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    ASSERT_TRUE(rnv.Restart(0)) << FirstError();
    // Clears the store, then polls until three epochs or a trigger error; a failed ASSERT only
    // leaves the lambda.
    const auto playUntil = [&](int epochs) {
        store.Clear();
        while (store.EpochCounter.load() < epochs && store.FirstTriggerError.load() < 1 &&
               !store.TriggerError.load()) {
            bool ended = false;
            ASSERT_TRUE(rnv.PollWait(ended));
            ASSERT_FALSE(ended);
            test::DrainEpochs(store);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    // Alternating rows make every Restart a real change of row.
    for (const int row : {1, 0, 1, 0, 1}) {
        playUntil(3);
        ASSERT_TRUE(rnv.Restart(row)) << FirstError();
    }
    playUntil(3);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
    EXPECT_FALSE(store.TriggerError.load()) << store.GetTriggerErrorText();
    EXPECT_TRUE(rnv.Exit());
}

TEST_F(EngineSetup, PreStimulusAsLongAsThePeriodLoadsSilence) {
    MakeStimuli({60});
    // 0.1 s equals the kDistance gap, so the whole stimulus signal is silence.
    store.PreStimulus = 0.1;
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    ASSERT_TRUE(rnv.Prepare(0)) << FirstError();
    EXPECT_TRUE(std::all_of(rnv.StimulusSignal.begin(), rnv.StimulusSignal.end(), [](double x) { return x == 0; }));
}

TEST_F(EngineSetup, MonitorRoutesTheElectrodesOwnInput) {
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    Control("command=logclear");
    // Three calls log four iostatus commands; only the first three are checked.
    EXPECT_TRUE(rnv.SetMonitor(0));
    EXPECT_TRUE(rnv.SetMonitor(-1));
    EXPECT_FALSE(rnv.SetMonitor(4));
    const auto routes = CommandsStarting("iostatus;");
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[0], "iostatus;track=-1");
    // Electrode 0 is routed from input 1 to the monitor on track 3, after clearing the route; -1
    // clears it only.
    EXPECT_EQ(routes[1], "iostatus;input=1;track=3");
    EXPECT_EQ(routes[2], "iostatus;track=-1");
}

TEST_F(EngineSetup, InSituMonitorRoutesElectrodesPastAProbeMicrophoneBetweenThem) {
    // Probe Left sits between Electrode 1 and Electrode 2 in the engine's input order.
    std::ofstream(tree.bin + "MurvaneVX.ini") << "[Inputs]\n0=Trigger In\n1=Electrode 1\n2=Probe Left\n3=Electrode 2\n"
                                                 "4=Electrode 3\n5=Electrode 4\n6=Reference Mic\n7=Probe Right\n";
    // Electrode and microphone inputs chosen to skip Probe Left at 2.
    settings.main.WriteSectionValues("SoundSettings", {{"ChannelsIn", "1,3,4,5"}, {"MicIn", "6"}});
    settings.main.WriteBool("Settings", "SaveProbeMic", true);
    // The engine reads its configuration at "init": one set-up, and the channels are those of the file.
    rnv.Init(imMeasurement);
    rnv.Exit();
    window.errors.clear();
    // Reads the channels back as the engine now reports them.
    ASSERT_TRUE(rnv.ReadSettings(true, true)) << FirstError();
    host.filters.Ini().WriteSectionValues("Probe Left - PROBEMIC", {{"MinFreq", "100"}});
    host.filters.Ini().WriteSectionValues("Probe Right - PROBEMIC", {{"MinFreq", "100"}});
    window.inSitu = true;
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    const std::vector<std::string> inits = CommandsStarting("init;");
    ASSERT_FALSE(inits.empty());
    // Input 6 is left out, only the probes 2 and 7 join the electrodes.
    EXPECT_EQ(Value(inits.back(), "input"), "0,1,2,3,4,5,7");
    Control("command=logclear");
    for (int electrode = 0; electrode < 4; ++electrode) {
        EXPECT_TRUE(rnv.SetMonitor(electrode)) << FirstError();
    }
    std::vector<std::string> inputs;
    for (const std::string& route : CommandsStarting("iostatus;input=")) {
        inputs.push_back(Value(route, "input"));
    }
    // The tracks of Electrodes 1 to 4; tracks 2 and 6 are the probe microphones.
    EXPECT_EQ(inputs, (std::vector<std::string>{"1", "3", "4", "5"}));
    EXPECT_TRUE(rnv.Exit());
}

TEST_F(EngineSetup, LevelSearchFindsTheAvailableLevels) {
    settings.main.WriteBool("Debug", "NoMaxSearch", false);
    // Output 1 is raw, so only the left output is searched.
    settings.main.WriteString("SoundSettings", "ChannelsOutRaw", "1");
    MakeStimuli({80});
    // A silent control file: no level to normalise to, no failure.
    AddSilentSoundFile();
    settings.calibration.WriteString("FFT", "Speaker Left", "90");
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    ASSERT_EQ(rnv.MaxLevels.size(), 2u);
    // RMS-normalised sines peak at +3 dB.
    EXPECT_NEAR(rnv.MaxLevels[0], 90 - 3.01, 0.5);
    // The second entry is 1000, a value no requested level in these tests reaches.
    EXPECT_EQ(rnv.MaxLevels[1], 1000);
    EXPECT_EQ(host.waitTexts, std::vector<std::string>{"Calculating available levels, this may take a while ..."});
    EXPECT_EQ(host.waitHidden, 1);
    // The search is one file2file command on output 2, and the silent file yields no infinite
    // gain.
    const auto search = CommandsWith("file2file=1");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(Value(search[0], "output"), "2");
    EXPECT_EQ(CommandsWith("gain=inf").size(), 0u);

    // 86 dB stays under the 86.99 dB found; 88 dB is refused on channel 1.
    MakeStimuli({86});
    ASSERT_TRUE(rnv.Init(imMeasurement)) << FirstError();
    MakeStimuli({88});
    EXPECT_FALSE(rnv.Init(imMeasurement));
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the available level
    // after it is not compared.
    EXPECT_EQ(FirstError().rfind("Error initializing RNV for Vorlix: A presentation level above the maximum available "
                                 "level is requested on channel 1 (requested: 88.000000 dB, available: ",
                                 0),
              0u)
        << FirstError();

    window.errors.clear();
    // A three-channel file fails the search's channel check, and the engine is left uninitialised.
    MakeStimuli({60}, 3);
    EXPECT_FALSE(rnv.Init(imMeasurement));
    EXPECT_EQ(FirstError(),
              "Error initializing MaxSearch RNV for Vorlix: fatal error: audio data channel number size error");
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(EngineSetup, LevelCheckComparesWithTheLargestRequestedLevel) {
    // The check uses the largest requested level, 96 dB, on channel 2 (index 1).
    MakeStimuli({40, 96.0});
    rnv.OutputColumns = {0, 1};
    struct Case {
        double available;
        bool passes;
    };
    // Equal levels pass; only a shortfall of 0.01 dB fails.
    for (const Case c : {Case{96.02, true}, Case{96.0, true}, Case{95.99, false}}) {
        rnv.MaxLevels = {1000, c.available};
        if (c.passes) {
            EXPECT_NO_THROW(rnv.CheckMaxLevels()) << c.available;
        } else {
            EXPECT_EQ(platform::test::ThrownMessage([&] { rnv.CheckMaxLevels(); }).rfind(
                          "A presentation level above the maximum available level is requested on channel 2 "
                          "(requested: 96.000000 dB, available: 95.990000 dB",
                          0),
                      0u)
                << c.available;
        }
    }
    // One entry for two output columns is a sizing error.
    rnv.MaxLevels = {1000};
    EXPECT_EQ(platform::test::ThrownMessage([&] { rnv.CheckMaxLevels(); }), "unexpected maxlevel sizing error");
}

TEST_F(EngineSetup, LevelSearchProcedureFailureEndsTheSearchWithItsMessage) {
    settings.main.WriteBool("Debug", "NoMaxSearch", false);
    MakeStimuli({60});
    // Calls the real MaxSearch with one buffer fewer than the engine passed.
    host.procedures.MaxSearch = [](const RNVBuffers* buffers) {
        RNVBuffers fewer = *buffers;
        fewer.count = buffers->count - 1;
        test::currentTarget.load()->rnv->MaxSearch(fewer);
    };
    EXPECT_FALSE(rnv.Init(imMeasurement));
    EXPECT_EQ(FirstError(), "Error initializing MaxSearch RNV for Vorlix: unexpected sizing error in MaxSearch");
}

TEST_F(EngineSetup, LevelCalibrationPlaysTheNoiseOnOneOutput) {
    // Calibration mode 1 plays on output 0 alone: no inputs, no record procedure.
    ASSERT_TRUE(rnv.InitCalibration(0, false)) << FirstError();
    EXPECT_EQ(rnv.CalibrationMode.load(), 1);
    EXPECT_TRUE(rnv.IsStarted());
    const std::string init = CommandsStarting("init;").at(0);
    EXPECT_EQ(Value(init, "output"), "0");
    EXPECT_EQ(Value(init, "input"), "");
    EXPECT_EQ(Value(init, "extrecpostvstproc"), "");
    // A ramp of 2205 samples, 0.05 s at kRate.
    EXPECT_EQ(Value(init, "ramplen"), "2205");
    EXPECT_EQ(CommandsStarting("volume;value=0").size(), 1u);
    EXPECT_EQ(CommandsStarting("start;length=0").size(), 1u);
    // The calibration signal is 2048 samples long.
    EXPECT_EQ(rnv.CalibrationSignal.size(), 2048u);
    EXPECT_TRUE(rnv.Exit());
    // Exit resets the mode to 0.
    EXPECT_EQ(rnv.CalibrationMode.load(), 0);

    settings.main.WriteString("SoundSettings", "MicIn", "-1");
    // With the second argument true, the reference microphone must be configured; MicIn -1 fails
    // and leaves the engine uninitialised.
    EXPECT_FALSE(rnv.InitCalibration(0, true));
    EXPECT_EQ(FirstError(), "Error initializing RNV calibration for Vorlix: reference microphone not configured");
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(EngineSetup, SpectralCalibrationReturnsTheCalibrationPluginsFilterFunction) {
    const FilterFunction function = rnv.InitSpectralCalibration(0, 0);
    ASSERT_NE(function, nullptr) << FirstError();
    EXPECT_EQ(rnv.CalibrationFilterFunction(), function);
    // Spectral calibration is mode 2: the plug-in is loaded once and its program set at position
    // 3.
    EXPECT_EQ(rnv.CalibrationMode.load(), 2);
    EXPECT_EQ(CommandsWith("ZbVSTCalVX.so").size(), 1u);
    EXPECT_EQ(CommandsStarting("vstprogram;userconfig=1;program=1;position=3").size(), 1u);
    EXPECT_TRUE(rnv.Exit());
    // Exit clears the returned filter function.
    EXPECT_EQ(rnv.CalibrationFilterFunction(), nullptr);

    // Other types measure a microphone: the calibration plug-in sits on the input.
    ASSERT_NE(rnv.InitSpectralCalibration(0, 1), nullptr) << FirstError();
    // Type 1 puts the program on the input.
    EXPECT_EQ(CommandsStarting("vstprogram;type=input;").size(), 1u);

    // Type 3 needs a calibrated probe microphone; on failure the function stays null.
    EXPECT_EQ(rnv.InitSpectralCalibration(0, 3), nullptr);
    EXPECT_EQ(FirstError(), "Error initializing RNV spectral calibration for Vorlix: probe microphone is not calibrated");
    EXPECT_FALSE(rnv.IsInitialized());
    EXPECT_EQ(rnv.CalibrationFilterFunction(), nullptr);
}

// The filter function is taken only from the calibration plug-in that the program folder's file loads:
// recognised as the loaded library, whatever folder it was first loaded from, and never from a library
// of the same name loaded from another file, nor from any other library.
TEST_F(EngineSetup, OnlyAnAddressInTheProgramFoldersCalibrationPlugInIsTaken) {
    namespace fs = std::filesystem;
    const std::string library = PluginLibraryName(PluginCal);
    // The same file reached through another folder, as after the program folder was moved.
    const std::string moved = tree.root.Path() + "moved/";
    fs::create_directories(moved);
    // A symlink reaches the same file through another folder.
    fs::create_symlink(test::BuildProgramDir() + library, moved + library);
    // A copy of the file in a folder of its own: a library of its own once loaded.
    const std::string copied = tree.root.Path() + "copied/";
    fs::create_directories(copied);
    // A real copy: loaded from its own folder it is a separate library.
    fs::copy_file(test::BuildProgramDir() + library, copied + library);

    void* calibration = ::dlopen((tree.bin + library).c_str(), RTLD_NOW);
    void* equaliser = ::dlopen((tree.bin + PluginLibraryName(PluginEq)).c_str(), RTLD_NOW);
    void* copy = ::dlopen((copied + library).c_str(), RTLD_NOW);
    ASSERT_NE(calibration, nullptr) << ::dlerror();
    ASSERT_NE(equaliser, nullptr) << ::dlerror();
    ASSERT_NE(copy, nullptr) << ::dlerror();
    const auto address = [](void* handle) {
        return reinterpret_cast<std::uintptr_t>(::dlsym(handle, "VSTPluginMain"));
    };
    // The copy must load as its own library, or rows 4 to 6 could not tell the files apart.
    ASSERT_NE(address(calibration), address(copy));
    struct Row {
        const char* what;
        std::uintptr_t address;
        std::string programDir;
        bool taken;
    };
    const Row rows[] = {
        {"the program folder's plug-in", address(calibration), tree.bin, true},
        {"the same plug-in, the program folder moved", address(calibration), moved, true},
        {"the equaliser of the program folder", address(equaliser), tree.bin, false},
        {"a copy loaded from another folder", address(copy), tree.bin, false},
        {"the copy's folder as the program folder", address(copy), copied, true},
        {"the loaded plug-in, the copy's folder as the program folder", address(calibration), copied, false},
        {"this test program", reinterpret_cast<std::uintptr_t>(&PluginLibraryName), tree.bin, false},
        {"no address", 0, tree.bin, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row sets its own program folder; the override is set back to tree.bin after the
        // loop.
        platform::SetProgramDirOverride(row.programDir);
        EXPECT_EQ(InCalibrationPlugin(row.address), row.taken);
    }
    platform::SetProgramDirOverride(tree.bin);
    // Closes the handles opened above.
    for (void* handle : {calibration, equaliser, copy}) {
        ::dlclose(handle);
    }
}

TEST_F(EngineSetup, FreeSearchSetUpReportsAnEmptyNoiseBand) {
    // With windows present, Init reports the noise band to the host.
    host.windowsExist = true;
    ASSERT_TRUE(rnv.Init(imFreeSearch)) << FirstError();
    EXPECT_TRUE(host.freeSearch.load());
    EXPECT_EQ(host.noiseLow, 50);
    EXPECT_EQ(host.noiseHigh, 22000);
    // 882 + 6615 = 7497.
    EXPECT_EQ(host.noiseTotal, 882 + 6615);

    struct Case {
        double leftHiPass;
        const char* message;
    };
    // Right output capped at 10000 Hz.
    host.filters.Ini().WriteSectionValues("Speaker Right", {{"MaxFreq", "10000"}});
    // A left hi-pass of 22040 Hz is above the 22000 Hz top of the band, so left has no range;
    // 15000 Hz lies above right's 10000 Hz, so the two share none.
    for (const Case c : {Case{22040, "No usable frequency range for output 'Speaker Left'"},
                         Case{15000, "No common frequency range of the used outputs"}}) {
        window.errors.clear();
        host.filters.WriteHiPass("Speaker Left", c.leftHiPass);
        EXPECT_FALSE(rnv.Init(imFreeSearch));
        EXPECT_EQ(FirstError(), std::string("Error initializing RNV for Vorlix: ") + c.message);
    }
}

}  // namespace
}  // namespace vorlix::engine
