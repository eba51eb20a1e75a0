// The spike store: window and rate set-up, refusals while filled, removal, clusters, edits since a mark, getters.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>

#include "ModelFixtures.h"
#include "common/model/TQDSpikes.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using test::MessageOf;

// Detects one more spike in channel 0 per given epoch index.
void AddSpikes(TQDSpikes& spikes, const std::vector<int>& epochs) {
    // Channel 0 gets a single 1.0 sample at index 20 and channel 1 stays flat, so with both
    // thresholds at 0.5 each call adds exactly one spike, to channel 0 only.
    vvd data(2, std::vector<double>(64, 0.0));
    data[0][20] = 1.0;
    for (int epoche : epochs) {
        test::FakeEpoch epoch(data, {0.5, 0.5});
        // The epoch index set here is what GetEpocheIndex reports back and what Remove matches
        // against.
        epoch.epoche = epoche;
        spikes.DetectSpikes(epoch);
    }
}

// Detects one spike per given epoch index in channel 0 and one in channel 1 of epoch 5.
void Fill(TQDSpikes& spikes, const std::vector<int>& epochs) {
    // Channel count and window go in first, because both are refused once any spike is stored; at
    // the default 44100 Hz the 0.0002 s length is 8.82 samples, kept as 8.
    spikes.SetChannelCount(2);
    spikes.SetSpikeWindow(0.0001, 0, 0.0002);
    AddSpikes(spikes, epochs);
    vvd data(2, std::vector<double>(64, 0.0));
    data[0][20] = 1.0;
    data[1][30] = 1.0;
    // Channel 0's threshold of 2.0 is above its 1.0 sample, so this last epoch adds only channel
    // 1's spike at sample 30; channel 1 therefore always holds one spike, in epoch 5.
    test::FakeEpoch epoch(data, {2.0, 0.5});
    epoch.epoche = 5;
    spikes.DetectSpikes(epoch);
}

TEST(SpikeStore, WindowAndRateGiveSampleCounts) {
    TQDSpikes spikes;
    // A new store starts at 44100 Hz with one channel.
    EXPECT_EQ(spikes.GetSampleRate(), 44100);
    EXPECT_EQ(spikes.GetChannelCount(), 1);
    // 0.0005 s × 44100 = 22.05 and 0.0025 s × 44100 = 110.25 samples, both cut down to whole
    // samples.
    spikes.SetSpikeWindow(0.0005, 0, 0.0025);
    EXPECT_EQ(spikes.GetPreSamples(), 22);
    EXPECT_EQ(spikes.GetSpikeLengthSamples(), 110);
    EXPECT_EQ(spikes.GetPostSamples(), 0);
    // Both maxima equal the 0.0025 s length in microseconds.
    EXPECT_DOUBLE_EQ(spikes.Parameters.Max[5], 2500);
    EXPECT_DOUBLE_EQ(spikes.Parameters.Max[6], 2500);
    // The divider reduces the rate, 50000 / 2 = 25000, and the pre-threshold samples follow the
    // new rate: 0.0005 × 25000 = 12.5, kept as 12.
    spikes.SetSampleRate(50000, 2);
    EXPECT_EQ(spikes.GetSampleRate(), 25000);
    EXPECT_EQ(spikes.GetDivider(), 2);
    EXPECT_EQ(spikes.GetPreSamples(), 12);
}

TEST(SpikeStore, SetUpIsRefusedWhileSpikesAreStored) {
    struct Case {
        std::function<void(TQDSpikes&)> action;
        const char* message;
    };
    // Each action must be refused with exactly this message while spikes are stored, and must go
    // through once the store is cleared.
    const Case cases[] = {
        {[](TQDSpikes& s) { s.SetSpikeWindow(0.0001, 0, 0.0003); },
         "PreThreshold, PostThreshold or SpikeLength cannot be changed if spikes are stored"},
        {[](TQDSpikes& s) { s.SetSampleRate(48000, 1); }, "Sanplerate cannot be changed if spikes are stored"},
        {[](TQDSpikes& s) { s.SetChannelCount(3); }, "number of channels cannot be set if spikes are not empty!"},
    };
    for (const Case& c : cases) {
        TQDSpikes spikes;
        Fill(spikes, {0});
        EXPECT_EQ(MessageOf([&] { c.action(spikes); }), c.message);
        // After the refusal, channels, rate and the 8-sample length are all still as Fill set
        // them.
        EXPECT_EQ(spikes.GetChannelCount(), 2);
        EXPECT_EQ(spikes.GetSampleRate(), 44100);
        EXPECT_EQ(spikes.GetSpikeLengthSamples(), 8);
        // Clear removes the spikes but keeps the channel count, so the same set-up call is then
        // accepted.
        spikes.Clear();
        EXPECT_EQ(spikes.GetChannelCount(), 2);
        EXPECT_EQ(MessageOf([&] { c.action(spikes); }), "(no error)");
    }
}

TEST(SpikeStore, RefusesUnusableWindowsAndRates) {
    TQDSpikes spikes;
    // Refused windows: a negative pre-threshold, a pre-threshold longer than the spike, a negative
    // post-threshold and a NaN length.
    for (auto window : {std::array<double, 3>{-0.1, 0, 0.001},
                        {0.002, 0, 0.001},
                        {0, -1, 0.001},
                        {0, 0, std::numeric_limits<double>::quiet_NaN()}}) {
        EXPECT_EQ(MessageOf([&] { spikes.SetSpikeWindow(window[0], window[1], window[2]); }), "Invalid spike window");
    }
    // A zero or negative rate and a zero divider throw; none of them changes the 44100 Hz default,
    // as checked below.
    for (auto rate : {std::array<double, 2>{0, 1}, {44100, 0}, {-1, 1}}) {
        EXPECT_THROW(spikes.SetSampleRate(rate[0], rate[1]), platform::VxError);
    }
    EXPECT_EQ(spikes.GetSampleRate(), 44100);
}

TEST(SpikeStore, RemoveDeletesOneEpochOfOneChannel) {
    TQDSpikes spikes;
    // Channel 0 gets spikes from epochs 4, 5, 6 and 5 again; channel 1 gets its one epoch-5 spike.
    Fill(spikes, {4, 5, 6, 5});
    ASSERT_EQ(spikes.GetSpikeCount(0), 4);
    // Both epoch-5 spikes of channel 0 go, although they are not next to each other, and the rest
    // keep their order; channel 1's epoch-5 spike is untouched.
    spikes.Remove(0, 5);
    ASSERT_EQ(spikes.GetSpikeCount(0), 2);
    EXPECT_EQ(spikes.GetEpocheIndex(0, 0), 4);
    EXPECT_EQ(spikes.GetEpocheIndex(0, 1), 6);
    EXPECT_EQ(spikes.GetSpikeCount(1), 1);
    EXPECT_EQ(MessageOf([&] { spikes.Remove(2, 5); }), "channel index error in TQDSpikes::Remove");
}

// Waveforms live in storage the store shares between spikes of all channels: they must stay intact when
// removals in one channel make it pack them together, when cleared storage is reused, and in copies that
// outlive the store's spikes.
TEST(SpikeStore, WaveformsSurviveRemovalClearingAndCopies) {
    TQDSpikes spikes;
    spikes.SetChannelCount(2);
    spikes.SetSampleRate(50000, 1);
    // At 50000 Hz the window is 2 samples before the crossing and 6 in all, so each waveform is
    // two zeros, the peak at index 2, then the samples after it.
    spikes.SetSpikeWindow(2 / 50000.0, 0, 6 / 50000.0);
    // Channel c holds the spikes (c + 1) * (epoch + k / 10), k = 0, 1, 2.
    const auto detect = [&](int epoche) {
        vvd data(2, std::vector<double>(64, 0.0));
        for (std::size_t c = 0; c < data.size(); ++c) {
            for (int k = 0; k < 3; ++k) {
                // Peaks at samples 10, 30 and 50 lie far enough apart to give three separate
                // spikes; the sample after each is -epoch, which stays below the 0.5 threshold.
                const auto at = static_cast<std::size_t>(10 + 20 * k);
                data[c][at] = static_cast<double>(c + 1) * (epoche + 0.1 * k);
                data[c][at + 1] = -epoche;
            }
        }
        test::FakeEpoch epoch(data, {0.5, 0.5});
        epoch.epoche = epoche;
        spikes.DetectSpikes(epoch);
    };
    const auto expectWaveforms = [&](int c, const std::vector<int>& epochs) {
        SCOPED_TRACE(::testing::Message() << "channel " << c);
        ASSERT_EQ(spikes.GetSpikeCount(c), static_cast<int>(epochs.size() * 3));
        for (std::size_t i = 0; i < epochs.size() * 3; ++i) {
            const double e = epochs[i / 3];
            const double peak = (c + 1) * (e + 0.1 * static_cast<double>(i % 3));
            // Example: channel 1, epoch 4, k = 2 gives the peak 2 × 4.2 = 8.4 and the waveform {0,
            // 0, 8.4, -4, 0, 0}.
            const std::vector<double> expected{0, 0, peak, -e, 0, 0};
            EXPECT_EQ(spikes.GetSpikeData(c, static_cast<int>(i)), expected) << i;
            EXPECT_EQ(spikes.GetSpike(c, static_cast<int>(i)).Max, expected[2]) << i;
        }
    };
    // Six epochs give 18 spikes per channel.
    for (int e = 1; e <= 6; ++e) detect(e);
    // The two channels lose different epochs, in unsorted order, so packing one channel's
    // waveforms must leave the other's intact.
    for (int e : {2, 3, 5, 1}) spikes.Remove(0, e);
    for (int e : {2, 3, 5}) spikes.Remove(1, e);
    expectWaveforms(0, {4, 6});
    expectWaveforms(1, {1, 4, 6});
    // Spikes detected after the removals land behind the packed ones.
    detect(7);
    expectWaveforms(0, {4, 6, 7});
    expectWaveforms(1, {1, 4, 6, 7});
    // Channel 0's spike 6 is the first of epoch 7 (epochs 4, 6, 7 at three spikes each), so its
    // peak is 7.
    const TQDSpike copy = spikes.GetSpike(0, 6);
    spikes.Clear();
    // Storage emptied by Clear is filled again by these detections.
    detect(8);
    detect(9);
    expectWaveforms(0, {8, 9});
    expectWaveforms(1, {8, 9});
    EXPECT_EQ(copy.Data, (std::vector<double>{0, 0, 7, -7, 0, 0}));
}

TEST(SpikeStore, ClustersAndChecks) {
    TQDSpikes spikes;
    // Channel 0 gets spikes of epochs 0 and 1; channel 1 gets one spike.
    Fill(spikes, {0, 1});
    spikes.SetCluster(0, 1, 3);
    spikes.SetCluster(1, 0, 2);
    EXPECT_EQ(spikes.GetCluster(0, 1), 3);
    // The reset covers channel 0 only: its spikes return to cluster -1, and channel 1 keeps 2.
    spikes.ResetClusters(0);
    EXPECT_EQ(spikes.GetCluster(0, 1), -1);
    EXPECT_EQ(spikes.GetCluster(1, 0), 2);
    ASSERT_EQ(spikes.GetChannelSpikes(1).size(), 1u);
    EXPECT_EQ(spikes.GetChannelSpikes(1)[0].Cluster, 2) << "the list the windows pass over is the store's";
    // Channel index 2 is past the two channels, and -1 is refused the same way.
    EXPECT_EQ(MessageOf([&] { spikes.GetChannelSpikes(2); }), "spike channel index exceeded");
    EXPECT_EQ(MessageOf([&] { spikes.GetSpikeCount(2); }), "spike channel index exceeded");
    EXPECT_EQ(MessageOf([&] { spikes.GetSpikeCount(-1); }), "spike channel index exceeded");
    // Parameter index 7 is refused; index 3 of channel 0's first spike reads 1.0, the height of
    // its sample.
    EXPECT_EQ(MessageOf([&] { spikes.GetSpikeParameter(0, 0, 7); }), "unknown spike patrameter requested");
    EXPECT_DOUBLE_EQ(spikes.GetSpikeParameter(0, 0, 3), 1.0);
    // Position and threshold are channel 1's crossing at sample 30 and its 0.5 threshold from
    // Fill.
    EXPECT_EQ(spikes.GetSpikePosition(1, 0), 30);
    EXPECT_DOUBLE_EQ(spikes.GetSpikeThreshold(1, 0), 0.5);
}

// A window that took channel 0's spikes at a mark redraws from the index EditedSince gives: every
// renumbering or removal after the mark must be at or above the spikes it leaves alone, never missed. A window
// that shows only the spikes' values starts again from the index MovedSince gives: renumberings leave it.
TEST(SpikeStore, EditsSinceAMarkGiveTheFirstChangedSpike) {
    // Results are for channel 0, which Fill leaves with six spikes, indices 0 to 5; a result equal
    // to the spike count means no stored spike changed.
    struct Row {
        const char* what;
        std::function<void(TQDSpikes&)> before;  // before the mark
        std::function<void(TQDSpikes&)> after;   // after the mark
        std::size_t first;  // EditedSince
        std::size_t moved;  // MovedSince
        bool exact = true;  // else any lower index is right too for EditedSince
    };
    const auto nothing = [](TQDSpikes&) {};
    // Appended spikes alone give the new count (8), setting a spike to the cluster it already has
    // is no edit, and in these rows only removals and clearing lower MovedSince.
    const Row rows[] = {
        {"nothing", nothing, nothing, 6, 6},
        {"spikes appended", nothing, [](TQDSpikes& s) { AddSpikes(s, {7, 8}); }, 8, 8},
        {"a renumbering", nothing, [](TQDSpikes& s) { s.SetCluster(0, 4, 1); }, 4, 6},
        {"the same number again", [](TQDSpikes& s) { s.SetCluster(0, 2, 1); }, [](TQDSpikes& s) { s.SetCluster(0, 2, 1); }, 6, 6},
        {"renumberings upwards", nothing, [](TQDSpikes& s) { for (int i = 2; i < 6; ++i) s.SetCluster(0, i, 2); }, 2, 6},
        {"renumberings downwards", nothing, [](TQDSpikes& s) { for (int i = 5; i >= 3; --i) s.SetCluster(0, i, 2); }, 3, 6},
        {"renumberings before the mark only", [](TQDSpikes& s) { s.SetCluster(0, 0, 1); s.SetCluster(0, 5, 1); }, nothing, 6, 6},
        {"more renumberings upwards than the store keeps apart: a lower index will do", nothing,
         [](TQDSpikes& s) {
             // 100 more spikes, all from epoch 6, make 106, and 103 of them are renumbered.
             AddSpikes(s, std::vector<int>(100, 6));
             for (int i = 3; i < 106; ++i) s.SetCluster(0, i, 1);
         }, 3, 106, false},
        {"renumbered again and again", nothing,
         [](TQDSpikes& s) {
             // Every round gives each spike a new number, and the result stays at the lowest of
             // them, 1.
             for (int round = 0; round < 3; ++round) {
                 for (int i = 1; i < 6; ++i) s.SetCluster(0, i, round);
             }
         }, 1, 6},
        {"the other channel renumbered", nothing, [](TQDSpikes& s) { s.SetCluster(1, 0, 3); }, 6, 6},
        {"an epoch removed", nothing, [](TQDSpikes& s) { s.Remove(0, 3); }, 3, 3},
        {"an epoch without spikes removed", nothing, [](TQDSpikes& s) { s.Remove(0, 9); }, 6, 6},
        {"a renumbering, then an epoch removed above it", nothing,
         [](TQDSpikes& s) {
             // The renumbering at 1 is the lowest edit, and removing epoch 4 moves spikes from
             // index 4 on.
             s.SetCluster(0, 1, 2);
             s.Remove(0, 4);
         }, 1, 4},
        {"an epoch removed, then a renumbering below it", nothing,
         [](TQDSpikes& s) {
             // Removing epoch 2 moves spikes from index 2 on; the renumbering at 0 then lowers
             // EditedSince to 0.
             s.Remove(0, 2);
             s.SetCluster(0, 0, 2);
         }, 0, 2},
        {"clusters reset", nothing, [](TQDSpikes& s) { s.ResetClusters(0); }, 0, 6},
        {"cleared and filled again", nothing, [](TQDSpikes& s) {
             // After a clear, every spike counts as edited and moved, even though the refill
             // brings back the same count.
             s.Clear();
             AddSpikes(s, {0, 1, 2, 3, 4, 5});
         }, 0, 0},
        {"cleared, filled again and renumbered", nothing, [](TQDSpikes& s) {
             s.Clear();
             AddSpikes(s, {0, 1, 2, 3, 4, 5});
             s.SetCluster(0, 3, 1);
         }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TQDSpikes spikes;
        Fill(spikes, {0, 1, 2, 3, 4, 5});
        // Edits made here come ahead of both marks.
        row.before(spikes);
        // Marks taken before keep seeing the same edits, whatever came between.
        const std::uint64_t earlier = spikes.EditMark();
        // Renumbering spike 5 between the two marks is seen from the earlier mark only.
        spikes.SetCluster(0, 5, 4);
        const std::uint64_t mark = spikes.EditMark();
        row.after(spikes);
        const std::size_t count = spikes.GetChannelSpikes(0).size();
        // EditedSince never goes above the channel's current spike count.
        const std::size_t first = std::min(row.first, count);
        if (row.exact) {
            EXPECT_EQ(spikes.EditedSince(0, mark), first);
        } else {
            EXPECT_LE(spikes.EditedSince(0, mark), first);
        }
        // From the earlier mark the result also covers spike 5's renumbering, so it is at most 5
        // and at most the later mark's result; MovedSince ignores that renumbering.
        EXPECT_LE(spikes.EditedSince(0, earlier), std::min<std::size_t>(5, spikes.EditedSince(0, mark)));
        EXPECT_EQ(spikes.MovedSince(0, mark), std::min(row.moved, count));
        EXPECT_EQ(spikes.MovedSince(0, earlier), spikes.MovedSince(0, mark));
    }
    TQDSpikes spikes;
    // A new store has one channel, so channel 1 is refused.
    EXPECT_EQ(MessageOf([&] { spikes.EditedSince(1, 0); }), "spike channel index exceeded");
    EXPECT_EQ(MessageOf([&] { spikes.MovedSince(1, 0); }), "spike channel index exceeded");
}

// As during a run: each refresh the newest spikes are numbered; a mark of the last refresh must still point
// at the first of them after many refreshes, or every window would recolour all spikes every time.
TEST(SpikeStore, NumberingTheNewestSpikesEachRefreshKeepsOlderOnesUntouched) {
    TQDSpikes spikes;
    // Channel 0 starts with one spike.
    Fill(spikes, {0});
    for (int refresh = 0; refresh < 40; ++refresh) {
        SCOPED_TRACE("refresh " + std::to_string(refresh));
        const std::uint64_t mark = spikes.EditMark();
        // Each refresh adds 20 spikes at the current count and renumbers them; after 40 refreshes
        // there are 801 spikes, yet the mark taken before a refresh still points exactly at its
        // first new spike.
        const int first = spikes.GetSpikeCount(0);
        AddSpikes(spikes, std::vector<int>(20, refresh));
        for (int i = first; i < first + 20; ++i) spikes.SetCluster(0, i, i % 3);
        EXPECT_EQ(spikes.EditedSince(0, mark), static_cast<std::size_t>(first));
    }
}

}  // namespace
}  // namespace vorlix::common
