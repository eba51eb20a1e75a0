// Result folders and documents: index probing, sub-path and fixed-folder checks, and safe deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/ResultFolders.h"
#include "platform/core/VxError.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::app {
namespace {

namespace fs = std::filesystem;

// Matches an action that throws VxError with exactly this message.
auto Refuses(const std::string& message) { return ::testing::ThrowsMessage<platform::VxError>(::testing::StrEq(message)); }

// Every test gets a fresh temporary base with a "Results/" root made in SetUp. The one
// ResultFolders object remembers the folders it made, which DeleteDirectory later relies on.
class ResultFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root);
    }

    // Writes one byte, which creates the file or truncates an existing one.
    void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Replaces every occurrence of the temporary root with "%R/", so expectations do not depend on
    // where the temporary folder lies. Because root ends in "/", the replacement keeps the
    // separator.
    std::string Strip(std::string text) const {
        for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root)) text.replace(at, root.size(), "%R/");
        return text;
    }

    // base must stay declared before root, since members start in declaration order and root is
    // built from base.
    platform::test::TempFolder base;
    std::string root = base / "Results/";
    ResultFolders folders;
};

// Only "x_" followed by exactly four digits counts. x_12, x_00010, xx_0005 and x_abcd are ignored,
// so the highest index is 3 and the new folder is x_0004, zero-padded and ending in "/".
TEST_F(ResultFoldersTest, NewFolderIsOneAboveTheHighestIndex) {
    for (const char* name : {"x_0001", "x_0003", "x_12", "x_00010", "xx_0005", "x_abcd", "x_0000"}) {
        fs::create_directory(root + name);
    }
    // y_0002 is a file, yet it still takes index 2, so "y" continues at 3.
    Touch(root + "y_0002");
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "x")), "%R/x_0004/");
    EXPECT_TRUE(fs::is_directory(root + "x_0004"));
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "x")), "%R/x_0005/");
    // Any entry of that name takes its index, a file too.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "y")), "%R/y_0003/");
    // Missing parents are made; backslashes separate folders.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "a/b")), "%R/a/b_0001/");
    // A backslash splits folders like a slash, so "a\\b" lands in the same "a/" folder and
    // continues at index 2.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "a\\b")), "%R/a/b_0002/");
    // The empty name yields "_0001" directly under the root. With a trailing slash, the name part
    // inside "c/" is empty.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "")), "%R/_0001/");
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "c/")), "%R/c/_0001/");
}

// z_9999 is outside the counted range, so "z" starts at 0001. Once z_9998 exists the next index
// would be 9999, which is refused; the free indices 0002..9997 are never reused.
TEST_F(ResultFoldersTest, IndexLimitIsRefusedAndNothingIsReused) {
    fs::create_directory(root + "z_9999");
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "z")), "%R/z_0001/");
    fs::create_directory(root + "z_9998");
    EXPECT_THAT([&] { folders.MakeResultFolder(root, "z"); },
                Refuses("Result path index limit reached: '" + root + "z_9998' exists"));
    // The index below the limit still gives the last folder.
    fs::create_directory(root + "w_9997");
    // w_9997 still allows w_9998, the last folder index given.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "w")), "%R/w_9998/");
    // The root holds exactly z_9999, z_0001, z_9998, w_9997 and w_9998, so the refused call made
    // nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 5);
}

// Absolute, parent-escaping, drive and UNC forms are all refused with the same message by both
// calls. "a/.." is refused even though it would end at the root itself.
TEST_F(ResultFoldersTest, SubPathsStayBelowTheRoot) {
    for (const char* bad : {"/etc", "..", "../x", "a/../../b", "a\\..\\b", "a/..", "C:\\x", "\\x", "\\\\server\\x"}) {
        const std::string message = std::string("Invalid result sub path '") + bad + "'";
        EXPECT_THAT([&] { folders.MakeResultFolder(root, bad); }, Refuses(message));
        EXPECT_THAT([&] { ResultFolders::FixedResultFolder(root, bad); }, Refuses(message));
    }
    // "." segments inside a path are dropped, but FixedResultFolder refuses "." on its own.
    EXPECT_EQ(Strip(folders.MakeResultFolder(root, "./x/./y")), "%R/x/y_0001/");
    EXPECT_THAT([&] { ResultFolders::FixedResultFolder(root, "."); }, Refuses("Invalid result sub path '.'"));
    // The base still holds only "Results", so no refused path left anything behind outside the
    // root.
    EXPECT_EQ(std::distance(fs::directory_iterator(base.Path()), fs::directory_iterator()), 1);
}

// A fixed folder is returned with a trailing slash and forward slashes, whether it exists or not.
TEST_F(ResultFoldersTest, FixedFolderMustNotHoldAMeasurement) {
    fs::create_directories(root + "fixed/sub");
    EXPECT_EQ(Strip(ResultFolders::FixedResultFolder(root, "fixed")), "%R/fixed/");
    EXPECT_EQ(Strip(ResultFolders::FixedResultFolder(root, "fixed\\sub\\")), "%R/fixed/sub/");
    EXPECT_EQ(Strip(ResultFolders::FixedResultFolder(root, "missing")), "%R/missing/");
    // Each of these files alone makes the folder count as holding a measurement: epoches.pcm, or a
    // result_*.xml name in any case. "result_x.xml" counts too, so a numeric index is not needed
    // here.
    for (const char* file : {"epoches.pcm", "RESULT_0002.XML", "result_x.xml"}) {
        fs::create_directories(root + "held");
        Touch(root + "held/" + file);
        EXPECT_THAT([&] { ResultFolders::FixedResultFolder(root, "held"); },
                    Refuses("Result path '" + root + "held' already holds a measurement"))
            << file;
        // The folder is removed between rounds, so each file triggers the refusal on its own.
        fs::remove_all(root + "held");
    }
}

// An empty folder has highest index 0 and is offered result_0001.xml. result_9999.xml and
// result_02.xml are not counted, so the highest index is 2 and the next name is 0003.
TEST_F(ResultFoldersTest, DocumentNamesFollowTheHighestIndex) {
    const std::string folder = root + "r_0001/";
    fs::create_directory(folder);
    EXPECT_EQ(ResultFolders::HighestDocument(folder).Index, 0);
    EXPECT_EQ(Strip(ResultFolders::NewDocumentName(folder)), "%R/r_0001/result_0001.xml");
    Touch(folder + "result_0002.xml");
    Touch(folder + "result_0001.xml");
    Touch(folder + "result_9999.xml");
    Touch(folder + "result_02.xml");
    EXPECT_EQ(Strip(ResultFolders::NewDocumentName(folder)), "%R/r_0001/result_0003.xml");
    // An upper-case extension counts, and FileName keeps the case found on disk. DocumentName
    // always writes a lower-case ".xml".
    Touch(folder + "result_0004.XML");
    const ResultDocument highest = ResultFolders::HighestDocument(folder);
    EXPECT_EQ(highest.Index, 4);
    EXPECT_EQ(Strip(highest.FileName), "%R/r_0001/result_0004.XML");
    EXPECT_EQ(Strip(ResultFolders::DocumentName(folder, 7)), "%R/r_0001/result_0007.xml");
}

// With no document present, the first name comes back without asking. Once one exists the callback
// is asked: reply 6 overwrites the highest document, reply 7 takes the next index, and reply 2
// gives an empty string.
TEST_F(ResultFoldersTest, SavingAsksBeforeItOverwrites) {
    const std::string folder = root + "r_0001/";
    fs::create_directory(folder);
    int asked = 0;
    // Each callback counts its calls in asked, which it captures by reference, so asked must
    // outlive the callbacks.
    auto answer = [&](int reply) {
        return [&asked, reply] {
            ++asked;
            return reply;
        };
    };
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, false, answer(6)), folder + "result_0001.xml");
    EXPECT_EQ(asked, 0);
    Touch(folder + "result_0001.xml");
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, false, answer(7)), folder + "result_0002.xml");
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, false, answer(6)), folder + "result_0001.xml");
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, false, answer(2)), "");
    EXPECT_EQ(asked, 3);
    // "result_save" takes a new index without asking.
    Touch(folder + "result_0002.xml");
    // The silent form takes the next index and never calls the callback.
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, true, answer(6)), folder + "result_0003.xml");
    EXPECT_EQ(asked, 3);
    // At the last index only the overwrite remains.
    Touch(folder + "result_9998.xml");
    // With result_9998.xml the highest, overwriting is still allowed, but a new index would be
    // 9999 and is refused.
    EXPECT_EQ(ResultFolders::ChooseDocumentName(folder, false, answer(6)), folder + "result_9998.xml");
    EXPECT_THAT([&] { ResultFolders::ChooseDocumentName(folder, false, answer(7)); },
                Refuses("Result document index limit reached: '" + folder + "result_9998.xml' exists"));
}

// DeleteDirectory removes the epoch files and returns true only when the folder itself is gone as
// well, so a second call on the same path returns false.
TEST_F(ResultFoldersTest, DeletesOnlyTheEpochFilesOfItsOwnFolders) {
    const std::string made = folders.MakeResultFolder(root, "run");
    Touch(made + "epoches.pcm");
    Touch(made + "probemics.pcm");
    EXPECT_TRUE(folders.CanDelete(made));
    EXPECT_TRUE(folders.DeleteDirectory(made));
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(folders.DeleteDirectory(made));

    // A folder holding a document in any case of its extension stays whole.
    const std::string saved = folders.MakeResultFolder(root, "run");
    Touch(saved + "epoches.pcm");
    // Any .xml file in any case counts as a saved document: CanDelete is false and not even the
    // epoch file is removed.
    Touch(saved + "Notes.XML");
    EXPECT_FALSE(folders.CanDelete(saved));
    EXPECT_FALSE(folders.DeleteDirectory(saved));
    EXPECT_TRUE(fs::exists(saved + "epoches.pcm"));

    // Other files stay, and so does the folder.
    const std::string other = folders.MakeResultFolder(root, "run");
    Touch(other + "epoches.pcm");
    Touch(other + "mine.dat");
    // The epoch file is removed but mine.dat stays, so the folder remains and the call returns
    // false.
    EXPECT_FALSE(folders.DeleteDirectory(other));
    EXPECT_FALSE(fs::exists(other + "epoches.pcm"));
    EXPECT_TRUE(fs::exists(other + "mine.dat"));

    // Folders not made here, an empty path and the root are never touched.
    fs::create_directory(root + "foreign");
    Touch(root + "foreign/epoches.pcm");
    // This object did not make "foreign", so it is refused even though it holds only an epoch
    // file.
    EXPECT_FALSE(folders.DeleteDirectory(root + "foreign/"));
    EXPECT_FALSE(folders.DeleteDirectory(""));
    EXPECT_FALSE(folders.DeleteDirectory(root));
    EXPECT_TRUE(fs::exists(root + "foreign/epoches.pcm"));
}

// Both cases involve links: an epoch file that is a link, and a made folder replaced by a
// directory link. In neither case does the file outside the root get removed.
TEST_F(ResultFoldersTest, NeverDeletesThroughALink) {
    const std::string outside = base / "outside/";
    fs::create_directory(outside);
    Touch(outside + "epoches.pcm");

    // The epoch file is a link: the linked file stays.
    const std::string made = folders.MakeResultFolder(root, "link");
    fs::create_symlink(outside + "epoches.pcm", made + "epoches.pcm");
    EXPECT_FALSE(folders.DeleteDirectory(made));
    EXPECT_TRUE(fs::exists(outside + "epoches.pcm"));

    // The folder itself was replaced by a link to another folder.
    const std::string replaced = folders.MakeResultFolder(root, "link");
    fs::remove(replaced);
    // The trailing slash is cut off so the link takes the folder's own name. CanDelete then
    // refuses the path even though this object made it.
    fs::create_directory_symlink(outside, replaced.substr(0, replaced.size() - 1));
    EXPECT_FALSE(folders.CanDelete(replaced));
    EXPECT_FALSE(folders.DeleteDirectory(replaced));
    EXPECT_TRUE(fs::exists(outside + "epoches.pcm"));
}

}  // namespace
}  // namespace vorlix::app
