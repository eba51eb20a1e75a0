// The status message stays three seconds; a second message does not restart the time.
#include "app/core/StatusLine.h"

#include <gtest/gtest.h>

#include "app/core/ManualTimer.h"

namespace vorlix::app {
namespace {

TEST(StatusLineTest, SecondMessageDisappearsWithTheFirstsTime) {
    ManualTimer timer;
    StatusLine line(timer);
    int changes = 0;
    line.onChange = [&](const std::string&) { ++changes; };
    line.Show("first");
    timer.Advance(2000);
    EXPECT_EQ(line.Text(), "first");
    line.Show("second");
    EXPECT_EQ(line.Text(), "second");
    timer.Advance(999);
    EXPECT_EQ(line.Text(), "second");
    timer.Advance(1);
    EXPECT_EQ(line.Text(), "");
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(changes, 3);
    line.Show("third");
    timer.Advance(2999);
    EXPECT_EQ(line.Text(), "third");
    timer.Advance(1);
    EXPECT_EQ(line.Text(), "");
}

}  // namespace
}  // namespace vorlix::app
