// Layout keys: reading with the [Defaults] prefix rule and what is written for a closing window.
#include "app/core/FormLayout.h"

#include <gtest/gtest.h>

#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

namespace vorlix::app {
namespace {

TEST(FormLayoutTest, DefaultsPrefix) {
    EXPECT_EQ(LayoutDefaultsPrefix("Cluster_3"), "Cluster");
    EXPECT_EQ(LayoutDefaultsPrefix("Param_0_1"), "Param");
    EXPECT_EQ(LayoutDefaultsPrefix("_Cluster"), "_Cluster");
    EXPECT_EQ(LayoutDefaultsPrefix("formPSTH"), "formPSTH");
}

TEST(FormLayoutTest, ReadingFallsBackToDefaultsThenToFixedValues) {
    engine::test::TempFolder folder;
    platform::IniFile ini(folder.path + "Vorlix.ini");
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

TEST(FormLayoutTest, SaveThenReadGivesTheSameGeometry) {
    engine::test::TempFolder folder;
    platform::IniFile ini(folder.path + "Vorlix.ini");
    const FormGeometry geometry{33, 44, 321, 123};
    SaveFormLayout(ini, "formSpikes", {geometry, true, true, 100, false, false});
    EXPECT_EQ(ReadFormGeometry(ini, "formSpikes"), geometry);
    SaveFormLayout(ini, "formSpikes", {{0, 0, 1, 1}, true, false, 5, false, false});
    EXPECT_EQ(ReadFormGeometry(ini, "formSpikes"), geometry);
    EXPECT_TRUE(ReadFormVisible(ini, "formSpikes"));
}

}  // namespace
}  // namespace vorlix::app
