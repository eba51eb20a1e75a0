// The MDI-child decision of the analysis-window base over menu item, visibility, help context and mode.
#include "windows/core/VXUIChildRule.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

TEST(VXUIChildRuleTest, OnlyWindowsWithoutMenuItemThatAreVisibleOrHaveHelpContextInMDIMode) {
    struct Row {
        VXUIChildState state;
        bool expected;
    };
    const Row rows[] = {
        // Invisible, help context 0: stays a plain child until the main window shows it.
        {{false, false, 0, true, false}, false},
        // A cluster or parameter window (help context 1) in MDI mode.
        {{false, false, 1, true, false}, true},
        {{false, true, 0, true, false}, true},
        // A menu item decides through the saved visibility instead.
        {{true, true, 1, true, false}, false},
        // Free-window mode: never an MDI child, whatever "MDI" says.
        {{false, true, 1, true, true}, false},
        // Docked mode.
        {{false, true, 1, false, false}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VXUIChildRule::BecomesMDIChild(row.state), row.expected)
            << "menu " << row.state.hasMenuItem << " visible " << row.state.visible << " help "
            << row.state.helpContext << " mdi " << row.state.isMDI << " free " << row.state.freeWindowMode;
    }
}

}  // namespace
}  // namespace vorlix::windows
