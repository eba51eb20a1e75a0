// When a handed-over command line is executed and when it is refused.
#include "app/core/ExternalCallRule.h"

#include <gtest/gtest.h>

namespace vorlix::app {
namespace {

// A call is allowed only when all of these hold: the two profile names are exactly equal, case
// included; the state is 0, 1 or 2; and both trailing flags are false. Each refused row breaks
// exactly one of these conditions.
TEST(ExternalCallRuleTest, SameProfileStatesZeroToTwoNoModalNoSetup) {
    struct Row {
        ExternalCallContext context;
        bool allowed;
    };
    const Row rows[] = {
        {{"default", "default", 0, false, false}, true},
        {{"default", "default", 1, false, false}, true},
        {{"default", "default", 2, false, false}, true},
        {{"default", "default", 3, false, false}, false},
        {{"default", "default", 6, false, false}, false},
        {{"default", "default", 8, false, false}, false},
        {{"lab", "default", 1, false, false}, false},
        {{"Default", "default", 1, false, false}, false},  // profile names keep case
        {{"default", "default", 1, true, false}, false},
        {{"default", "default", 1, false, true}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsExternalCallAllowed(row.context), row.allowed)
            << row.context.senderProfile << " state " << row.context.state;
    }
}

}  // namespace
}  // namespace vorlix::app
