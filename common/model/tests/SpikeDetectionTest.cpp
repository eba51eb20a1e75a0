// Spike detection on one epoch, the peak search and the seven spike parameters.
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "common/model/TQDSpikes.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using test::FakeEpoch;

// A store at 50 kHz with the window given in samples (pre, post, length).
void SetWindow(TQDSpikes& spikes, int pre, int post, int length, int channels = 1) {
    // Converts sample counts to seconds at 50 kHz, so the tests can state windows in samples.
    spikes.SetChannelCount(channels);
    spikes.SetSampleRate(50000, 1);
    spikes.SetSpikeWindow(pre / 50000.0, post / 50000.0, length / 50000.0);
}

std::vector<int> Positions(const TQDSpikes& spikes, int channel = 0) {
    std::vector<int> positions;
    for (int i = 0; i < spikes.GetSpikeCount(channel); ++i) positions.push_back(spikes.GetSpikePosition(channel, i));
    return positions;
}

TEST(DetectSpikes, LongCrossingGivesOneSpikeAtItsStart) {
    TQDSpikes spikes;
    SetWindow(spikes, 5, 19, 30);
    std::vector<double> x(200, 0.0);
    // Twenty samples above the threshold in a row must yield one spike, not twenty.
    for (int i = 50; i < 70; ++i) x[static_cast<std::size_t>(i)] = 0.5;
    FakeEpoch epoch({x}, {0.3});
    epoch.stim = 3;
    epoch.epoche = 7;
    epoch.repetition = 1;
    spikes.DetectSpikes(epoch);
    ASSERT_EQ(Positions(spikes), std::vector<int>{50});
    const TQDSpike& spike = spikes.GetSpike(0, 0);
    // The epoch's data is read once for the whole scan.
    EXPECT_EQ(epoch.dataReads, 1);
    EXPECT_EQ(spike.StimIndex, 3);
    EXPECT_EQ(spike.EpocheIndex, 7);
    EXPECT_EQ(spike.RepetitionIndex, 1);
    // -1 means no cluster has been assigned yet.
    EXPECT_EQ(spike.Cluster, -1);
    EXPECT_DOUBLE_EQ(spike.Threshold, 0.3);
    EXPECT_DOUBLE_EQ(spike.SpikeTime, 50 / 50000.0);
    // The trigger sits Pre = 5 samples into the waveform: 5 / 50000 s.
    EXPECT_DOUBLE_EQ(spike.TriggerTime, 5 / 50000.0);
    ASSERT_EQ(spike.Data.size(), 30u);
    EXPECT_EQ(spike.Data[4], 0.0);
    // The waveform starts Pre samples before the crossing, so Data[5] is sample 50.
    EXPECT_EQ(spike.Data[5], 0.5);
}

TEST(DetectSpikes, ThresholdSignDecidesTheDirection) {
    struct Case {
        double threshold;
        std::vector<int> expected;
    };
    // Samples: 0.3 at 20 (not above +0.3), 0.31 at 40, -0.3 at 60 (not below -0.3), -0.31 at 80, -0.01 at 100.
    const Case cases[] = {{0.3, {40}}, {-0.3, {80}}, {0.0, {60, 80, 100}}, {-0.01, {60, 80}}};
    for (const Case& c : cases) {
        TQDSpikes spikes;
        SetWindow(spikes, 2, 1, 4);
        std::vector<double> x(120, 0.0);
        x[20] = 0.3;
        x[40] = 0.31;
        x[60] = -0.3;
        x[80] = -0.31;
        x[100] = -0.01;
        spikes.DetectSpikes(FakeEpoch({x}, {c.threshold}));
        EXPECT_EQ(Positions(spikes), c.expected) << c.threshold;
    }
}

// A sample exactly at the threshold never crosses, also where the scan compares sample by sample: in a
// channel too short to fill one vector of samples, and right before a crossing in the same vector (the tie
// moves over eight positions, so that it shares a vector with the crossing for any vector width up to 8).
// For threshold 0 the zero background itself is all ties.
TEST(DetectSpikes, SampleAtTheThresholdDoesNotCrossWhereSamplesAreComparedOneByOne) {
    for (const double threshold : {0.3, -0.3, 0.0}) {
        const double beyond = threshold > 0 ? threshold + 0.01 : threshold - 0.01;
        SCOPED_TRACE(testing::Message() << "threshold " << threshold);
        // Pre 2, Len 4 on 9 samples: the candidates are 2 .. 6.
        for (const bool withCrossing : {false, true}) {
            TQDSpikes spikes;
            SetWindow(spikes, 2, 1, 4);
            std::vector<double> x(9, 0.0);
            // Every candidate position holds the threshold itself, so every one is a tie.
            for (std::size_t b = 2; b < 7; ++b) x[b] = threshold;
            if (withCrossing) x[5] = beyond;
            spikes.DetectSpikes(FakeEpoch({x}, {threshold}));
            EXPECT_EQ(Positions(spikes), withCrossing ? std::vector<int>{5} : std::vector<int>{});
        }
        // Moves the tie-and-crossing pair through eight start positions.
        for (std::size_t tie = 40; tie < 48; ++tie) {
            TQDSpikes spikes;
            SetWindow(spikes, 2, 1, 4);
            std::vector<double> x(200, 0.0);
            x[tie] = threshold;
            x[tie + 1] = beyond;
            spikes.DetectSpikes(FakeEpoch({x}, {threshold}));
            EXPECT_EQ(Positions(spikes), std::vector<int>{static_cast<int>(tie) + 1}) << "tie at " << tie;
        }
    }
}

TEST(DetectSpikes, CandidateWindowBounds) {
    // Pre 10, Len 30: candidates b with 10 <= b < n - 20.
    const int n = 100;
    struct Case {
        int position;
        bool detected;
    };
    // With n = 100, positions 10 and 79 are the first and last candidates.
    const Case cases[] = {{9, false}, {10, true}, {n - 21, true}, {n - 20, false}};
    for (const Case& c : cases) {
        TQDSpikes spikes;
        SetWindow(spikes, 10, 5, 30);
        std::vector<double> x(n, 0.0);
        x[static_cast<std::size_t>(c.position)] = 1.0;
        spikes.DetectSpikes(FakeEpoch({x}, {0.5}));
        EXPECT_EQ(spikes.GetSpikeCount(0), c.detected ? 1 : 0) << c.position;
        if (c.detected) {
            // Pre = 10, so Data[10] is the crossing sample.
            EXPECT_EQ(spikes.GetSpike(0, 0).Data[10], 1.0);
        }
    }
}

TEST(DetectSpikes, DeadTimeWithoutPostThresholdIsTheRestOfTheWaveform) {
    // 44100 Hz, window (0.0005, 0, 0.0025): Pre 22, Len 110, so the next examined sample is b + 89.
    for (int gap : {88, 89}) {
        TQDSpikes spikes;
        // The sample rate is not set here, so the window converts at the store's rate, which the
        // comment above gives as 44100 Hz.
        spikes.SetSpikeWindow(0.0005, 0, 0.0025);
        std::vector<double> x(1000, 0.0);
        x[100] = 1.0;
        x[static_cast<std::size_t>(100 + gap)] = 1.0;
        spikes.DetectSpikes(FakeEpoch({x}, {0.5}));
        // At gap 88 the second peak falls in the dead time; 89 is the first sample examined again.
        EXPECT_EQ(Positions(spikes), gap == 88 ? std::vector<int>{100} : std::vector<int>({100, 189}));
    }
}

TEST(DetectSpikes, ShortEpochsAndEmptyDataGiveNothing) {
    TQDSpikes spikes;
    SetWindow(spikes, 5, 0, 30);
    // 29 samples are fewer than Len = 30, so there is no candidate.
    spikes.DetectSpikes(FakeEpoch({std::vector<double>(29, 1.0)}, {0.5}));
    spikes.DetectSpikes(FakeEpoch({}, {}));
    EXPECT_TRUE(spikes.IsEmpty());
}

TEST(DetectSpikes, ChannelsAreScannedWithTheirOwnThresholdAndPassedData) {
    TQDSpikes spikes;
    // Three store channels with data for only two are accepted.
    SetWindow(spikes, 2, 0, 8, 3);
    vvd data(2, std::vector<double>(64, 0.0));
    data[0][20] = 0.4;
    data[1][20] = 0.4;
    data[1][40] = -0.4;
    FakeEpoch epoch({}, {0.3, -0.3});
    spikes.DetectSpikes(epoch, &data);
    // Passed data replaces the epoch's own, so nothing is read from it.
    EXPECT_EQ(epoch.dataReads, 0);
    EXPECT_EQ(Positions(spikes, 0), std::vector<int>{20});
    // Channel 1 uses -0.3, so it ignores the 0.4 at 20 and detects the -0.4 at 40.
    EXPECT_EQ(Positions(spikes, 1), std::vector<int>{40});
    EXPECT_EQ(spikes.GetSpike(1, 0).Channel, 1);
}

TEST(DetectSpikes, RefusesDataThatDoesNotFitTheStore) {
    TQDSpikes spikes;
    SetWindow(spikes, 2, 0, 8, 1);
    const vvd two(2, std::vector<double>(64, 0.0));
    // Data for two channels is refused by a one-channel store.
    EXPECT_THROW(spikes.DetectSpikes(FakeEpoch(two, {0.3, 0.3})), platform::VxError);
    spikes.SetChannelCount(2);
    // Two channels with one threshold are refused, and so are channels of unequal length.
    EXPECT_THROW(spikes.DetectSpikes(FakeEpoch(two, {0.3})), platform::VxError);
    EXPECT_THROW(spikes.DetectSpikes(FakeEpoch({std::vector<double>(64), std::vector<double>(32)}, {0.3, 0.3})),
                 platform::VxError);
}

TEST(SpikeParameters, PeaksAndParameterValues) {
    TQDSpikes spikes;
    spikes.SetSampleRate(50000, 1);
    spikes.SetSpikeWindow(0.0002, 0, 0.001);
    TQDSpike spike(spikes);
    // 0.001 s at 50 kHz is 50 samples; Pre is 0.0002 s, that is 10 samples.
    ASSERT_EQ(spike.Data.size(), 50u);
    spike.Data[10] = 0.7;
    spike.Data[12] = 0.7;
    spike.Data[30] = -0.4;
    spike.FindPeaks(50000);
    // With two equal maxima, the first (sample 10) is taken.
    EXPECT_DOUBLE_EQ(spike.MaxTime, 10 / 50000.0);
    // Total amplitude is 0.7 - (-0.4) = 1.1. Peak1 and Peak2 take the earlier and later extreme.
    // The time between peaks is (30 - 10) / 50000 s = 400 µs, and the last value is the minimum's
    // 600 µs minus the 200 µs trigger.
    const double expected[] = {1.1, 0.7, -0.4, 0.7, -0.4, 400, 600 - 200};
    for (int p = 0; p < 7; ++p) EXPECT_NEAR(spike.GetParameter(p), expected[p], 1e-9) << p;

    spike.Data.assign(50, 0.2);
    spike.Data[3] = 0.5;
    spike.FindPeaks(50000);
    // No sample is below zero, so Min and MinTime stay 0. Taken as the earlier extreme, that makes
    // Peak1 = 0 and Peak2 = 0.5.
    EXPECT_EQ(spike.Min, 0.0);
    EXPECT_EQ(spike.MinTime, 0.0);
    EXPECT_EQ(spike.GetParameter(1), 0.0);
    EXPECT_EQ(spike.GetParameter(2), 0.5);
}

TEST(SpikeParameters, Registry) {
    const QDSpikeParameters parameters;
    ASSERT_EQ(parameters.Ids.size(), 7u);
    EXPECT_EQ(parameters.Captions[3], "+ve Peak");
    EXPECT_EQ(parameters.Units[5], "\xC2\xB5s");
    EXPECT_EQ(parameters.Max[6], 2000);
    EXPECT_EQ(parameters.IndexOf("Peak1"), 1);
    // Ids are matched with case: "peak1" is refused.
    EXPECT_EQ(test::MessageOf([&] { parameters.IndexOf("peak1"); }), "SpikParameter with ID 'peak1' not found");
}

}  // namespace
}  // namespace vorlix::common
