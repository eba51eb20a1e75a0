// An impulse response chosen in the settings dialog equalises the demo measurement: the engine loads the
// convolution plug-in for that output with the response's absolute path, the run records every epoch, and
// the output plays exactly the queued stimuli times their gains.
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <optional>

#include "EngineLog.h"
#include "MeasurementRunFixture.h"
#include "app/MainDialogHost.h"
#include "common/text/Numbers.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "platform/core/Paths.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

using ImpulseResponseRunTest = MeasurementRunTest;

constexpr int kFFTLen = 2048;                // the profile's FFT length
constexpr int kPreStimulusSamples = 960;     // 0.02 s
constexpr int kToneSamples = 4800;           // the fixture's tones
constexpr double kSpeakerLeftCalibration = 110;
constexpr double kToneRms = -9.03089986991944;
constexpr double kSpeakerLeftLevels[] = {40, 60, 80};  // the demo's first level column
constexpr double kSpeakerLeftTones[] = {500, 1000, 2000};  // the pair's first channel is 1000 Hz

/// One buffer queued on a track: where it starts in the set-up's output stream, its gain and samples.
struct QueuedBuffer {
    std::int64_t start = 0;
    double gain = 0;
    std::vector<double> samples;
};

/// The values of a file of raw native numbers.
template <typename T>
std::vector<T> ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<T> values;
    T value{};
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) {
        values.push_back(value);
    }
    return values;
}

/// The FFT filter plug-in without a filter section, in double precision: it passes every bin but bin 0
/// of its overlap-add frames (periodic Hann windows of W = 25n/32 samples at half overlap, zero-padded
/// to n), delayed by n. Dropping bin 0 takes the frame's mean off all of its n samples; the frame's
/// padded edges are then faded with the halves of a Hann window of twice the padding.
std::vector<double> ThroughFilterWithoutSection(const std::vector<double>& x, int n) {
    const int w = 25 * n / 32 / 2 * 2;
    const int hop = w / 2;
    const int pad = (n - w) / 2;
    const auto hann = [](int i, int length) { return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / length); };
    std::vector<double> y(x.size() + static_cast<std::size_t>(2 * n), 0.0);
    std::copy(x.begin(), x.end(), y.begin() + n);
    for (std::size_t first = 0; first + static_cast<std::size_t>(w) <= x.size(); first += static_cast<std::size_t>(hop)) {
        double mean = 0;
        for (int l = 0; l < w; ++l) {
            mean += x[first + static_cast<std::size_t>(l)] * hann(l, w);
        }
        mean /= n;
        // The frame's sample k leaves the filter at first + w + pad + k.
        for (int k = 0; k < n; ++k) {
            const double fade = k < pad ? hann(k, 2 * pad) : k >= n - pad ? hann(2 * pad - (n - k), 2 * pad) : 1.0;
            y[first + static_cast<std::size_t>(w + pad + k)] -= mean * fade;
        }
    }
    return y;
}

/// Follows the engine's log and keeps the buffers queued on one track since the last set-up: each starts
/// at the end of the one before plus its offset, from 0 at the set-up's start.
class QueueFollower {
public:
    QueueFollower(std::string bin, std::string track, std::string dataFile)
        : bin_(std::move(bin)), track_(std::move(track)), dataFile_(std::move(dataFile)) {}

    /// Takes the lines logged since the last call.
    void Follow() {
        std::vector<EngineLogLine> lines = EngineLogLines(bin_);
        std::erase_if(lines, [this](const EngineLogLine& line) { return line.seq < nextSeq_; });
        if (lines.empty()) {
            return;
        }
        nextSeq_ = lines.back().seq + 1;
        // Only the last set-up counts: earlier ones (the level search) keep no data.
        auto setup = std::find_if(lines.rbegin(), lines.rend(), [](const EngineLogLine& line) {
            return CommandName(line.text) == "command=init";
        });
        if (setup != lines.rend()) {
            lines.erase(lines.begin(), setup.base());
            queued.clear();
            end = 0;
            dry_ = false;
        }
        std::int64_t dataSeq = -1;
        for (const EngineLogLine& line : lines) {
            const std::string& text = line.text;
            const std::string name = CommandName(text);
            if (text == "start") {
                EXPECT_EQ(line.clock, 0) << text;
            } else if (text.rfind("dry ", 0) == 0 && (text + " ").find(" track=" + track_ + " ") != std::string::npos) {
                dry_ = true;  // a buffer queued after this would start anew
            } else if (text.rfind("loadmem track=" + track_ + " #n=", 0) == 0) {
                dataSeq = static_cast<std::int64_t>(line.seq);  // the engine's record of the samples, logged first
            } else if (name == "command=loadmem" && CommandValue(text, "track") == track_) {
                ASSERT_GE(dataSeq, 0) << text;
                ASSERT_FALSE(dry_) << "the queue ran dry before " << text;
                QueuedBuffer buffer;
                buffer.start = end + std::stoll(CommandValue(text, "offset"));
                buffer.gain = common::StrToDouble(CommandValue(text, "gain"));
                ASSERT_TRUE(EngineControl(bin_, "command=logdata;seq=" + std::to_string(dataSeq) + ";file=" + dataFile_))
                    << text;
                dataSeq = -1;
                buffer.samples = ReadRaw<double>(dataFile_);
                ASSERT_EQ(std::to_string(buffer.samples.size()), CommandValue(text, "samples")) << text;
                end = buffer.start + static_cast<std::int64_t>(buffer.samples.size());
                queued.push_back(std::move(buffer));
            }
        }
    }

    std::vector<QueuedBuffer> queued;
    std::int64_t end = 0;  ///< the track's write position after the last buffer

private:
    std::string bin_;
    std::string track_;
    std::string dataFile_;
    std::uint64_t nextSeq_ = 0;
    bool dry_ = false;
};

void WriteUnitImpulse(const std::string& path) {
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    WriteFloatSoundFile(path, kRate, 1, impulse);
}

TEST_F(ImpulseResponseRunTest, SelectedImpulseResponseIsLoadedForItsOutputInTheRun) {
    WriteSetting("Settings", "EqualisationMethod", "0");
    // With impulse responses the calibration values belong to the response of each output.
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("IR_delta.wav", {{"Speaker Left", "110"}});
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("IR_EMPTY", {{"Speaker Right", "104"}});
    WriteUnitImpulse(tree.equalisations + "delta.wav");
    TformQuandor& w = Start();
    {
        MainDialogHost host(w);
        dialogs::TformTriggerTest triggerTest(host);
        dialogs::TformCalibration calibration(host);
        dialogs::TformCalibrationCalibrator calibrator(host);
        dialogs::TformFileSel fileSel;
        dialogs::TformFFTEdit editor(host);
        dialogs::TformSettings settings(host, {triggerTest, calibration, calibrator, fileSel, editor}, &w);
        ASSERT_TRUE(w.GetEngine().ReadSettings(false, true));  // as the settings menu does first
        settings.Prepare();
        EXPECT_EQ(settings.lvOutput->headerItem()->text(4), "Impulse Response");
        ASSERT_GT(settings.lvOutput->topLevelItemCount(), 0) << Failures();
        settings.lvOutput->topLevelItem(0)->setSelected(true);
        // The device runs at the settings' 44100 Hz, the response at the template's 48000 Hz: chosen anyway.
        prompter->ExpectButton(platform::PromptKind::Warning, "has a different samplerate than device",
                               platform::IDYES);
        windows::test::WhileModal([&] {
            ASSERT_EQ(fileSel.flb->count(), 1);
            fileSel.flb->item(0)->setSelected(true);
            fileSel.btnOk->click();
        });
        settings.miSelectEqualisationClick();
        EXPECT_EQ(settings.lvOutput->topLevelItem(0)->text(4), "delta.wav");
    }
    EXPECT_EQ(w.GetEngine().GetEqualisation("Speaker Left"), "delta.wav");

    LoadForRun(w, "ir");
    ASSERT_TRUE(Control("command=logclear"));
    // Speaker Left's device output is tapped from the engine's start to the end of the run.
    const std::string tapFile = tree.root.Path() + "speaker_left.f32";
    bool tapped = false;
    // The queued buffers are read from the log before the log's size limit lets it drop them.
    QueueFollower track0(tree.bin, "0", tree.root.Path() + "loadmem.f64");
    w.RunEngineReady = [&] {
        track0.Follow();
        tapped = Control("command=tap;output=Speaker Left;file=" + tapFile);
    };
    w.RunWaitEnded = [&] {
        Control("command=tap;output=Speaker Left;on=0");
        track0.Follow();
    };
    w.btnRunClick();
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(EpochFileSize("ir"), kPresentations * kEpochBytes);

    const std::string response = platform::AbsolutePath(tree.equalisations + "delta.wav");
    bool convolution = false;
    bool program = false;
    for (const std::string& command : EngineCommands(tree.bin)) {
        convolution = convolution || (CommandName(command) == "vstload" &&
                                      command.find("ZbVSTConv.so") != std::string::npos &&
                                      command.find("output=0") != std::string::npos);
        program = program || (CommandName(command) == "vstprogramname" &&
                              command.find("##" + response) != std::string::npos);
    }
    EXPECT_TRUE(convolution);
    EXPECT_TRUE(program);

    ASSERT_TRUE(tapped);
    const std::vector<QueuedBuffer>& queued = track0.queued;
    ASSERT_EQ(queued.size(), static_cast<std::size_t>(kPresentations));

    // Every presentation is pre-stimulus zeros, then one of the tones, at the gain of one of the levels:
    // each of the twelve level and file pairs twice (the 1 kHz tone stands in two files).
    std::map<std::pair<double, double>, int> presented;
    for (const QueuedBuffer& buffer : queued) {
        const double* level = nullptr;
        for (const double& l : kSpeakerLeftLevels) {
            const double gain = std::pow(10.0, (l - kSpeakerLeftCalibration - kToneRms) / 20.0);
            if (std::abs(buffer.gain - gain) <= 1e-12 * gain) {
                level = &l;
            }
        }
        ASSERT_NE(level, nullptr) << "gain " << buffer.gain;
        std::optional<double> tone;
        for (double f : kSpeakerLeftTones) {
            const std::vector<float> samples = HalfAmplitudeTone(f, kToneSamples, kRate);
            std::vector<double> expected(buffer.samples.size(), 0.0);
            std::copy(samples.begin(), samples.end(), expected.begin() + kPreStimulusSamples);
            if (expected == buffer.samples) {
                tone = f;
            }
        }
        ASSERT_TRUE(tone.has_value()) << "buffer at " << buffer.start << " holds none of the tones";
        ++presented[{*level, *tone}];
    }
    for (double level : kSpeakerLeftLevels) {
        EXPECT_EQ((presented[{level, 500.0}]), 2) << level;
        EXPECT_EQ((presented[{level, 1000.0}]), 4) << level;
        EXPECT_EQ((presented[{level, 2000.0}]), 2) << level;
    }

    // Speaker Left plays exactly that stream times its gains through its hi-pass plug-in, which has no
    // section for the impulse response and so takes only bin 0 away; the unit impulse changes nothing.
    std::vector<double> queuedStream(static_cast<std::size_t>(track0.end), 0.0);
    for (const QueuedBuffer& buffer : queued) {
        for (std::size_t i = 0; i < buffer.samples.size(); ++i) {
            queuedStream[static_cast<std::size_t>(buffer.start) + i] = static_cast<float>(buffer.samples[i] * buffer.gain);
        }
    }
    const std::vector<double> stream = ThroughFilterWithoutSection(queuedStream, kFFTLen);
    const std::vector<float> played = ReadRaw<float>(tapFile);
    ASSERT_GE(played.size(), stream.size());
    std::size_t mismatches = 0;
    double peak = 0;
    for (std::size_t t = 0; t < played.size(); ++t) {
        const double expected = t < stream.size() ? stream[t] : 0.0;
        peak = std::max(peak, std::abs(static_cast<double>(played[t])));
        if (std::abs(played[t] - expected) > 1e-6 && mismatches++ == 0) {
            ADD_FAILURE() << "first difference at sample " << t << ": played " << played[t] << ", queued "
                          << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(peak, 0.04);  // 80 dB: 0.5 * 0.0894
}

}  // namespace
}  // namespace vorlix::app::test
