// The one-time move of old calibration sections from "Vorlix.ini" into "calibration.ini".
#include "app/core/IniMigration.h"

#include <gtest/gtest.h>

#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

namespace vorlix::app {
namespace {

// Each Profile gets its own temporary folder holding both ini files, so no two test cases share a
// file; the members start in declaration order, and the folder comes before the two ini files that
// use its path.
struct Profile {
    platform::test::TempFolder folder;
    platform::IniFile main{folder.Path() + "Vorlix.ini"};
    platform::IniFile calibration{folder.Path() + "calibration.ini"};
};

// The mapping as shown: "Calibration_" plus a suffix becomes "IR_" plus that suffix with its case
// kept, an empty suffix becomes "IR_EMPTY", and "Calibration" alone or followed by anything other
// than an underscore becomes "FFT".
TEST(IniMigrationTest, TargetSections) {
    EXPECT_EQ(MigratedCalibrationSection("Calibration_Room1.wav"), "IR_Room1.wav");
    EXPECT_EQ(MigratedCalibrationSection("Calibration_Room1.WAV"), "IR_Room1.WAV");
    EXPECT_EQ(MigratedCalibrationSection("Calibration"), "FFT");
    EXPECT_EQ(MigratedCalibrationSection("Calibration_"), "IR_EMPTY");
    EXPECT_EQ(MigratedCalibrationSection("CalibrationX"), "FFT");
}

// With no Version/Ini entry, all three calibration sections move under their mapped names and
// their keys keep their order. "Settings" stays because only section names are matched, not key
// names. The version then reads 1.
TEST(IniMigrationTest, VersionMissingMovesEveryCalibrationSection) {
    Profile p;
    p.main.WriteSectionValues("Calibration_Room1.wav", {{"Speaker Left", "1.5"}, {"Speaker Right", "2"}});
    p.main.WriteSectionValues("Calibration", {{"Speaker Left", "110"}});
    p.main.WriteSectionValues("Calibration_", {{"Speaker Right", "x"}});
    p.main.WriteSectionValues("Settings", {{"Calibration", "kept"}});
    MigrateIniVersion(p.main, p.calibration);

    EXPECT_EQ(p.calibration.ReadSectionValues("IR_Room1.wav"),
              (std::vector<std::string>{"Speaker Left=1.5", "Speaker Right=2"}));
    EXPECT_EQ(p.calibration.ReadString("FFT", "Speaker Left", ""), "110");
    EXPECT_EQ(p.calibration.ReadString("IR_EMPTY", "Speaker Right", ""), "x");
    EXPECT_FALSE(p.main.SectionExists("Calibration_Room1.wav"));
    EXPECT_FALSE(p.main.SectionExists("Calibration"));
    EXPECT_FALSE(p.main.SectionExists("Calibration_"));
    EXPECT_EQ(p.main.ReadString("Settings", "Calibration", ""), "kept");
    EXPECT_EQ(p.main.ReadInteger("Version", "Ini", 0), 1);
}

// Only a missing version starts the move. Yet after the call both "1" and "3" read back as 1, so a
// version of 3 is written back as 1 without moving anything.
TEST(IniMigrationTest, OtherVersionsMoveNothing) {
    for (const char* version : {"1", "3"}) {
        Profile p;
        p.main.WriteString("Version", "Ini", version);
        p.main.WriteSectionValues("Calibration_Room1.wav", {{"Speaker Left", "1.5"}});
        MigrateIniVersion(p.main, p.calibration);
        EXPECT_TRUE(p.main.SectionExists("Calibration_Room1.wav")) << version;
        EXPECT_FALSE(p.calibration.SectionExists("IR_Room1.wav")) << version;
        EXPECT_EQ(p.main.ReadInteger("Version", "Ini", 0), 1) << version;
    }
}

}  // namespace
}  // namespace vorlix::app
