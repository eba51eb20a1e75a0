// When the unsaved-changes marker follows a request: per run state, shown or hidden, forced or not.
#include "app/core/ChangeMarker.h"

#include <gtest/gtest.h>

#include "app/core/EnableRules.h"

namespace vorlix::app {
namespace {

TEST(ChangeMarkerTest, ARequestToShowItAppliesOnlyWithRecordedDataHidingAndForcingAlways) {
    struct Row {
        int state;
        bool shows;  // a plain request to show the marker applies
    };
    const Row rows[] = {
        {rsIdle, false},
        {rsTemplate, false},  // e.g. a cluster selection while only a template is loaded
        {rsResult, true},
        {rsFreeSearch, false},
        {rsFreeSearchIdle, false},  // a threshold or PSTH selection in the stopped free search
        {rsSearch, false},
        {rsMeasuring, true},
        {rsPaused, true},
        {rsStopped, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ChangeMarkerApplies(row.state, true, false), row.shows) << "state " << row.state;
        EXPECT_TRUE(ChangeMarkerApplies(row.state, true, true)) << "forced, state " << row.state;
        EXPECT_TRUE(ChangeMarkerApplies(row.state, false, false)) << "hidden, state " << row.state;
    }
}

}  // namespace
}  // namespace vorlix::app
