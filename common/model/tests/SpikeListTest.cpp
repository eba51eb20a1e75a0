// The segmented spike list and the waveform arena: order, truncation and reuse across segment and chunk ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/model/SpikeList.h"
#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpikes.h"
#include "common/model/WaveformArena.h"

namespace vorlix::common {
namespace {

// A spike that carries its place in SpikePosition.
TQDSpike Numbered(const TQDSpikes& store, int n) {
    TQDSpike spike(store);
    spike.SpikePosition = n;
    return spike;
}

std::vector<int> SpikePlaces(SpikeSpan spikes) {
    std::vector<int> positions;
    for (const TQDSpike& spike : spikes) positions.push_back(spike.SpikePosition);
    return positions;
}

std::vector<int> Count(int from, int to) {
    std::vector<int> numbers;
    for (int n = from; n < to; ++n) numbers.push_back(n);
    return numbers;
}

TEST(SpikeList, KeepsOrderAndPlacesAcrossSegmentsWhenGrownAndTruncated) {
    const TQDSpikes store;
    constexpr int kSegment = static_cast<int>(SpikeList::kSegmentSpikes);
    struct Case {
        int filled;
        int kept;
    };
    for (const Case c : {Case{0, 0}, {1, 0}, {kSegment, kSegment - 1}, {kSegment + 1, kSegment},
                         {3 * kSegment + 5, kSegment + 1}, {2 * kSegment, 0}, {5, 9}}) {
        SCOPED_TRACE(::testing::Message() << c.filled << " spikes, " << c.kept << " kept");
        SpikeList list;
        std::vector<const TQDSpike*> places;
        for (int n = 0; n < c.filled; ++n) places.push_back(&list.emplace_back(Numbered(store, n)));
        for (int n = 0; n < c.filled; ++n) {
            ASSERT_EQ(&list[static_cast<std::size_t>(n)], places[static_cast<std::size_t>(n)])
                << "a stored spike moved";
        }
        list.Truncate(static_cast<std::size_t>(c.kept));
        const int kept = std::min(c.kept, c.filled);
        EXPECT_EQ(SpikePlaces(list), Count(0, kept));
        for (int n = 0; n < kSegment + 2; ++n) list.push_back(Numbered(store, kept + n));
        EXPECT_EQ(SpikePlaces(list), Count(0, kept + kSegment + 2));
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const TQDSpike& s) { return s.SpikePosition == kept; });
        EXPECT_EQ(found - list.begin(), kept);
        EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(list.size()));
    }
    SpikeList empty;
    EXPECT_THROW(empty.at(0), std::out_of_range);
    EXPECT_TRUE(SpikePlaces({}).empty());
    EXPECT_EQ(SpikePlaces(std::vector<TQDSpike>{Numbered(store, 4), Numbered(store, 2)}), (std::vector<int>{4, 2}));
}

// Runs handed out never overlap, whether they fit a chunk's rest, open a new chunk (one made ready ahead
// or a block of their own size when none is ready) or need one of their own; then a store's worth of
// detection passes that outgrows the chunks kept ready; after a rewind, the same holds for the reused chunks.
TEST(WaveformArena, RunsDoNotOverlapAndChunksAreReusedAfterARewind) {
    std::vector<std::size_t> sizes = {1, WaveformArena::kChunk - 2, 2, WaveformArena::kChunk / 2,
                                      3 * WaveformArena::kChunk, 17, WaveformArena::kChunk, 5};
    sizes.insert(sizes.end(), 2 * WaveformArena::kReady * WaveformArena::kChunk / 8400, 8400);
    WaveformArena arena;
    EXPECT_EQ(arena.Allocate(0), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "fresh" : "rewound");
        std::vector<std::pair<double*, std::size_t>> runs;
        for (std::size_t n : sizes) {
            double* run = arena.Allocate(n);
            ASSERT_NE(run, nullptr);
            std::fill(run, run + n, static_cast<double>(runs.size()));
            runs.emplace_back(run, n);
        }
        std::size_t total = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const auto [run, n] = runs[k];
            const auto own = [&](double x) { return x == static_cast<double>(k); };
            EXPECT_TRUE(std::all_of(run, run + n, own)) << "run " << k;
            total += n;
        }
        EXPECT_GE(arena.HandedOut(), total);
        arena.Rewind();
        EXPECT_EQ(arena.HandedOut(), 0u);
    }
}

}  // namespace
}  // namespace vorlix::common
