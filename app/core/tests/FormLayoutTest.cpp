// Layout keys: reading with the [Defaults] prefix rule and what is written for a closing window.
#include "app/core/FormLayout.h"

#include <gtest/gtest.h>

#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

namespace vorlix::app {
namespace {

// The prefix is the part before the first underscore, so "Param_0_1" gives "Param". A leading
// underscore, or no underscore at all, leaves the name whole.
TEST(FormLayoutTest, DefaultsPrefix) {
    EXPECT_EQ(LayoutDefaultsPrefix("Cluster_3"), "Cluster");
    EXPECT_EQ(LayoutDefaultsPrefix("Param_0_1"), "Param");
    EXPECT_EQ(LayoutDefaultsPrefix("_Cluster"), "_Cluster");
    EXPECT_EQ(LayoutDefaultsPrefix("formPSTH"), "formPSTH");
}

// With an empty file the fixed values apply: geometry 0, 0, 400, 400, visible and not maximized. A
// key missing from the window's own section is read from [Defaults] as "Prefix.Key". A value that
// is not a number, such as "x" or "abc", falls through to the next source. So Cluster_2 gets Top
// 12 and Width 250 from its own section but Height 400, and Cluster_1 gets Width 300 and Left 0.
TEST(FormLayoutTest, ReadingFallsBackToDefaultsThenToFixedValues) {
    platform::test::TempFolder folder;
    platform::IniFile ini(folder.Path() + "Vorlix.ini");
    EXPECT_EQ(ReadFormGeometry(ini, "formPSTH"), (FormGeometry{0, 0, 400, 400}));
    EXPECT_TRUE(ReadFormVisible(ini, "formPSTH"));
    EXPECT_FALSE(ReadFormMaximized(ini, "formQuandor"));

    ini.WriteSectionValues("Defaults", {{"Cluster.Width", "300"}, {"Cluster.Visible", "0"}, {"Cluster.Left", "x"}});
    ini.WriteSectionValues("Cluster_2", {{"Width", "250"}, {"Top", "12"}, {"Height", "abc"}});
    EXPECT_EQ(ReadFormGeometry(ini, "Cluster_1"), (FormGeometry{0, 0, 300, 400}));
    EXPECT_EQ(ReadFormGeometry(ini, "Cluster_2"), (FormGeometry{0, 12, 250, 400}));
    EXPECT_FALSE(ReadFormVisible(ini, "Cluster_1"));
    ini.WriteString("Cluster_2", "Visible", "1");
    EXPECT_TRUE(ReadFormVisible(ini, "Cluster_2"));
}

// A passed screen rectangle replaces the fixed values as the last fallback. HasOwnPosition needs
// both Left and Top as numbers in the window's own section. Entries in [Defaults] and a
// non-numeric Top do not count.
TEST(FormLayoutTest, OnlyKeysOfTheWindowsOwnSectionAreItsOwnPosition) {
    platform::test::TempFolder folder;
    platform::IniFile ini(folder.Path() + "Vorlix.ini");
    const FormGeometry screen{0, 27, 1920, 1053};
    EXPECT_EQ(ReadFormGeometry(ini, "formQuandor", screen), screen);
    ini.WriteSectionValues("Defaults", {{"formSpikes.Left", "640"}, {"formSpikes.Top", "0"}});
    EXPECT_FALSE(HasOwnPosition(ini, "formSpikes"));
    EXPECT_EQ(ReadFormGeometry(ini, "formSpikes", screen), (FormGeometry{640, 0, 1920, 1053}));
    ini.WriteSectionValues("formSpikes", {{"Left", "12"}, {"Top", "x"}});
    EXPECT_FALSE(HasOwnPosition(ini, "formSpikes"));
    ini.WriteString("formSpikes", "Top", "0");
    EXPECT_TRUE(HasOwnPosition(ini, "formSpikes"));
}

// FreeSpot steps 30 right and 30 down while the wanted top-left equals a taken spot's top-left,
// whatever the sizes; with 0,0 and 30,30 both taken the result is 60,60. When the stepped window
// would no longer fit in the area, it starts a new column at the area's top, 30 further right, so
// 380,180 becomes 410,0.
TEST(FormLayoutTest, AFreeSpotCascadesPastTakenSpotsAndWrapsInsideTheArea) {
    const FormGeometry area{0, 0, 800, 600};
    struct Row {
        const char* what;
        FormGeometry wanted;
        std::vector<FormGeometry> taken;
        FormGeometry spot;
    };
    const Row rows[] = {
        {"nothing taken", {10, 20, 400, 400}, {}, {10, 20, 400, 400}},
        {"only the size differs", {10, 20, 400, 400}, {{10, 20, 50, 50}}, {40, 50, 400, 400}},
        {"two taken in a row", {0, 0, 400, 400}, {{0, 0, 400, 400}, {30, 30, 400, 400}}, {60, 60, 400, 400}},
        {"a spot elsewhere is no obstacle", {0, 0, 400, 400}, {{5, 0, 400, 400}}, {0, 0, 400, 400}},
        {"the area's edge starts a new column at its top", {380, 180, 400, 400}, {{380, 180, 400, 400}},
         {410, 0, 400, 400}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FreeSpot(row.wanted, row.taken, area), row.spot) << row.what;
    }
    // Without an area the cascade goes on.
    EXPECT_EQ(FreeSpot({380, 180, 400, 400}, {{380, 180, 1, 1}}, {0, 0, 0, 0}), (FormGeometry{410, 210, 400, 400}));
}

// The rows fix what LayoutValues returns. A negative Left is written as 0. With the second field
// false, the four geometry keys are left out. A clientHeight of 9 gives no keys at all, while 10
// does. Maximized appears only when the fifth field is true, and then carries the sixth field as 0
// or 1.
TEST(FormLayoutTest, WrittenKeys) {
    using Values = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        LayoutSnapshot snapshot;
        Values values;
    };
    const Row rows[] = {
        {{{10, 20, 300, 200}, true, true, 180, false, false},
         {{"Left", "10"}, {"Top", "20"}, {"Height", "200"}, {"Width", "300"}, {"Visible", "1"}}},
        {{{-5, 0, 300, 200}, true, false, 180, false, false},
         {{"Left", "0"}, {"Top", "0"}, {"Height", "200"}, {"Width", "300"}, {"Visible", "0"}}},
        {{{10, 20, 300, 200}, false, true, 180, false, false}, {{"Visible", "1"}}},
        {{{10, 20, 300, 200}, true, true, 9, false, false}, {}},
        {{{10, 20, 300, 200}, true, true, 10, true, false},
         {{"Left", "10"}, {"Top", "20"}, {"Height", "200"}, {"Width", "300"}, {"Visible", "1"}, {"Maximized", "0"}}},
        {{{10, 20, 300, 200}, false, true, 500, true, true}, {{"Visible", "1"}, {"Maximized", "1"}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LayoutValues(row.snapshot), row.values) << row.snapshot.clientHeight;
    }
}

// The second save has a client height of only 5, so it writes nothing. The geometry and visibility
// from the first save survive it.
TEST(FormLayoutTest, SaveThenReadGivesTheSameGeometry) {
    platform::test::TempFolder folder;
    platform::IniFile ini(folder.Path() + "Vorlix.ini");
    const FormGeometry geometry{33, 44, 321, 123};
    SaveFormLayout(ini, "formSpikes", {geometry, true, true, 100, false, false});
    EXPECT_EQ(ReadFormGeometry(ini, "formSpikes"), geometry);
    SaveFormLayout(ini, "formSpikes", {{0, 0, 1, 1}, true, false, 5, false, false});
    EXPECT_EQ(ReadFormGeometry(ini, "formSpikes"), geometry);
    EXPECT_TRUE(ReadFormVisible(ini, "formSpikes"));
}

}  // namespace
}  // namespace vorlix::app
