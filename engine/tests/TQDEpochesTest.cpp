// Tests of the epoch store with synthetic recordings: cutting, trigger checks, queue and epoch files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "EngineFakes.h"
#include "engine/TQDEpoches.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"
#include "platform/core/tests/ThrownMessage.h"
#include "platform/testsupport/FileSizeLimit.h"

namespace vorlix::engine {
namespace {

using test::FakeRecordingHost;
using platform::test::FileSizeLimit;
using platform::test::ThrownMessage;
using platform::test::TempFolder;

constexpr int kPulse = 4;        // recorded samples of one trigger pulse (TriggerSamples 4, divider 1)
constexpr int kHalfOffset = 16;  // the first trigger's half pulse starts four pulse lengths after its onset

// A synthetic recording: column 0 the trigger input, then electrodes (and probe microphones). Electrode
// column c holds +t or -t at sample t, so every sample tells where it came from.
struct Recording {
    std::vector<std::vector<float>> columns;

    int Length() const { return static_cast<int>(columns[0].size()); }
};

float ElectrodeValue(int column, int t) {
    return static_cast<float>(column % 2 == 1 ? t : -t) + static_cast<float>(column) * 0.25f;
}

// The samples of a trigger pulse as recorded; pulse k takes tops[k % tops.size()] (a flat 1.0 when empty).
using PulseTop = std::array<float, kPulse>;

Recording MakeRecording(int length, const std::vector<int>& onsets, int columns = 3, bool halfPulse = true,
                        const std::vector<PulseTop>& tops = {}) {
    Recording r;
    r.columns.assign(static_cast<std::size_t>(columns), std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    for (int c = 1; c < columns; ++c) {
        for (int t = 0; t < length; ++t) {
            r.columns[c][t] = ElectrodeValue(c, t);
        }
    }
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        for (int i = 0; i < kPulse; ++i) {
            r.columns[0][onsets[k] + i] = tops.empty() ? 1.0f : tops[k % tops.size()][static_cast<std::size_t>(i)];
            if (k == 0 && halfPulse) {
                r.columns[0][onsets[k] + kHalfOffset + i] = 0.5f;
            }
        }
    }
    return r;
}

// Hands the recording to the store in blocks of the given size (a shorter tail block is left out); the epochs
// cut may still be on their way to the file.
void Cut(TQDEpoches& store, const Recording& r, int block, int from = 0, int to = -1) {
    const int end = to < 0 ? r.Length() : to;
    std::vector<float*> pointers(r.columns.size());
    for (int start = from; start + block <= end; start += block) {
        for (std::size_t c = 0; c < r.columns.size(); ++c) {
            pointers[c] = const_cast<float*>(r.columns[c].data()) + start;
        }
        const RNVBuffers buffers{static_cast<std::int32_t>(pointers.size()), block, pointers.data()};
        store.SoundProc(buffers, false);
    }
}

// Cuts the recording, then waits until the epochs cut are written and queued.
void Feed(TQDEpoches& store, const Recording& r, int block, int from = 0, int to = -1) {
    Cut(store, r, block, from, to);
    store.Flush();
}

RecordingSetup MakeSetup(const std::vector<int>& types) {
    RecordingSetup setup;
    for (std::size_t c = 0; c < types.size(); ++c) {
        setup.Used.AddChannel(QDRNVHWChannel{"In " + std::to_string(c), static_cast<int>(c), types[c], false},
                              RowInputs);
    }
    setup.TriggerSamples = kPulse;
    return setup;
}

// The epoch file content expected for epochs starting at the onsets: channel after channel.
std::vector<float> ExpectedFile(const std::vector<int>& onsets, int length, const std::vector<int>& columns) {
    std::vector<float> samples;
    for (int onset : onsets) {
        for (int c : columns) {
            for (int t = onset; t < onset + length; ++t) {
                samples.push_back(ElectrodeValue(c, t));
            }
        }
    }
    return samples;
}

// The last queued epoch sits at the expected place of the epoch file and reads back from it unchanged;
// detection's read (GetSamples) takes the samples in place while they are in memory, and afterwards
// reads them into its buffer whatever that held.
void ExpectLastEpochReadsBack(TQDEpoches& store, int epocheIndex) {
    TQDEpoche* last = store.GetEpoche(-1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->EpocheIndex, epocheIndex);
    const common::vvd data = last->GetData();
    common::vvd buffer{{9.0}, {9.0}, {9.0}, {9.0}};
    EXPECT_EQ(&last->GetSamples(buffer), &last->Data);
    last->ReleaseData();
    EXPECT_EQ(last->GetData(), data);
    EXPECT_EQ(&last->GetSamples(buffer), &buffer);
    EXPECT_EQ(buffer, data);
}


class EpochStore : public ::testing::Test {
protected:
    // A store with two electrodes (columns 1, 2) behind the trigger input (column 0), recording into files.
    void Prepare(int length, int distance, std::vector<int> types = {ctTrigger, ctElectrode, ctElectrode}) {
        store.SetSize(static_cast<int>(std::count(types.begin(), types.end(), ctElectrode)), length);
        store.TriggerDistance = distance;
        store.SetResultPath(folder.Path());
        store.SetTriggerChannel(0);
        setup = MakeSetup(types);
        store.PrepareRecording(setup);
    }

    std::vector<std::unique_ptr<TQDEpoche>> Drain() { return test::DrainEpochs(store); }

    std::string EpochFilePath() const { return folder.Path() + EpochFileName; }

    TempFolder folder;
    FakeRecordingHost host;
    test::FakePump pump;
    TQDEpoches store{host, pump};
    RecordingSetup setup;
};

TEST_F(EpochStore, EveryBlockSizeAndTriggerPhaseCutsTheSameEpochsByteExact) {
    constexpr int kLength = 40;
    constexpr int kDistance = 60;
    for (int block = 16; block <= kDistance; ++block) {
        for (int first = 0; first < block; ++first) {
            std::vector<int> onsets;
            for (int k = 0; k < 6; ++k) {
                onsets.push_back(first + k * kDistance);
            }
            const Recording r = MakeRecording(first + 7 * kDistance + block, onsets);
            Prepare(kLength, kDistance);
            store.Clear();
            store.CreateFiles(false);
            Feed(store, r, block);
            store.CloseFiles();
            const auto epochs = Drain();
            ASSERT_EQ(epochs.size(), onsets.size()) << "block " << block << " first " << first;
            for (std::size_t k = 0; k < epochs.size(); ++k) {
                EXPECT_EQ(epochs[k]->EpocheIndex, static_cast<int>(k));
                EXPECT_EQ(epochs[k]->StimIndex, 100 + static_cast<int>(k));
                EXPECT_EQ(epochs[k]->RepetitionIndex, static_cast<int>(k) % 3);
                EXPECT_EQ(epochs[k]->Data[0][0], ElectrodeValue(1, onsets[k]));
            }
            ASSERT_EQ(test::ReadFloats(EpochFilePath()), ExpectedFile(onsets, kLength, {1, 2}))
                << "block " << block << " first " << first;
            EXPECT_FALSE(store.TriggerError.load());
            EXPECT_EQ(store.FirstTriggerError.load(), 0) << "block " << block << " first " << first;
            EXPECT_FALSE(store.HasRecordingFailed()) << store.GetRecordingErrorText();
        }
    }
}

TEST_F(EpochStore, TriggersAtBlockEdgesAndEpochsAsLongAsABlock) {
    struct Case {
        int block, length, distance, first;
    };
    const Case cases[] = {
        {20, 40, 60, 0},   // every onset on the first sample of a block
        {20, 40, 60, 19},  // every onset on the last sample of a block
        {40, 40, 40, 0},   // epoch = block = distance: the second pass must not find the same pulse again
        {40, 40, 40, 39},
        {16, 40, 48, 15},
    };
    for (const auto& c : cases) {
        std::vector<int> onsets;
        for (int k = 0; k < 8; ++k) {
            onsets.push_back(c.first + k * c.distance);
        }
        const Recording r = MakeRecording(c.first + 9 * c.distance + c.block, onsets);
        Prepare(c.length, c.distance);
        store.Clear();
        store.CreateFiles(false);
        Feed(store, r, c.block);
        store.CloseFiles();
        EXPECT_EQ(store.TriggersIn.load(), 8) << c.block << "/" << c.first;
        EXPECT_EQ(Drain().size(), 8u) << c.block << "/" << c.first;
        EXPECT_EQ(test::ReadFloats(EpochFilePath()), ExpectedFile(onsets, c.length, {1, 2})) << c.block << "/" << c.first;
        EXPECT_FALSE(store.TriggerError.load());
    }
}

// Distances are measured between pulse onsets. A filtered trigger input (its FFT filter drops bin 0)
// leaves the pulse top uneven by a few thousandths, so the largest sample may lie anywhere on it; the
// rising and falling tops below put it on the last and on the first sample in turn.
TEST_F(EpochStore, TriggerDistanceToleratesFiveSamples) {
    struct Case {
        int jitter;
        bool error;
    };
    const std::vector<PulseTop> flat;
    const std::vector<PulseTop> uneven = {{0.9991f, 0.9994f, 0.9997f, 0.9999f}, {0.9999f, 0.9997f, 0.9994f, 0.9991f}};
    for (const std::vector<PulseTop>* tops : {&flat, &uneven}) {
        for (const Case c : {Case{0, false}, Case{5, false}, Case{-5, false}, Case{6, true}, Case{-6, true}}) {
            SCOPED_TRACE(std::to_string(c.jitter) + (tops->empty() ? " flat" : " uneven"));
            std::vector<int> onsets = {10};
            for (int k = 1; k < 6; ++k) {
                onsets.push_back(onsets.back() + 100 + (k % 2 == 1 ? c.jitter : -c.jitter));
            }
            const Recording r = MakeRecording(onsets.back() + 200, onsets, 3, true, *tops);
            Prepare(40, 100);
            Feed(store, r, 32);
            EXPECT_EQ(store.TriggerError.load(), c.error);
            const auto epochs = Drain();
            ASSERT_EQ(epochs.size(), onsets.size());
            for (std::size_t k = 0; k < epochs.size(); ++k) {
                EXPECT_EQ(epochs[k]->Data[0][0], ElectrodeValue(1, onsets[k])) << "epoch " << k;
            }
            if (c.error) {
                // Distances alternate 100 + jitter and 100 - jitter; the text keeps the last one, 100 + jitter.
                EXPECT_EQ(store.GetTriggerErrorText(),
                          "expected/measured distance: 100/" + std::to_string(100 + c.jitter));
            }
        }
    }
}

TEST_F(EpochStore, FirstTriggerIsRecognisedByItsHalfPulse) {
    struct Case {
        const char* what;
        int block;
        int onset;
        bool halfPulse;
        bool trigger;
        int expected;
    };
    const Case cases[] = {
        {"half pulse in the same block", 64, 10, true, true, 0},
        {"half pulse missing", 64, 10, false, true, 1},
        {"check point in the next block", 16, 10, true, true, 0},
        {"check point in the next block, half pulse missing", 16, 10, false, true, 1},
        {"no first trigger after the first stimulus", 32, 0, true, false, 2},
    };
    for (const auto& c : cases) {
        Prepare(40, 100);
        // The stimulus counter moves once the first presentation has been played, after its trigger came in.
        host.stimulusCounter = c.trigger ? 0 : 1;
        const Recording r = MakeRecording(256, c.trigger ? std::vector<int>{c.onset} : std::vector<int>{}, 3, c.halfPulse);
        Feed(store, r, c.block);
        EXPECT_EQ(store.FirstTriggerError.load(), c.expected) << c.what;
        host.stimulusCounter = 0;
        Drain();
    }

    // A missing first trigger stays the finding when the next presentation's single pulse comes in
    // before the GUI thread has read it.
    Prepare(40, 100);
    host.stimulusCounter = 1;
    Feed(store, MakeRecording(256, {100}, 3, false), 32);
    EXPECT_EQ(store.TriggersIn.load(), 1);
    EXPECT_EQ(store.FirstTriggerError.load(), 2);
    host.stimulusCounter = 0;
}

TEST_F(EpochStore, FreeSearchReportsAMissingTriggerAfterThreeSecondsOfOutput) {
    host.freeSearch = true;
    host.sampleRate = 1000;
    Prepare(40, 100);
    const Recording silent = MakeRecording(64, {});
    host.freeSearchPosition = 3000;
    Feed(store, silent, 32);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
    host.freeSearchPosition = 3001;
    Feed(store, silent, 32);
    EXPECT_EQ(store.FirstTriggerError.load(), 2);
    const Recording pulse = MakeRecording(64, {5}, 3, false);
    Feed(store, pulse, 32);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);  // no half pulse needed in free search
}

TEST_F(EpochStore, EpochAfterTheLastPresentationIsDroppedAndReportedOnce) {
    platform::DebugCapture capture;
    host.presentations = 3;
    const std::vector<int> onsets = {0, 60, 120, 180, 240};
    const Recording r = MakeRecording(320, onsets);
    Prepare(40, 60);
    store.CreateFiles(false);
    Feed(store, r, 20);
    store.CloseFiles();
    EXPECT_EQ(store.EpochCounter.load(), 3);
    EXPECT_EQ(Drain().size(), 3u);
    EXPECT_EQ(test::ReadFloats(EpochFilePath()), ExpectedFile({0, 60, 120}, 40, {1, 2}));
    EXPECT_EQ(capture.Count("after the last presentation"), 1);
    EXPECT_FALSE(store.HasRecordingFailed());
}

TEST_F(EpochStore, EpochSpreadOverBlocksIsWrittenOnceWhenComplete) {
    const Recording r = MakeRecording(200, {8, 108});
    Prepare(40, 100);
    store.CreateFiles(false);
    const auto fileSize = [this] { return std::filesystem::file_size(EpochFilePath()); };
    Feed(store, r, 16, 0, 16);  // the trigger arrives, 8 samples collected
    EXPECT_EQ(store.GetWritePosition(), 8);
    Feed(store, r, 16, 16, 32);
    EXPECT_EQ(store.GetWritePosition(), 24);
    EXPECT_EQ(fileSize(), 0u);
    Feed(store, r, 16, 32, 48);  // completes with sample 47
    EXPECT_EQ(fileSize(), 2u * 40u * sizeof(float));
    EXPECT_EQ(store.GetWritePosition(), -1);
    Feed(store, r, 16, 64, 96);  // no trigger: nothing added
    EXPECT_EQ(store.GetWritePosition(), -1);
    EXPECT_EQ(store.GetEpocheCount(), 1);
    const int pumps = pump.pumps;
    store.CloseFiles();
    EXPECT_EQ(pump.pumps, pumps + 1);
}

TEST_F(EpochStore, ResetRecordingWaitsForTheNextTrigger) {
    // A search: the stimulus counter starts at -1 and moves with every played loop pass.
    host.stimulusCounter = -1;
    const Recording r = MakeRecording(300, {10, 110});
    Prepare(80, 100);
    Feed(store, r, 32, 0, 64);
    EXPECT_GE(store.GetWritePosition(), 0);
    host.stimulusCounter = 0;
    // Another row: the next trigger (with its half pulse, as every pass of a search row has one) comes
    // a few blocks after the reset; until then no presentation of the new row has been played.
    store.ResetRecording(0);
    EXPECT_EQ(store.GetWritePosition(), -1);
    EXPECT_EQ(store.TriggersIn.load(), 0);
    const Recording next = MakeRecording(300, {110});
    Feed(store, next, 32, 64, 96);
    EXPECT_LT(store.FirstTriggerError.load(), 1);
    Feed(store, next, 32, 96, 288);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
    const auto epochs = Drain();
    ASSERT_EQ(epochs.size(), 1u);
    EXPECT_EQ(epochs[0]->Data[0][0], ElectrodeValue(1, 110));

    // A pass of the new row played without a trigger still reports the missing first trigger.
    store.ResetRecording(0);
    host.stimulusCounter = 1;
    Feed(store, MakeRecording(64, {}), 32);
    EXPECT_EQ(store.FirstTriggerError.load(), 2);
}

TEST_F(EpochStore, TriggerOfTheOutputBeforeAResetIsIgnored) {
    // The old row's last trigger (without its half pulse) is still recorded at 70, after the reset at 64;
    // the new row's triggers follow at 200 and 300.
    Recording r = MakeRecording(400, {200, 300});
    std::fill_n(r.columns[0].begin() + 70, kPulse, 1.0f);
    Prepare(40, 100);
    Feed(store, MakeRecording(64, {10}), 32);
    Drain();
    store.ResetRecording(64);
    Feed(store, r, 32, 64, 400);
    EXPECT_FALSE(store.TriggerError.load()) << store.GetTriggerErrorText();
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
    EXPECT_EQ(store.TriggersIn.load(), 2);
    const auto epochs = Drain();
    ASSERT_EQ(epochs.size(), 2u);
    EXPECT_EQ(epochs[0]->Data[0][0], ElectrodeValue(1, 200));
    EXPECT_EQ(epochs[1]->Data[0][0], ElectrodeValue(1, 300));
}

TEST_F(EpochStore, EpochsReadBackFromTheFileAndATruncatedEpochIsRefused) {
    const std::vector<int> onsets = {0, 50, 100};
    const Recording r = MakeRecording(200, onsets);
    Prepare(40, 50);
    store.CreateFiles(false);
    Feed(store, r, 25);
    store.CloseFiles();
    auto epochs = Drain();
    ASSERT_EQ(epochs.size(), 3u);
    std::vector<common::vvd> inMemory;
    for (auto& epoch : epochs) {
        inMemory.push_back(epoch->GetData());
        epoch->ReleaseData();
        EXPECT_FALSE(epoch->HasData());
        EXPECT_EQ(epoch->GetData(), inMemory.back());
    }
    std::filesystem::resize_file(EpochFilePath(), 3 * 2 * 40 * sizeof(float) - sizeof(float));
    EXPECT_EQ(epochs[1]->GetData(), inMemory[1]) << "an epoch before the cut reads back whole";
    try {
        epochs[2]->GetData();
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "cannto read epoche data: position exceeded");
    }
}

TEST_F(EpochStore, EpochBeyondFourGigabytesReadsBackBitExact) {
    // A sparse file whose last epoch starts 4,000,000,000 bytes in: offsets must not wrap at 32 bits.
    const std::string fileName = folder.Path() + EpochFileName;
    std::vector<float> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.001f * static_cast<float>(i) - 0.3f;
    }
    {
        std::ofstream out(fileName, std::ios::binary);
        out.seekp(std::streamoff{4000000000});
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    TQDEpoche epoch(1, 1000, 0, 0, {}, fileName);
    epoch.EpocheIndex = 1000000;
    epoch.ReleaseData();
    const common::vvd data = epoch.GetData();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(std::vector<float>(data[0].begin(), data[0].end()), samples);
    epoch.EpocheIndex = 1000001;
    EXPECT_EQ(ThrownMessage([&] { epoch.GetData(); }), "cannto read epoche data: position exceeded");
}

TEST_F(EpochStore, ContinuedRunAppendsBehindTheEpochsOfTheResult) {
    Prepare(40, 50);
    store.CreateFiles(false);
    Feed(store, MakeRecording(100, {0, 50}), 25);
    store.CloseFiles();
    const auto first = Drain();

    // The result is loaded again: its epochs come back without a file open, then the file is continued.
    TQDEpoches continued{host, pump};
    continued.SetSize(2, 40);
    continued.SetResultPath(folder.Path());
    continued.SetTriggerChannel(0);
    for (const auto& epoch : first) {
        std::vector<common::vaf> buffers;
        for (const auto& channel : epoch->Data) {
            buffers.emplace_back(channel.begin(), channel.end());
        }
        continued.AddEpoche(buffers, {}, epoch->StimIndex, epoch->RepetitionIndex);
    }
    continued.OpenFiles(false, 2);
    continued.PrepareRecording(setup);
    Feed(continued, MakeRecording(100, {10, 60}), 25);
    continued.CloseFiles();
    EXPECT_EQ(continued.EpochCounter.load(), 4);
    EXPECT_EQ(test::ReadFloats(EpochFilePath()),
              [] {
                  auto all = ExpectedFile({0, 50}, 40, {1, 2});
                  const auto more = ExpectedFile({10, 60}, 40, {1, 2});
                  all.insert(all.end(), more.begin(), more.end());
                  return all;
              }());
    ExpectLastEpochReadsBack(continued, 3);
}

// Epochs still on their way when the files are closed or swapped belong to the files open when they were
// cut: each is written there and counted before the swap, none lands in the next file or counts without
// its samples.
TEST_F(EpochStore, EpochsOnTheirWayBelongToTheFilesOpenWhenTheyWereCut) {
    struct Case {
        const char* name;
        std::function<void(TQDEpoches&, const std::string&)> swap;  // given another result folder
    };
    const Case cases[] = {
        {"close", [](TQDEpoches& s, const std::string&) { s.CloseFiles(); }},
        {"create in another folder",
         [](TQDEpoches& s, const std::string& other) {
             s.SetResultPath(other);
             s.CreateFiles(false);
         }},
        {"open the same file again", [](TQDEpoches& s, const std::string&) { s.OpenFiles(false, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder first;
        TempFolder other;
        TQDEpoches local{host, pump};
        local.SetSize(2, 40);
        local.TriggerDistance = 60;
        local.SetResultPath(first.Path());
        local.SetTriggerChannel(0);
        local.PrepareRecording(MakeSetup({ctTrigger, ctElectrode, ctElectrode}));
        local.CreateFiles(false);
        local.GetWriter().Hold(true);
        Cut(local, MakeRecording(200, {0, 60, 120}), 20);
        ASSERT_EQ(local.GetWriter().Pending(), 3u);
        c.swap(local, other.Path());
        EXPECT_EQ(local.EpochCounter.load(), 3);
        local.CloseFiles();
        local.GetWriter().Hold(false);
        local.Flush();
        EXPECT_EQ(local.EpochCounter.load(), 3);
        EXPECT_EQ(local.GetEpocheCount(), 3);
        EXPECT_EQ(test::ReadFloats(first.Path() + EpochFileName), ExpectedFile({0, 60, 120}, 40, {1, 2}));
        const std::string next = other.Path() + EpochFileName;
        EXPECT_TRUE(!std::filesystem::exists(next) || std::filesystem::file_size(next) == 0);
    }
}

TEST_F(EpochStore, ProbeMicrophoneBlocksFollowTheOutputs) {
    // Outputs 0, 1, 2 listen through the in-situ inputs at columns 4, 2, 3: in input order the
    // microphones belong to outputs 1, 2, 0.
    Prepare(40, 60, {ctTrigger, ctElectrode, ctProbeMic, ctProbeMic, ctProbeMic});
    setup.SaveProbeMics = true;
    setup.ProbeMicOrder = {1, 2, 0};
    store.PrepareRecording(setup);
    store.CreateFiles(true);
    Feed(store, MakeRecording(200, {0, 60}, 5), 20);
    store.CloseFiles();
    EXPECT_EQ(test::ReadFloats(EpochFilePath()), ExpectedFile({0, 60}, 40, {1}));
    EXPECT_EQ(test::ReadFloats(folder.Path() + ProbeMicFileName), ExpectedFile({0, 60}, 40, {4, 2, 3}));
}

// A continued run appends behind the epochs it keeps, in the epoch file and in the probe-microphone file
// alike: an incomplete epoch at the end of either, and whole epochs past the kept ones (a run that was
// discarded), are cut off before the first continued epoch is written.
TEST_F(EpochStore, ContinuedRunCutsBothFilesBackToTheKeptEpochs) {
    struct Case {
        const char* name;
        int extraEpochs;             // whole epochs in both files past the kept two
        std::uintmax_t epochTail;    // bytes of an incomplete epoch at the end of the epoch file
        std::uintmax_t probeMicTail;  // and of the probe-microphone file
    };
    const Case cases[] = {
        {"whole epochs", 0, 0, 0},
        {"incomplete probe-microphone epoch", 0, 0, 7},
        {"incomplete epochs in both files", 0, 5, 250},
        {"epochs past the kept ones", 2, 3, 0},
    };
    constexpr std::uintmax_t kEpochBytes = 40 * sizeof(float);              // one electrode
    constexpr std::uintmax_t kProbeMicEpochBytes = 3 * 40 * sizeof(float);  // three probe microphones
    Prepare(40, 60, {ctTrigger, ctElectrode, ctProbeMic, ctProbeMic, ctProbeMic});
    setup.SaveProbeMics = true;
    setup.ProbeMicOrder = {1, 2, 0};
    const auto concatenated = [](std::vector<float> first, const std::vector<float>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = folder.Path() + std::to_string(++run) + "/";
        std::filesystem::create_directory(result);
        store.SetResultPath(result);
        store.Clear();
        store.PrepareRecording(setup);
        store.CreateFiles(true);
        Feed(store, MakeRecording(200, {0, 60}, 5), 20);
        store.CloseFiles();
        std::ofstream(result + EpochFileName, std::ios::binary | std::ios::app)
            << std::string(c.extraEpochs * kEpochBytes + c.epochTail, '\x7f');
        std::ofstream(result + ProbeMicFileName, std::ios::binary | std::ios::app)
            << std::string(c.extraEpochs * kProbeMicEpochBytes + c.probeMicTail, '\x7f');

        EXPECT_EQ(store.OpenFiles(true, 2), c.extraEpochs * kEpochBytes + c.epochTail);
        store.PrepareRecording(setup);
        Feed(store, MakeRecording(100, {10}, 5), 20);
        store.CloseFiles();
        EXPECT_EQ(test::ReadFloats(result + EpochFileName),
                  concatenated(ExpectedFile({0, 60}, 40, {1}), ExpectedFile({10}, 40, {1})));
        EXPECT_EQ(test::ReadFloats(result + ProbeMicFileName),
                  concatenated(ExpectedFile({0, 60}, 40, {4, 2, 3}), ExpectedFile({10}, 40, {4, 2, 3})));
    }
}

TEST_F(EpochStore, ProbeMicrophoneOrderMustNameEachOutputOnce) {
    Prepare(40, 60, {ctTrigger, ctElectrode, ctProbeMic, ctProbeMic, ctProbeMic});
    setup.SaveProbeMics = true;
    const std::vector<std::vector<int>> bad = {{1, 2}, {1, 2, 0, 0}, {1, 2, 3}, {-1, 0, 1}, {1, 1, 0}};
    for (const auto& order : bad) {
        setup.ProbeMicOrder = order;
        EXPECT_EQ(ThrownMessage([&] { store.PrepareRecording(setup); }),
                  "probe microphone order does not match the probe microphone inputs")
            << ::testing::PrintToString(order);
    }
    setup.ProbeMicOrder = {2, 0, 1};
    EXPECT_NO_THROW(store.PrepareRecording(setup));
}

TEST_F(EpochStore, FilesThatCannotBeMadeOrOpenedAreNamedAndLeaveNoneOpen) {
    Prepare(40, 60);
    const std::string missing = folder.Path() + "missing/";
    const std::string noEntry = "\". No such file or directory";
    struct Case {
        std::string resultPath;
        bool create;
        bool withProbeMics;
        std::string message;
    };
    std::filesystem::create_directory(folder.Path() + "mics");
    std::filesystem::create_directory(folder.Path() + "mics/" + ProbeMicFileName);
    std::filesystem::create_directory(folder.Path() + "old");
    std::ofstream(folder.Path() + "old/" + EpochFileName).put('x');
    const Case cases[] = {
        {missing, true, false, "Cannot open file \"" + missing + EpochFileName + noEntry},
        {folder.Path() + "mics/", true, true,
         "Cannot open file \"" + folder.Path() + "mics/" + ProbeMicFileName + "\". Is a directory"},
        {missing, false, false, "Cannot open file \"" + missing + EpochFileName + noEntry},
        {folder.Path() + "old/", false, true, "Cannot open file \"" + folder.Path() + "old/" + ProbeMicFileName + noEntry},
    };
    for (const Case& c : cases) {
        store.SetResultPath(c.resultPath);
        const auto makeOrOpen = [&] {
            if (c.create) {
                store.CreateFiles(c.withProbeMics);
            } else {
                store.OpenFiles(c.withProbeMics, 0);
            }
        };
        EXPECT_EQ(ThrownMessage(makeOrOpen), c.message);
    }
    // The epoch files made or opened before a probe-microphone file failed were closed again.
    Feed(store, MakeRecording(200, {0, 60}), 20);
    EXPECT_EQ(store.GetEpocheCount(), 2);
    EXPECT_EQ(std::filesystem::file_size(folder.Path() + "mics/" + EpochFileName), 0u);
    EXPECT_EQ(std::filesystem::file_size(folder.Path() + "old/" + EpochFileName), 1u);
}

TEST_F(EpochStore, EveryRefusalOfTheEngineThreadWorkSetsTheFlagAndItsText) {
    struct Case {
        int electrodes;          // recording buffers of the store
        std::vector<int> types;  // used input columns
        int triggerColumn;
        int fedColumns;          // buffers of each block
        bool triggerTest;
        const char* message;
    };
    // Without a trigger input among the used channels the trigger column is -1 on both sides, so the
    // once-per-process report of a differing trigger column stays out of these cases.
    const std::vector<int> standard = {ctTrigger, ctElectrode, ctElectrode};
    const std::vector<int> noTrigger = {ctElectrode, ctElectrode, ctElectrode};
    const Case cases[] = {
        {0, standard, 0, 3, false, "epoches not initialized"},
        {2, standard, 0, 2, false, "recorded buffers do not match the used input channels"},
        {3, noTrigger, -1, 3, false, "trigger input is not among the recorded inputs"},
        {1, standard, 0, 3, false, "recorded channels do not match the recording buffers"},
        {2, {ctTrigger, ctElectrode}, 0, 2, false, "fewer recorded electrode channels than recording buffers"},
        {3, noTrigger, -1, 3, true, "trigger channel is not among the buffers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        platform::DebugCapture capture;
        TQDEpoches local{host, pump};
        local.SetSize(c.electrodes, 40);
        local.SetTriggerChannel(c.triggerColumn);
        RecordingSetup localSetup = MakeSetup(c.types);
        local.PrepareRecording(localSetup);
        const Recording r = MakeRecording(64, {0}, c.fedColumns);
        std::vector<float*> pointers(r.columns.size());
        for (int start = 0; start < 64; start += 32) {
            for (std::size_t i = 0; i < r.columns.size(); ++i) {
                pointers[i] = const_cast<float*>(r.columns[i].data()) + start;
            }
            local.SoundProc(RNVBuffers{static_cast<std::int32_t>(pointers.size()), 32, pointers.data()},
                            c.triggerTest);
        }
        EXPECT_TRUE(local.HasRecordingFailed());
        EXPECT_EQ(local.GetRecordingErrorText(), c.message);
        EXPECT_EQ(capture.Count(std::string("TQDEpoches::SoundProc: ") + c.message), 1);  // once, not per block
        local.PrepareRecording(localSetup);
        EXPECT_FALSE(local.HasRecordingFailed());
        EXPECT_EQ(local.GetRecordingErrorText(), "");
    }
}

TEST_F(EpochStore, FailedWriteSetsTheFlagInsteadOfThrowingOnTheEngineThread) {
    platform::DebugCapture capture;
    std::filesystem::create_symlink("/dev/full", EpochFilePath());
    Prepare(40, 60);
    store.CreateFiles(false);
    // The disk takes nothing until the feed waits for it: all three epochs are on their way when the first
    // write fails, and the two behind it are neither written nor reported again.
    store.GetWriter().Hold(true);
    Feed(store, MakeRecording(200, {0, 60, 120}), 20);
    EXPECT_TRUE(store.HasRecordingFailed());
    EXPECT_EQ(store.GetRecordingErrorText(),
              "The disk is full: cannot write to file \"" + EpochFilePath() + "\" (No space left on device)");
    EXPECT_EQ(capture.Count("TQDEpoches::SoundProc: The disk is full: cannot write to file"), 1);
    EXPECT_EQ(store.EpochCounter.load(), 0);  // nothing counted that is not in the file
    EXPECT_EQ(store.GetEpocheCount(), 0);
    store.CloseFiles();
    store.PrepareRecording(setup);
    EXPECT_FALSE(store.HasRecordingFailed());
}

TEST_F(EpochStore, PartlyWrittenEpochIsCutOffSoAContinuedRunStaysAligned) {
    // The file may grow to one and a half epochs (2 channels x 40 samples x 4 bytes each): the second
    // epoch reaches the disk only half, like on a disk that runs full.
    constexpr rlim_t kEpochBytes = 2 * 40 * sizeof(float);
    Prepare(40, 60);
    store.CreateFiles(false);
    {
        FileSizeLimit limit(kEpochBytes + kEpochBytes / 2);
        Feed(store, MakeRecording(200, {0, 60, 120}), 20);
    }
    EXPECT_TRUE(store.HasRecordingFailed());
    EXPECT_EQ(store.EpochCounter.load(), 1);
    EXPECT_EQ(std::filesystem::file_size(EpochFilePath()), kEpochBytes);

    // The run goes on once there is room again: the next epoch lands at its own block of the file.
    store.CloseFiles();
    store.OpenFiles(false, 1);
    store.PrepareRecording(setup);
    Feed(store, MakeRecording(100, {10}), 20);
    store.CloseFiles();
    EXPECT_EQ(test::ReadFloats(EpochFilePath()), ExpectedFile({0, 10}, 40, {1, 2}));
    ExpectLastEpochReadsBack(store, 1);
}

TEST_F(EpochStore, DividerMustBeAWholeNumberAtStart) {
    for (double bad : {0.0, 0.5, 2.5}) {
        host.divider = bad;
        try {
            Prepare(40, 60);
            ADD_FAILURE() << bad;
        } catch (const platform::VxError& e) {
            EXPECT_STREQ(e.what(), "'SampleRateDevider' missing or invalid in 'Settings'");
        }
    }
    // Divider 2 with pulses of 8 device samples: the check point stays four recorded pulse lengths away.
    host.divider = 2;
    store.SetSize(2, 40);
    store.SetTriggerChannel(0);
    setup = MakeSetup({ctTrigger, ctElectrode, ctElectrode});
    setup.TriggerSamples = 8;
    store.PrepareRecording(setup);
    Feed(store, MakeRecording(128, {3}), 16);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
}

TEST_F(EpochStore, QueueAndThresholds) {
    Prepare(40, 60);
    for (const bool before : {true, false}) {
        bool empty = before;
        EXPECT_EQ(store.PopEpoche(empty), nullptr);
        EXPECT_EQ(empty, before) << "an empty queue leaves isEmpty untouched";
    }
    EXPECT_EQ(store.GetEpoche(-1), nullptr);
    store.SetThreshold(1, 0.4);
    EXPECT_EQ(store.GetThreshold(1), 0.4);
    for (int bad : {-1, 2}) {
        try {
            store.SetThreshold(bad, 1);
            ADD_FAILURE() << bad;
        } catch (const platform::VxError& e) {
            EXPECT_STREQ(e.what(), "spike channel index exceeded");
        }
        EXPECT_THROW(store.GetThreshold(bad), platform::VxError);
    }
    Feed(store, MakeRecording(200, {0, 60, 120}), 20);
    EXPECT_EQ(store.GetEpocheCount(), 3);
    EXPECT_EQ(store.GetEpoche(-1)->EpocheIndex, 2);
    EXPECT_EQ(store.GetEpoche(3), nullptr);
    EXPECT_EQ(store.GetEpoche(0)->GetThresholds(), (std::vector<double>{0, 0.4}));
    bool empty = true;
    auto epoch = store.PopEpoche(empty);
    EXPECT_FALSE(empty);
    EXPECT_EQ(epoch->EpocheIndex, 0);
    store.PopEpoche(empty);
    epoch = store.PopEpoche(empty);
    EXPECT_TRUE(empty) << "the last epoch taken";
    EXPECT_EQ(epoch->EpocheIndex, 2);
    store.Clear();
    EXPECT_EQ(store.GetEpocheCount(), 0);
    EXPECT_EQ(store.EpochCounter.load(), 0);
    EXPECT_EQ(store.AddEpoche({}, {}, 0, 0), nullptr);
}

TEST_F(EpochStore, WrongTriggerChannelIsReportedOnce) {
    platform::DebugCapture capture;
    Prepare(40, 60);
    store.SetTriggerChannel(1);
    Feed(store, MakeRecording(128, {}), 32);
    EXPECT_EQ(capture.Count("error 1 TQDEpoches::SoundProc"), 1);
}

TEST_F(EpochStore, TriggerTestCountsPulsesAcrossBlockEdges) {
    Prepare(40, 60);
    // Pulses of four samples; the one at 30 runs into the next block of 32 samples.
    const std::vector<int> onsets = {0, 30, 64, 95, 200};
    const Recording r = MakeRecording(256, onsets, 3, false);
    std::vector<float*> pointers(3);
    for (int start = 0; start + 32 <= 256; start += 32) {
        for (int c = 0; c < 3; ++c) {
            pointers[c] = const_cast<float*>(r.columns[c].data()) + start;
        }
        store.SoundProc(RNVBuffers{3, 32, pointers.data()}, true);
    }
    EXPECT_EQ(store.TriggersIn.load(), 5);
    EXPECT_EQ(store.GetEpocheCount(), 0);

    setup.Used.AddChannel(QDRNVHWChannel{"Out", 0, ctStimulusOutput, false}, RowOutputs);
    setup.Used.AddChannel(QDRNVHWChannel{"Trigger Out", 1, ctTrigger, false}, RowOutputs);
    store.PrepareRecording(setup);
    for (int start = 0; start + 32 <= 256; start += 32) {
        float* tracks[2] = {pointers[1], const_cast<float*>(r.columns[0].data()) + start};
        store.CountTriggersOut(RNVBuffers{2, 32, tracks});
    }
    EXPECT_EQ(store.TriggersOut.load(), 5);
}

}  // namespace
}  // namespace vorlix::engine
