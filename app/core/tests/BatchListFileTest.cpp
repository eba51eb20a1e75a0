// Batch list files: reading the line rules, CR LF writing and the ".vxb" name.
#include "app/core/BatchListFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/VxError.h"

namespace vorlix::app {
namespace {

using Paths = std::vector<std::string>;

// Each row gives ParseBatchList a raw text and the paths it must return. The rows fix the line
// rules: CR LF and LF both split lines, and a missing final line end still yields the last line. A
// leading UTF-8 byte-order mark is dropped, and an empty line is kept as an empty item, while an
// empty text gives no item at all. Backslashes in relative paths become slashes, but drive-letter
// and UNC names keep theirs.
TEST(BatchListFile, ParseTable) {
    struct Row {
        const char* name;
        std::string text;
        Paths paths;
    };
    const Row rows[] = {
        {"empty", "", {}},
        {"CR LF with final line end", "a.xml\r\nb.xml\r\n", {"a.xml", "b.xml"}},
        {"LF only, no final line end", "a.xml\nb.xml", {"a.xml", "b.xml"}},
        {"byte-order mark", "\xEF\xBB\xBF" "a.xml\r\n", {"a.xml"}},
        {"empty middle line is an item", "a.xml\r\n\r\nb.xml\r\n", {"a.xml", "", "b.xml"}},
        {"only a line end", "\r\n", {""}},
        {"relative backslashes", "sub\\t\\a.xml\n", {"sub/t/a.xml"}},
        {"windows names kept", "C:\\t\\a.xml\n\\\\server\\a.xml\n", {"C:\\t\\a.xml", "\\\\server\\a.xml"}},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE adds the row's name to every failure from this loop body, so a failing row
        // can be told apart.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParseBatchList(row.text), row.paths);
    }
}

// An existing extension is replaced and a missing one is appended. A dot in a folder name
// ("/t.d/list") is not taken for an extension, and a name that already ends in ".vxb" stays as it
// is.
TEST(BatchListFile, FileNameGetsVxbExtension) {
    EXPECT_EQ(BatchListFileName("/t/list.txt"), "/t/list.vxb");
    EXPECT_EQ(BatchListFileName("/t/list"), "/t/list.vxb");
    EXPECT_EQ(BatchListFileName("/t.d/list"), "/t.d/list.vxb");
    EXPECT_EQ(BatchListFileName("list.vxb"), "list.vxb");
}

// The file is read back in binary mode so the exact bytes can be compared, with CR LF after every
// item including the empty one and the last. Only then does the test check the round trip through
// ReadBatchList.
TEST(BatchListFile, WriteReadRoundTripWithCrLf) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "batchlist";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "list.vxb").string();
    const Paths paths{"/t/a.xml", "", "b.xml"};
    WriteBatchList(file, paths);
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "/t/a.xml\r\n\r\nb.xml\r\n");
    EXPECT_EQ(ReadBatchList(file), paths);
    std::filesystem::remove_all(dir);
}

// The unary plus turns each capture-less lambda into a plain function pointer, so both have one
// type and fit in the initializer list. Each action must throw platform::VxError, and the message
// must quote the file name in single quotes and carry the system text "No such file or directory".
TEST(BatchListFile, UnreadableAndUnwritableFilesNameTheFile) {
    const std::string missing = "/nonexistent-folder/list.vxb";
    for (const auto& action : {+[](const std::string& f) { ReadBatchList(f); },
                               +[](const std::string& f) { WriteBatchList(f, {"a"}); }}) {
        try {
            action(missing);
            FAIL() << "no exception";
        } catch (const platform::VxError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("'" + missing + "'"), std::string::npos) << message;
            EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace vorlix::app
