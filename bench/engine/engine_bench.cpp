// Epoch cutting on the engine thread: SoundProc per recorded block, next to copying the same block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/IMessagePump.h"
#include "engine/IRecordingHost.h"
#include "engine/TQDEpoches.h"

namespace engine = vorlix::engine;

namespace {

constexpr int kBlock = 512;
constexpr int kDistance = 15435;  // 0.35 s at 44.1 kHz
constexpr int kEpoch = 15434;
constexpr int kElectrodes = 4;
// Integer division: 4 * 15435 / 512 = 61740 / 512 = 120 blocks, or 61440 samples, so the recording
// stops 300 samples short of four full repetition periods.
constexpr int kBlocks = 4 * kDistance / kBlock;

class Host : public engine::IRecordingHost {
public:
    bool IsFreeSearchMode() const override { return false; }
    int StimulusCounter() const override { return 0; }
    int GetStimulusIndex(int epoch) const override { return epoch; }
    int GetRepetitionIndex(int) const override { return 0; }
    std::int64_t FreeSearchPosition() const override { return 0; }
    double SampleRateDivider() const override { return 1; }
    double StimulusSampleRate() const override { return 44100; }
};

class Pump : public engine::IMessagePump {
public:
    bool IsOwnerThread() const override { return false; }
    void ProcessMessages() override {}
};

// Trigger input and electrodes for kBlocks blocks, one trigger per repetition period.
std::vector<std::vector<float>> Recording() {
    // Column 0 is the trigger input and columns 1 to kElectrodes are the electrodes, every sample
    // starting at a 0.01 baseline.
    std::vector<std::vector<float>> columns(kElectrodes + 1,
                                            std::vector<float>(static_cast<std::size_t>(kBlocks) * kBlock, 0.01f));
    // Onsets fall at 100, 15535, 30970 and 46405; the next, 61840, is past the 61440 samples, so
    // four triggers are written.
    for (std::size_t onset = 100; onset + 20 < columns[0].size(); onset += kDistance) {
        // Each pulse is four samples long, the same as setup.TriggerSamples below.
        std::fill_n(columns[0].begin() + static_cast<std::ptrdiff_t>(onset), 4, 1.0f);
    }
    // A second, half-height pulse starts at 116, twelve samples after the first trigger's last
    // sample at 103.
    std::fill_n(columns[0].begin() + 116, 4, 0.5f);
    return columns;
}

// Epoch cutting (queue included, no file) of every block of the recording.
void BM_SoundProc(benchmark::State& state) {
    Host host;
    Pump pump;
    engine::TQDEpoches store{host, pump};
    store.SetSize(kElectrodes, kEpoch);
    store.TriggerDistance = kDistance;
    store.SetTriggerChannel(0);
    engine::RecordingSetup setup;
    // The trigger is added first and the electrodes after it, in the same order as the columns
    // that SoundProc receives.
    setup.Used.AddChannel({"Trigger", 0, engine::ctTrigger, false}, engine::RowInputs);
    for (int c = 1; c <= kElectrodes; ++c) {
        setup.Used.AddChannel({"Electrode", c, engine::ctElectrode, false}, engine::RowInputs);
    }
    setup.TriggerSamples = 4;
    auto columns = Recording();
    std::vector<float*> pointers(columns.size());
    for (auto _ : state) {
        // Clearing and preparing again in every iteration starts each pass from an empty store, so
        // their cost is part of the measured time.
        store.Clear();
        store.PrepareRecording(setup);
        for (int b = 0; b < kBlocks; ++b) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // Each channel pointer moves to block b, at offset b * 512 in its column.
                pointers[c] = columns[c].data() + static_cast<std::ptrdiff_t>(b) * kBlock;
            }
            store.SoundProc(RNVBuffers{static_cast<std::int32_t>(pointers.size()), kBlock, pointers.data()}, false);
        }
        benchmark::DoNotOptimize(store.GetEpocheCount());
    }
    // Items are blocks, so the per-item rate compares directly with BM_CopyReference.
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_SoundProc);

// Reference: copying the electrode samples of every block into epoch-long buffers.
void BM_CopyReference(benchmark::State& state) {
    auto columns = Recording();
    std::vector<std::vector<float>> buffers(kElectrodes, std::vector<float>(kEpoch));
    for (auto _ : state) {
        int position = 0;
        for (int b = 0; b < kBlocks; ++b) {
            // k stops at the epoch's end: after 30 blocks position is 15360, so k = min(512, 74) =
            // 74, the rest of that block is not copied, and position wraps to 0 below.
            const int k = std::min(kBlock, kEpoch - position);
            for (int c = 0; c < kElectrodes; ++c) {
                // The + 1 skips the trigger column.
                const float* source = columns[static_cast<std::size_t>(c) + 1].data() + static_cast<std::ptrdiff_t>(b) * kBlock;
                std::copy(source, source + k, buffers[static_cast<std::size_t>(c)].begin() + position);
            }
            position = position + k >= kEpoch ? 0 : position + k;
        }
        benchmark::DoNotOptimize(buffers.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_CopyReference);

}  // namespace

BENCHMARK_MAIN();
