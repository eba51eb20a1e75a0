// Tests of the path helpers: document names, Windows names, folders and extensions.
#include "platform/core/Paths.h"

#include "platform/core/ProgramDir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

// Backslashes become slashes, "." and ".." are resolved, and relative names are joined to the
// folder, e.g. "..\\x\\a.wav" against /m/ gives /x/a.wav. Drive, UNC and drive-relative Windows
// names come back unchanged.
TEST(Paths, DocumentNamesResolveAgainstTheDocumentFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sub\\a.wav", "/m/sub/a.wav"},
        {"a.wav", "/m/a.wav"},
        {"..\\x\\a.wav", "/x/a.wav"},
        {"./b/../c.wav", "/m/c.wav"},
        {"/abs/./d/../e.wav", "/abs/e.wav"},
        {"C:\\a.wav", "C:\\a.wav"},
        {"\\\\server\\share\\a.wav", "\\\\server\\share\\a.wav"},
        {"d:rel.wav", "d:rel.wav"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ResolveDocumentName(name, "/m/"), expected) << name;
    }
    // A folder without a trailing slash gives the same result.
    EXPECT_EQ(ResolveDocumentName("a.wav", "/m"), "/m/a.wav");
}

// AbsoluteFolder always ends in '/', and IncludeTrailingSlash leaves an empty string empty.
// HasExtension ignores case, looks only at the last extension, and needs a dot in the name.
TEST(Paths, FoldersAndNames) {
    EXPECT_EQ(AbsoluteFolder("/a/b/../c"), "/a/c/");
    EXPECT_EQ(AbsoluteFolder("/a/b/"), "/a/b/");
    EXPECT_EQ(AbsolutePath("/a//b/./c"), "/a/b/c");
    EXPECT_EQ(AbsolutePath("rel"), (std::filesystem::current_path() / "rel").string());
    EXPECT_EQ(IncludeTrailingSlash("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(IncludeTrailingSlash(""), "");
    EXPECT_EQ(ExtractFileDir("/x/y/z.xml"), "/x/y/");
    EXPECT_EQ(ExtractFileDir("z.xml"), "");
    EXPECT_EQ(ExtractFileName("/x/y/z.xml"), "z.xml");
    EXPECT_TRUE(HasExtension("RESULT_0001.XML", ".xml"));
    EXPECT_TRUE(HasExtension("list.Vxb", ".vxb"));
    EXPECT_FALSE(HasExtension("result.xml.bak", ".xml"));
    EXPECT_FALSE(HasExtension("xml", ".xml"));
}

// Blanks, inner dots and non-ASCII letters are allowed. Empty and dot names, a leading dot,
// separators, "..", ';', "##", control characters and 256 bytes are refused.
TEST(Paths, PlainFolderNames) {
    for (const char* good : {"default", "lab2", "Lab 2", "a.b", "µ-profile"}) {
        EXPECT_TRUE(IsPlainFolderName(good)) << good;
    }
    for (const char* bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "a..b", "a;b", "a##b", "tab\there", "x\x7f"}) {
        EXPECT_FALSE(IsPlainFolderName(bad)) << bad;
    }
    EXPECT_FALSE(IsPlainFolderName(std::string(256, 'a')));
}

// ProgramDir is the executable's folder with its trailing slash. An override gets a slash added,
// and an empty override brings back the executable's folder.
TEST(ProgramDir, ComesFromTheExecutableUnlessOverridden) {
    const std::string exe = ProgramFile();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(ProgramDir(), exe.substr(0, exe.rfind('/') + 1));
    SetProgramDirOverride("/tmp/tree/bin");
    EXPECT_EQ(ProgramDir(), "/tmp/tree/bin/");
    SetProgramDirOverride("");
    EXPECT_EQ(ProgramDir(), exe.substr(0, exe.rfind('/') + 1));
}

}  // namespace
}  // namespace vorlix::platform
