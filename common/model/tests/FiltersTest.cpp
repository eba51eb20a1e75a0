// The filter definitions file: exact section text, reads, and the usable range of an output.
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "common/model/TQDFilters.h"

namespace vorlix::common {
namespace {

using test::ReadFile;

// Each test gets its own temporary folder holding Vorlix.ini and filters.ini. Section joins a
// section's lines, each followed by "\n", for exact comparison.
class Filters : public ::testing::Test {
protected:
    platform::test::TempFolder folder;
    platform::IniFile mainIni{folder / "Vorlix.ini"};
    TQDFilters filters{folder / "filters.ini", mainIni};

    std::string Section(const std::string& name) {
        std::string lines;
        for (const std::string& line : filters.Ini().ReadSectionValues(name)) lines += line + "\n";
        return lines;
    }
};

TEST_F(Filters, HiPassSection) {
    // The stray key written first must be gone after the write, so WriteHiPass replaces the whole
    // section.
    filters.Ini().WriteString("Out 1 - HIPASS", "77", "0.5");
    // The cut-off 100.7 is written as 100, with points at half of it (50) and one below that (49).
    filters.WriteHiPass("Out 1", 100.7);
    EXPECT_EQ(Section("Out 1 - HIPASS"), "Lin=1\nHiPass=100\n49=0\n50=0.251188643150958\n100=1\n");
    EXPECT_EQ(filters.ReadHiPass("Out 1"), 100);
    // A section that does not exist reads as -1.
    EXPECT_EQ(filters.ReadHiPass("Out 2"), -1);
}

// For the band pass, the points at half the lower and twice the upper edge carry the intermediate
// value, and one more hertz outward carries 0.
TEST_F(Filters, BandPassSectionAndSlopes) {
    filters.WriteBandPass("In 1", 300, 3000);
    EXPECT_EQ(Section("In 1 - BANDPASS"),
              "Lin=1\nMinFreq=300\nMaxFreq=3000\n149=0\n150=0.251188643150958\n300=1\n3000=1\n6000=0."
              "251188643150958\n6001=0\n");
    // The slope comes from the main file. With 6 there, the value at half the cut-off becomes
    // 0.501187233627272 instead of 0.251188643150958.
    mainIni.WriteInteger("Settings", "FilterdBperOctaveOutput", 6);
    filters.WriteHiPass("Out 1", 1000);
    EXPECT_EQ(filters.Ini().ReadString("Out 1 - HIPASS", "500", ""), "0.501187233627272");
    double lower = 0;
    double upper = 0;
    filters.ReadBandPass("In 1", lower, upper);
    EXPECT_EQ(lower, 300);
    EXPECT_EQ(upper, 3000);
    filters.DeleteBandPass("In 1");
    filters.DeleteHiPass("Out 1");
    // Deleting both sections leaves no section name with PASS in the file.
    EXPECT_EQ(ReadFile(folder / "filters.ini").find("PASS"), std::string::npos);
}

// Cut-offs are truncated: 1.5 gives 1, whose half truncates to 0, and no key below 0 is written.
// With 0.5 the half point and the cut-off would both be 0, so only "0=1" remains.
TEST_F(Filters, CutOffsBelowTwoHertzWriteNoNegativeOrRepeatedKeys) {
    filters.WriteHiPass("Out 1", 1.5);
    EXPECT_EQ(Section("Out 1 - HIPASS"), "Lin=1\nHiPass=1\n0=0.251188643150958\n1=1\n");
    filters.WriteHiPass("Out 2", 0.5);
    EXPECT_EQ(Section("Out 2 - HIPASS"), "Lin=1\nHiPass=0\n0=1\n");
    filters.WriteBandPass("In 1", 1, 100);
    EXPECT_EQ(Section("In 1 - BANDPASS"),
              "Lin=1\nMinFreq=1\nMaxFreq=100\n0=0.251188643150958\n1=1\n100=1\n200=0.251188643150958\n201=0\n");
}

// In these cases a high pass of 100 sets the lower end, and 50 holds without one. With no matching
// equalisation section the upper end is 24000 - 50 = 23950. In situ reads only the section named
// with " - INSITU", and otherwise only the plain one.
TEST_F(Filters, UsableRangeOfAnOutput) {
    struct Case {
        bool hiPass;
        const char* section;  // equalisation section written with MinFreq 50, MaxFreq 16000, or nullptr
        bool inSitu;
        double lower;
        double upper;
    };
    const Case cases[] = {
        {true, "Out 1", false, 100, 16000},         {false, nullptr, false, 50, 23950},
        {true, nullptr, false, 100, 23950},         {true, "Out 1 - INSITU", false, 100, 23950},
        {true, "Out 1 - INSITU", true, 100, 16000}, {false, "Out 1", true, 50, 23950},
    };
    for (const Case& c : cases) {
        // A separate file per case, named after the case's index, keeps sections from leaking into
        // the next case.
        TQDFilters fresh(folder / ("f" + std::to_string(&c - cases) + ".ini"), mainIni);
        if (c.hiPass) fresh.WriteHiPass("Out 1", 100);
        if (c.section != nullptr) {
            fresh.Ini().WriteString(c.section, "MinFreq", "50");
            fresh.Ini().WriteString(c.section, "MaxFreq", "16000");
        }
        double lower = 0;
        double upper = 0;
        fresh.GetFilterRange("Out 1", lower, upper, 24000, c.inSitu);
        EXPECT_EQ(lower, c.lower) << (&c - cases);
        EXPECT_EQ(upper, c.upper) << (&c - cases);
    }
}

}  // namespace
}  // namespace vorlix::common
