// The console program Vorlix2MAT run as scripts run it: printed messages and exit status.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "common/mat/tests/ResultFixture.h"
#include "common/mat/tests/ScipyDump.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::converter {
namespace {

namespace fs = std::filesystem;
using common::testing::ReadFile;
using common::testing::WriteFile;

// Each test writes four inputs into its folder: a valid result, a template, a document whose root
// is not Vorlix, and one whose Settings tag is never closed.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(Path("result_0001.xml"), common::testing::ResultXml());
        WriteFile(Path("template.xml"), common::testing::TemplateXml());
        WriteFile(Path("other.xml"), common::testing::ResultXml(common::testing::SpikeXml(1, 1, {1.0}), "Quandor"));
        WriteFile(Path("broken.xml"), "<Vorlix><Settings></Vorlix>");
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // Runs the program in the test folder; output and exit status.
    std::pair<std::string, int> Run(const std::string& arguments) const {
        // The program is looked up in VORLIX_PROGRAM_DIR, or in the current directory when it is
        // unset.
        const char* programDir = std::getenv("VORLIX_PROGRAM_DIR");
        const std::string program = std::string(programDir != nullptr ? programDir : ".") + "/Vorlix2MAT";
        const auto [output, status] =
            common::testing::RunCommand("cd '" + folder_.string() + "' && '" + program + "' " + arguments);
        // The wait status gives the exit code only when the shell exited normally; a program
        // killed by a signal reads as -1.
        return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    platform::test::TempFolder temp_;
    // The test files are written in the parent folder of temp_'s path.
    fs::path folder_ = fs::path(temp_.Path()).parent_path();
};

TEST_F(ConverterTest, PrintsMessagesAndFailsWithStatusOne) {
    struct Case {
        std::string arguments;
        std::string output;
        int status;
    };
    // "./result_0001.xml" resolves to the same absolute path as the source, so it is refused. The
    // missing output folder is reported by the writer with an absolute path and a trailing "/".
    const Case cases[] = {
        {"", "USAGE: Vorlix2MAT XMLFILE [MATFILE]\n", 0},
        {"other.xml", "An error occurred: 'other.xml' is not a Vorlix file\n", 1},
        {"template.xml", "An error occurred: file contains no result\n", 1},
        {"result_0001.xml missing/a.mat",
         "An error occurred: Output directory " + Path("missing") + "/ does not exist\n", 1},
        {"absent.xml", "An error occurred: XMLFile absent.xml not found\n", 1},
        {"broken.xml", "An error occurred: Start-end tags mismatch\n", 1},
        {"result_0001.xml ./result_0001.xml",
         "An error occurred: MATFILE " + Path("result_0001.xml") + " is the XMLFILE itself\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto [output, status] = Run(c.arguments);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(status, c.status);
    }
    // After all the failing runs the source document is unchanged, and the template produced no
    // MAT file.
    EXPECT_EQ(ReadFile(Path("result_0001.xml")), common::testing::ResultXml());
    EXPECT_FALSE(fs::exists(Path("template.mat")));
}

TEST_F(ConverterTest, WritesBesideTheDocumentByDefault) {
    const auto [output, status] = Run("result_0001.xml");
    EXPECT_EQ(output, "");
    EXPECT_EQ(status, 0);
    // Seven variables, the same as the seven names checked in the scipy listing below.
    EXPECT_EQ(common::testing::ReadMatFile(Path("result_0001.mat")).size(), 7u);

    // A named target is written in place of the default one.
    const auto [named, namedStatus] = Run("result_0001.xml out.mat");
    EXPECT_EQ(named, "");
    EXPECT_EQ(namedStatus, 0);
    EXPECT_EQ(common::testing::ReadMatFile(Path("out.mat")).size(), 7u);
}

TEST_F(ConverterTest, ScipyLoadsTheConvertedResult) {
    // The scipy check is skipped, not failed, on machines without scipy.
    if (!common::testing::HasScipy()) {
        GTEST_SKIP() << "scipy is not installed for /usr/bin/python3";
    }
    ASSERT_EQ(Run("result_0001.xml").second, 0);
    const std::vector<std::string> lines = common::testing::ScipyDump(Path("result_0001.mat"));
    ASSERT_FALSE(lines.empty());
    // scipy's first line lists the variable names in the order they were written.
    EXPECT_EQ(lines.front(), "variables Settings Parameters StimulusSequence Stimuli Spikes NonSelectedSpikes Epoches");
    const std::string spike =
        common::testing::DumpLine("Spikes[1].Data", 1, common::testing::kSpike2, common::testing::kSpike2.size());
    EXPECT_NE(std::find(lines.begin(), lines.end(), spike), lines.end());
}

}  // namespace
}  // namespace vorlix::converter
