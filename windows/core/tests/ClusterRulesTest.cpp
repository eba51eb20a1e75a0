// Applying cluster rectangles, choosing slots, the minimum size, axes and the caption.
#include "windows/core/ClusterRules.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "common/model/TQDSpikes.h"

namespace vorlix::windows {
namespace {

using Slots = std::array<common::TQDClusterSelection, ClusterRules::kSlots>;

// The first two numbers of a rectangle bound x and the next two bound y. Slot 1 covers the same
// square as slot 4 but is inactive, so it numbers nothing. A point inside both slots 2 and 4, such
// as (0, 0.5), gets 2 because the lower active slot is tried first; corner points such as (0.5,
// 1.0) and (1.0, -1.0) still count.
TEST(ClusterRulesTest, ApplyTakesTheFirstActiveRectangleWithInclusiveBounds) {
    Slots slots{};
    slots[2] = {0.5, -0.5, 1.0, 0.0, true};  // corners in any order
    slots[4] = {-1.0, 1.0, -1.0, 1.0, true};
    slots[1] = {-1.0, 1.0, -1.0, 1.0, false};
    struct Row {
        double x, y;
        int32_t cluster;
    };
    const std::vector<Row> rows{{0.0, 0.5, 2},   {0.5, 1.0, 2},  {-0.5, 0.0, 2},   {0.51, 0.5, 4},
                                {0.0, -0.1, 4},  {1.0, -1.0, 4}, {1.01, 0.0, -1},  {0.0, -1.5, -1}};
    std::vector<double> xs, ys;
    for (const Row& r : rows) {
        xs.push_back(r.x);
        ys.push_back(r.y);
    }
    const std::vector<int32_t> numbers = ClusterRules::Apply(xs, ys, slots, false);
    ASSERT_EQ(numbers.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(numbers[i], rows[i].cluster) << rows[i].x << "," << rows[i].y;
    }
}

// SelectAll numbers every point 0 only while no rectangle is active; once slot 5 is active, only
// (5, 5) inside [4, 6] gets 5 and the setting has no effect.
TEST(ClusterRulesTest, SelectAllOnNoSelectionGivesZeroOnlyWhileNoRectangleIsActive) {
    const std::vector<double> xs{0.0, 5.0, -3.0};
    const std::vector<double> ys{0.0, 5.0, 9.0};
    Slots slots{};
    EXPECT_EQ(ClusterRules::Apply(xs, ys, slots, true), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(ClusterRules::Apply(xs, ys, slots, false), (std::vector<int32_t>{-1, -1, -1}));
    slots[5] = {4.0, 6.0, 4.0, 6.0, true};
    EXPECT_EQ(ClusterRules::Apply(xs, ys, slots, true), (std::vector<int32_t>{-1, 5, -1}));
    // Only points that have both coordinates get a number.
    EXPECT_EQ(ClusterRules::Apply(xs, std::vector<double>{5.0}, slots, true).size(), 1u);
}

// ChooseSlot returns the highest-indexed inactive slot, so filling starts at 5 and skips active
// slots; with all six active it returns -1.
TEST(ClusterRulesTest, NewRectanglesTakeTheHighestFreeSlot) {
    Slots slots{};
    EXPECT_EQ(ClusterRules::ChooseSlot(slots), 5);
    slots[5].Active = true;
    EXPECT_EQ(ClusterRules::ChooseSlot(slots), 4);
    slots[2].Active = true;
    slots[4].Active = true;
    EXPECT_EQ(ClusterRules::ChooseSlot(slots), 3);
    for (common::TQDClusterSelection& s : slots) s.Active = true;
    EXPECT_EQ(ClusterRules::ChooseSlot(slots), -1) << "all six active: nothing is drawn";
    slots[0].Active = false;
    EXPECT_EQ(ClusterRules::ChooseSlot(slots), 0);
}

// A rectangle stays only when its width and its height each reach 1/50 of their axis span; the
// order of its corners does not matter, while 0.039 wide, 1.9 high or a single point fails.
TEST(ClusterRulesTest, ARectangleOfExactlyOneFiftiethStays) {
    const AxisRange bottom{-1.0, 1.0};  // 1/50 = 0.04
    const AxisRange left{0.0, 100.0};   // 1/50 = 2
    struct Row {
        common::TQDClusterSelection s;
        bool kept;
    };
    for (const Row& r : {Row{{0.0, 0.04, 10.0, 12.0, true}, true}, Row{{0.04, 0.0, 12.0, 10.0, true}, true},
                         Row{{0.0, 0.039, 10.0, 12.0, true}, false}, Row{{0.0, 0.04, 10.0, 11.9, true}, false},
                         Row{{0.0, 0.0, 10.0, 10.0, true}, false}}) {
        EXPECT_EQ(ClusterRules::IsLargeEnough(r.s, bottom, left), r.kept) << r.s.X1 << " " << r.s.Y1;
    }
}

// Parameter 0 gets the fixed axis 0 to 1, parameters 1 to 4 take the strip range, and 5 and 6
// return an empty value.
TEST(ClusterRulesTest, AxesFollowTheStripRangeByParameterKind) {
    const AxisRange strip{-0.4, 0.6};
    EXPECT_EQ(ClusterRules::AxisForParameter(0, strip), (AxisRange{0.0, 1.0}));  // TotalAmp
    for (int peak = 1; peak <= 4; ++peak) EXPECT_EQ(ClusterRules::AxisForParameter(peak, strip), strip) << peak;
    EXPECT_FALSE(ClusterRules::AxisForParameter(5, strip)) << "PeakToPeak keeps its axis";
    EXPECT_FALSE(ClusterRules::AxisForParameter(6, strip)) << "TrigToPeak keeps its axis";
}

// Selected means a cluster number of 0 or more: 0, 5 and 2 give 3 of 5.
TEST(ClusterRulesTest, CaptionCountsSelectedSpikes) {
    const std::vector<int32_t> clusters{-1, 0, 5, -1, 2};
    EXPECT_EQ(ClusterRules::CountSelected(clusters), 3);
    EXPECT_EQ(ClusterRules::Caption(0, 3, clusters.size()), "Clusterplot - Channel 1 (3/5)");
}

// ApplyFrom returns the first spike to number again. The record holds channel 1, these slots,
// SelectAll off and the numbers {5, -1, 5} of the first three spikes; while all of these still
// hold and those points are unchanged, numbering resumes at 3, otherwise it restarts at 0.
TEST(ClusterRulesTest, ApplyingAgainStartsAfterTheSpikesNumberedWhileNothingElseChanged) {
    // Three spikes numbered {5, -1, 5} by one rectangle on channel 1; two more spikes since, all points kept.
    const common::TQDSpikes store;
    Slots slots{};
    slots[5] = {0.0, 1.0, 0.0, 1.0, true};
    const ClusterNumbering numbered{1, {slots.begin(), slots.end()}, false, {5, -1, 5}};
    struct Row {
        const char* change;
        std::function<void(ClusterNumbering&, Slots&, std::vector<common::TQDSpike>&, int&, bool&, std::size_t&)> apply;
        std::size_t from;
    };
    const std::vector<Row> rows{
        {"nothing", [](auto&, auto&, auto&, int&, bool&, std::size_t&) {}, 3},
        {"no spike added", [](auto&, auto&, auto& spikes, int&, bool&, std::size_t&) { spikes.erase(spikes.begin() + 3, spikes.end()); }, 3},
        {"another channel", [](auto&, auto&, auto&, int& channel, bool&, std::size_t&) { channel = 0; }, 0},
        {"a rectangle moved", [](auto&, auto& s, auto&, int&, bool&, std::size_t&) { s[5].X1 = 1.5; }, 0},
        {"a rectangle switched off", [](auto&, auto& s, auto&, int&, bool&, std::size_t&) { s[5].Active = false; }, 0},
        {"a rectangle added", [](auto&, auto& s, auto&, int&, bool&, std::size_t&) { s[2] = {0.0, 1.0, 0.0, 1.0, true}; }, 0},
        {"select all set", [](auto&, auto&, auto&, int&, bool& all, std::size_t&) { all = true; }, 0},
        {"a number reset", [](auto&, auto&, auto& spikes, int&, bool&, std::size_t&) { spikes[2].Cluster = -1; }, 0},
        {"a numbered point changed", [](auto&, auto&, auto&, int&, bool&, std::size_t& kept) { kept = 2; }, 0},
        {"a new point changed", [](auto&, auto&, auto&, int&, bool&, std::size_t& kept) { kept = 3; }, 3},
        {"spikes removed", [](auto&, auto&, auto& spikes, int&, bool&, std::size_t&) { spikes.erase(spikes.begin() + 2, spikes.end()); }, 0},
        {"never applied", [](auto& last, auto&, auto&, int&, bool&, std::size_t&) { last = ClusterNumbering{}; }, 0},
    };
    for (const Row& row : rows) {
        ClusterNumbering last = numbered;
        Slots now = slots;
        // The five spikes start with the numbers the record holds for the first three.
        std::vector<common::TQDSpike> spikes(5, common::TQDSpike(store));
        spikes[0].Cluster = 5;
        spikes[2].Cluster = 5;
        int channel = 1;
        bool selectAll = false;
        // kept counts the leading points unchanged since the last apply; 5 means all of them.
        std::size_t kept = 5;
        row.apply(last, now, spikes, channel, selectAll, kept);
        // kept = 2 falls below the three numbered spikes and restarts at 0, while kept = 3 still
        // resumes at 3; resetting spike 2 to -1 no longer matches the record's 5 and also
        // restarts.
        EXPECT_EQ(ClusterRules::ApplyFrom(last, channel, now, selectAll, spikes, kept), row.from) << row.change;
    }
}

// A channel the window does not show: its spikes are numbered on from the first one not numbered or
// changed since, unless its rectangles or the setting changed.
TEST(ClusterRulesTest, AChannelNotShownIsNumberedOnFromItsFirstSpikeNotNumberedOrChanged) {
    // In the first three rows only unchangedBelow varies, and the result is the smaller of the
    // record's 40 and unchangedBelow: 55 and 40 give 40, 12 gives 12. Any change to the rectangles
    // or to SelectAll gives 0.
    Slots slots{};
    slots[5] = {0.0, 1.0, 0.0, 1.0, true};
    const NumberedSpikes numbered{{slots.begin(), slots.end()}, false, 40, 7};
    struct Row {
        const char* change;
        std::function<void(Slots&, bool&)> apply;
        std::size_t unchangedBelow;
        std::size_t from;
    };
    const std::vector<Row> rows{
        {"spikes added", [](Slots&, bool&) {}, 55, 40},
        {"nothing added", [](Slots&, bool&) {}, 40, 40},
        {"a numbered spike changed", [](Slots&, bool&) {}, 12, 12},
        {"a rectangle moved", [](Slots& s, bool&) { s[5].Y0 = -1.0; }, 55, 0},
        {"a rectangle added", [](Slots& s, bool&) { s[0] = {0.0, 1.0, 0.0, 1.0, true}; }, 55, 0},
        {"select all set", [](Slots&, bool& all) { all = true; }, 55, 0},
    };
    for (const Row& row : rows) {
        Slots now = slots;
        bool selectAll = false;
        row.apply(now, selectAll);
        EXPECT_EQ(ClusterRules::FirstToNumber(numbered, now, selectAll, row.unchangedBelow), row.from) << row.change;
    }
    // An empty record starts at spike 0 even when the slots and setting match.
    EXPECT_EQ(ClusterRules::FirstToNumber(NumberedSpikes{}, slots, false, 55), 0u) << "never numbered";
}

}  // namespace
}  // namespace vorlix::windows
