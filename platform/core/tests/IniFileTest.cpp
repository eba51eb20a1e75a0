// Tests of the ini layer: profile semantics, refusals, atomic writes and other processes' writes.
#include "platform/core/IniFile.h"

#include "platform/core/VxError.h"
#include "platform/testsupport/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

using test::TempFolder;
using ::testing::ElementsAre;

// Holds the file text before the edit (empty means no file), the edit to make, and the exact bytes
// expected afterwards.
struct EditCase {
    const char* name;
    const char* before;
    std::function<void(IniFile&)> edit;
    const char* after;
};

// Section and key names match without regard to case, and the file keeps the spelling it already
// has. Comments and lines without '=' are kept, while a key line that is rewritten loses its
// blanks ("  x = 1 " becomes "x=0").
TEST(IniFile, EditsKeepOtherLinesAndFollowProfileRules) {
    const std::vector<EditCase> cases = {
        {"existing key replaced in place, key spelling kept", "[A]\nKey=1\nOther=2\n",
         [](IniFile& f) { f.WriteString("a", "KEY", "5"); }, "[A]\nKey=5\nOther=2\n"},
        {"new key goes after the section's last line, before the blank line", "[A]\nx=1\n\n[B]\ny=2\n",
         [](IniFile& f) { f.WriteString("A", "z", "3"); }, "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"new section appended after one empty line", "[A]\nx=1\n",
         [](IniFile& f) { f.WriteInteger("B", "n", -12); }, "[A]\nx=1\n\n[B]\nn=-12\n"},
        {"new file", "", [](IniFile& f) { f.WriteBool("S", "On", true); }, "[S]\nOn=1\n"},
        {"comments and odd lines kept byte for byte", "; top\n[A]\n;c=1\nno equals\n  x = 1 \n",
         [](IniFile& f) { f.WriteBool("A", "X", false); }, "; top\n[A]\n;c=1\nno equals\nx=0\n"},
        {"CR LF file rewritten with LF", "[A]\r\nx=1\r\n", [](IniFile& f) { f.WriteString("A", "y", "2"); },
         "[A]\nx=1\ny=2\n"},
        {"erase section with its lines", "[A]\nx=1\n\n[B]\ny=2\n\n[C]\nz=3\n",
         [](IniFile& f) { f.EraseSection("b"); }, "[A]\nx=1\n\n[C]\nz=3\n"},
        {"delete key", "[A]\nx=1\ny=2\n", [](IniFile& f) { f.DeleteKey("A", "X"); }, "[A]\ny=2\n"},
        {"batch write: replace, append, repeated key replaced in place",
         "[F]\nLin=0\n", [](IniFile& f) {
             // "49" comes twice: the second write replaces the first in place, so 49=0.1 stays
             // before 50=0.5.
             f.WriteSectionValues("F", {{"Lin", "1"}, {"49", "0"}, {"50", "0.5"}, {"49", "0.1"}});
         },
         "[F]\nLin=1\n49=0.1\n50=0.5\n"},
        {"replace section moves it to the end with only the new keys", "[f]\nold=1\n\n[G]\ng=1\n",
         [](IniFile& f) { f.ReplaceSection("F", {{"Lin", "1"}, {"HiPass", "100"}}); },
         "[G]\ng=1\n\n[F]\nLin=1\nHiPass=100\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string file = dir / "a.ini";
        if (*c.before != '\0') {
            TempFolder::WriteFile(file, c.before);
        }
        IniFile ini(file);
        c.edit(ini);
        EXPECT_EQ(TempFolder::Read(file), c.after);
    }
}

// Values lose their surrounding blanks and one pair of outer quotes, while inner quotes stay. Of
// two "name" keys only the first counts. Keys before any header belong to no section, and section
// names are trimmed ("[ other ]" reads as "other").
TEST(IniFile, ReadsFollowProfileRules) {
    TempFolder dir;
    const std::string file = dir / "r.ini";
    TempFolder::WriteFile(file,
                      "x=outside\n"
                      "[Main]\n"
                      "  Name =  \"quoted value\"  \n"
                      "Single='a'\n"
                      "Inner=say \"hi\"\n"
                      "Empty=\n"
                      "; Comment=1\n"
                      "name=second\n"
                      "Text=µs ok\n"
                      "[ other ]\n"
                      "k=v\n"
                      "[MAIN]\n"
                      "late=1\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("main", "NAME", "-"), "quoted value");
    EXPECT_EQ(ini.ReadString("Main", "Single", "-"), "a");
    EXPECT_EQ(ini.ReadString("Main", "Inner", "-"), "say \"hi\"");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "-"), "");
    EXPECT_TRUE(ini.ValueExists("Main", "Empty"));
    EXPECT_FALSE(ini.ValueExists("Main", "; Comment"));
    EXPECT_EQ(ini.ReadString("Main", "Text", "-"), "µs ok");
    EXPECT_EQ(ini.ReadString("Other", "k", "-"), "v");
    // Only the first [Main] header counts, so "late" under [MAIN] is not found.
    EXPECT_EQ(ini.ReadString("Main", "late", "-"), "-") << "a repeated section header does not count";
    EXPECT_EQ(ini.ReadString("Main", "x", "-"), "-");
    EXPECT_EQ(ini.ReadString("Missing", "x", "def"), "def");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("x"));
    EXPECT_THAT(ini.ReadSections(), ElementsAre("Main", "other"));
    EXPECT_THAT(ini.ReadSection("main"), ElementsAre("Name", "Single", "Inner", "Empty", "Text"));
    EXPECT_THAT(ini.ReadSectionValues("main"),
                ElementsAre("Name=quoted value", "Single=a", "Inner=say \"hi\"", "Empty=", "Text=µs ok"));
    // Raw lines are only trimmed at their ends: they keep the duplicate "name=second" and leave
    // out the comment line.
    EXPECT_THAT(ini.RawSectionLines("MAIN"),
                ElementsAre("Name =  \"quoted value\"", "Single='a'", "Inner=say \"hi\"", "Empty=", "name=second",
                            "Text=µs ok"));
}

// Integers accept blanks, a sign, and "$" or "0x" hex. Hex is taken as 32 bits, so $FFFFFFFF reads
// as -1. Out-of-range numbers, fractions and trailing text give the default 99. As a bool only "0"
// reads false here, and with the default true every other text gives true.
TEST(IniFile, IntegersAndBoolsAreLocaleFree) {
    struct Case {
        const char* text;
        int integer;  // ReadInteger with default 99
        bool boolean; // ReadBool with default true
    };
    const std::vector<Case> cases = {
        {"12", 12, true},          {" -5 ", -5, true},      {"+7", 7, true},
        {"0", 0, false},           {"$FF", 255, true},      {"0x10", 16, true},
        {"$FFFFFFFF", -1, true},   {"1.5", 99, true},       {"1,5", 99, true},
        {"abc", 99, true},         {"", 99, true},          {"2147483647", 2147483647, true},
        {"2147483648", 99, true},  {"-2147483648", -2147483647 - 1, true},
        {"12abc", 99, true},       {"- 1", 99, true},
    };
    TempFolder dir;
    IniFile ini(dir / "n.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ini.WriteString("N", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("N", "v", 99), c.integer);
        EXPECT_EQ(ini.ReadBool("N", "v", true), c.boolean);
    }
    // INT_MIN is spelled -2147483647 - 1 because 2147483648 does not fit an int literal. It is
    // written back as plain decimal.
    ini.WriteInteger("N", "i", -2147483647 - 1);
    ini.WriteBool("N", "b", false);
    EXPECT_EQ(ini.ReadString("N", "i", ""), "-2147483648");
    EXPECT_EQ(ini.ReadString("N", "b", ""), "0");
    EXPECT_FALSE(ini.ReadBool("N", "missing", false));
}

// Each bad name or value is tried alone and in a batch after a valid pair. The unchanged file
// shows that a batch with one bad pair writes nothing.
TEST(IniFile, RefusesNamesAndValuesThatWouldBreakTheFile) {
    struct Case {
        const char* name;
        std::string section;
        std::string key;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"LF in value", "S", "k", "a\nb"},
        {"CR in value", "S", "k", "a\rb"},
        {"NUL in value", "S", "k", std::string("a\0b", 3)},
        {"LF in key", "S", "k\nx", "v"},
        {"'=' in key", "S", "a=b", "v"},
        {"leading ';' in key", "S", ";k", "v"},
        {"leading '[' after blanks in key", "S", "  [k", "v"},
        {"empty key", "S", "  ", "v"},
        {"']' in section", "S]x", "k", "v"},
        {"LF in section", "S\n[T", "k", "v"},
        {"empty section", "", "k", "v"},
    };
    TempFolder dir;
    const std::string file = dir / "x.ini";
    TempFolder::WriteFile(file, "[S]\nk=old\n");
    IniFile ini(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), VxError);
        EXPECT_THROW(ini.WriteSectionValues(c.section, {{"ok", "1"}, {c.key, c.value}}), VxError);
        EXPECT_EQ(TempFolder::Read(file), "[S]\nk=old\n");
    }
}

// New files default to mode 0600, or to the mode given at creation (0644). A file that is
// rewritten keeps its current mode, so 0640 survives.
TEST(IniFile, FileModesAndWriteFailures) {
    TempFolder dir;
    const std::string settings = dir / "settings.ini";
    IniFile(settings).WriteString("A", "k", "v");
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string shared = dir / "shared.flt";
    IniFile(shared, 0644).WriteString("Filter", "Lin", "1");
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    IniFile(shared, 0644).WriteString("Filter", "0", "1");
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a replaced file keeps its mode";

    // Writing to a read-only file throws a message that starts with the path, and the old value
    // stays readable.
    ASSERT_EQ(::chmod(settings.c_str(), 0400), 0);
    try {
        IniFile(settings).WriteString("A", "k", "w");
        ADD_FAILURE() << "read-only file written";
    } catch (const VxError& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("Unable to write to " + settings));
    }
    EXPECT_EQ(IniFile(settings).ReadString("A", "k", ""), "v");

    // A file in a missing folder cannot be written, and reading it gives the default.
    EXPECT_THROW(IniFile(dir / "missing/folder.ini").WriteString("A", "k", "v"), VxError);
    EXPECT_EQ(IniFile(dir / "missing/folder.ini").ReadString("A", "k", "d"), "d");
}

// Runs body in a child process; true when it exited with 0.
bool InChild(const std::function<void()>& body) {
    // Exit code 1 marks an exception in the child. _exit skips the exit handlers and static
    // destructors copied from the test process. pid > 0 turns a failed fork into false.
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(IniFile, ReadsSeeEveryWriteOfAnotherProcess) {
    TempFolder dir;
    const std::string file = dir / "shared.ini";
    // Created before any write, so it has to notice each change made by another process.
    IniFile reader(file);
    EXPECT_EQ(reader.ReadString("S", "k", "none"), "none");
    // Same size every time and quick succession: neither the size nor a coarse time stamp may hide a change.
    for (int i = 0; i < 10; ++i) {
        const std::string value = "v" + std::to_string(i);
        ASSERT_TRUE(InChild([&] { IniFile(file).WriteString("S", "k", value); }));
        EXPECT_EQ(reader.ReadString("S", "k", "none"), value);
    }
    ASSERT_TRUE(InChild([&] { IniFile(file).EraseSection("S"); }));
    EXPECT_FALSE(reader.SectionExists("S"));
}

// Four processes write 40 keys each into three sections, e.g. p2k7 goes to P1 (7 % 3). All 160
// values must survive, and a lost write would read as -1.
TEST(IniFile, ProcessesWritingAtOnceLoseNothing) {
    TempFolder dir;
    const std::string file = dir / "race.ini";
    constexpr int kProcesses = 4;
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            IniFile ini(file);
            for (int k = 0; k < kKeys; ++k) {
                ini.WriteInteger("P" + std::to_string(k % 3), "p" + std::to_string(p) + "k" + std::to_string(k), k);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(file);
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            EXPECT_EQ(ini.ReadInteger("P" + std::to_string(k % 3), "p" + std::to_string(p) + "k" + std::to_string(k), -1), k);
        }
    }
    // Exactly three sections, so processes that start a section at the same moment do not create
    // it twice.
    EXPECT_THAT(ini.ReadSections(), ::testing::UnorderedElementsAre("P0", "P1", "P2"));
}

}  // namespace
}  // namespace vorlix::platform
