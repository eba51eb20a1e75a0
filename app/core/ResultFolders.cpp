// Result folders and result document names: index probing, sub-path checks and the safe deletion rules.
#include "app/core/ResultFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/model/MeasurementDocument.h"
#include "common/model/ResultEpoches.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::app {

namespace {

using platform::VxError;
namespace fs = std::filesystem;

// The first name alone marks a folder as holding a measurement in FixedResultFolder;
// DeleteDirectory removes both.
constexpr const char* kEpochFiles[] = {"epoches.pcm", "probemics.pcm"};
// askOverwrite answers; these two values are the Yes and No the header names, and any other value
// cancels.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Strips every trailing '/' but keeps a lone "/", so "/data/r_0001//" gives "/data/r_0001" and "/"
// stays "/".
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Zero-pads to four digits: 7 gives "0007", 9998 gives "9998"; the 16-byte buffer holds any int.
std::string FourDigits(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

// The index of a name made of prefix, four digits and suffix (suffix compared without case when
// suffixNoCase), 0 when it is no such name or the index lies outside 1 .. kMaxIndex.
int IndexOf(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The length must match exactly: "result_0012.xml" is 7 + 4 + 4 = 15 characters, so
    // "result_12.xml" or "result_00012.xml" is rejected before the digits are read.
    if (name.size() != prefix.size() + 4 + suffix.size() || !name.starts_with(prefix)) return 0;
    // An empty suffix, as NextFolderName passes, skips the extension check.
    if (!suffix.empty() && !platform::HasExtension(name, suffix)) return 0;
    int index = 0;
    for (char c : name.substr(prefix.size(), 4)) {
        if (c < '0' || c > '9') return 0;
        index = index * 10 + (c - '0');
    }
    // "0000" and "9999" parse but give 0, so they never count as existing indices.
    return index >= 1 && index <= ResultFolders::kMaxIndex ? index : 0;
}

// Calls action with every entry name of the folder; a folder that cannot be read has none.
template <class F>
void ForEachEntry(const std::string& folder, F action) {
    // The error_code forms never throw: a missing or unreadable folder gives no calls, and an
    // error while iterating ends the loop early.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        action(it->path().filename().string());
    }
}

// lstat does not follow a final link, so a link to a folder or file reports a link type and fails;
// a missing path also gives false.
bool IsLinkFree(const std::string& path, mode_t type) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

}  // namespace

std::string ResultFolders::CheckSubPath(const std::string& root, const std::string& subPath) {
    std::string text = subPath;
    // Backslashes become '/' before the checks, so "a\..\b" is caught by the ".." test below.
    std::replace(text.begin(), text.end(), '\\', '/');
    const std::string rootFolder = platform::AbsoluteFolder(root);
    // The Windows-path test looks at the text as given, the leading-'/' test at the converted
    // text.
    bool valid = !platform::IsWindowsPath(subPath) && !text.starts_with('/');
    for (const auto& part : fs::path(text)) valid = valid && part != "..";
    if (valid) {
        // A sample index is appended and the result normalised; it must still begin with root and
        // be longer than it, so the new folder lies strictly below root.
        const std::string folder = platform::AbsoluteFolder(rootFolder + text + "_0001");
        valid = folder.starts_with(rootFolder) && folder.size() > rootFolder.size();
    }
    if (!valid) throw VxError("Invalid result sub path '" + subPath + "'");
    // The returned prefix is root + converted text, not normalised; callers append "_" + four
    // digits.
    return rootFolder + text;
}

// Only the last component plus "_" is matched among the entries of its parent: with "cat_0001",
// "cat_0003" and "cat_x" present the result is "cat_0004"; gaps are not refilled and files count
// as well as folders.
std::string ResultFolders::NextFolderName(const std::string& root, const std::string& subPath) {
    const std::string prefix = CheckSubPath(root, subPath);
    const std::string base = platform::ExtractFileName(prefix) + "_";
    int highest = 0;
    // A parent that does not exist yet yields no entries, so the first index is 1.
    ForEachEntry(platform::ExtractFileDir(prefix), [&](const std::string& name) {
        highest = std::max(highest, IndexOf(name, base, ""));
    });
    // Refusing here keeps the new index within 1 .. 9998, the only range IndexOf recognises.
    if (highest == kMaxIndex) {
        throw VxError("Result path index limit reached: '" + prefix + "_" + FourDigits(kMaxIndex) + "' exists");
    }
    return platform::AbsoluteFolder(prefix + "_" + FourDigits(highest + 1));
}

std::string ResultFolders::ShownName(std::string folder) {
    return WithoutTrailingSlash(std::move(folder));
}

std::string ResultFolders::MakeResultFolder(const std::string& root, const std::string& subPath) {
    const std::string folder = NextFolderName(root, subPath);
    const std::string name = WithoutTrailingSlash(folder);
    std::error_code ec;
    // Missing parents are made first; an error here makes the next call fail too, since ec is then
    // set.
    fs::create_directories(fs::path(name).parent_path(), ec);
    // create_directory returns false for an existing folder, so a folder that appeared after the
    // probe is refused rather than reused.
    const bool created = !ec && fs::create_directory(name, ec) && !ec;
    if (!created) throw VxError("Cannot create result path '" + name + "'");
    // The normalised, slash-ended form is stored; CanDelete normalises its argument the same way
    // before the lookup.
    made_.insert(folder);
    return folder;
}

std::string ResultFolders::FixedResultFolder(const std::string& root, const std::string& fixPath) {
    const std::string folder = platform::AbsoluteFolder(CheckSubPath(root, fixPath));
    // A fixPath that normalises back to root itself is refused, so measurements never go straight
    // into root.
    if (folder == platform::AbsoluteFolder(root)) throw VxError("Invalid result sub path '" + fixPath + "'");
    bool holdsMeasurement = false;
    ForEachEntry(folder, [&](const std::string& name) {
        const std::string lower = [&] {
            std::string text = name;
            std::transform(text.begin(), text.end(), text.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
            return text;
        }();
        // Result documents match in any letter case (ASCII only), the epoch file only in exact
        // case; a missing or unreadable folder holds nothing and is accepted.
        holdsMeasurement = holdsMeasurement || name == kEpochFiles[0] ||
                           (lower.starts_with("result_") && lower.ends_with(".xml"));
    });
    if (holdsMeasurement) {
        throw VxError("Result path '" + WithoutTrailingSlash(folder) + "' already holds a measurement");
    }
    return folder;
}

ResultDocument ResultFolders::HighestDocument(const std::string& folder) {
    const std::vector<ResultDocument> documents = Documents(folder);
    // With no documents the result has Index 0 and an empty name, which ChooseDocumentName and
    // NewDocumentName read as "none".
    return documents.empty() ? ResultDocument{} : documents.back();
}

std::vector<ResultDocument> ResultFolders::Documents(const std::string& folder) {
    std::vector<ResultDocument> documents;
    const std::string path = platform::IncludeTrailingSlash(folder);
    ForEachEntry(path, [&](const std::string& name) {
        // The slash-ended folder is joined with the entry name, so FileName keeps the file's own
        // extension case.
        if (const int index = IndexOf(name, "result_", ".xml"); index > 0) documents.push_back({index, path + name});
    });
    std::sort(documents.begin(), documents.end(),
              [](const ResultDocument& a, const ResultDocument& b) { return a.Index < b.Index; });
    return documents;
}

ResultDocument ResultFolders::DocumentRelyingOnEpochsPast(const std::string& folder, int done) {
    for (const ResultDocument& document : Documents(folder)) {
        bool relies = true;
        try {
            common::MeasurementDocument read;
            // Only the spikes list is loaded, enough to count the epochs marked done.
            read.Load(document.FileName, common::MeasurementDocument::HeldLists::Spikes);
            relies = common::CountXMLEpoches(read, true) > done;
        } catch (const std::exception&) {
        }
        if (relies) return document;
    }
    return {};
}

std::string ResultFolders::DocumentName(const std::string& folder, int index) {
    return platform::IncludeTrailingSlash(folder) + "result_" + FourDigits(index) + ".xml";
}

std::string ResultFolders::NewDocumentName(const std::string& folder) {
    const ResultDocument highest = HighestDocument(folder);
    if (highest.Index == kMaxIndex) {
        throw VxError("Result document index limit reached: '" + highest.FileName + "' exists");
    }
    // With no document Index is 0, so the first name is "result_0001.xml".
    return DocumentName(folder, highest.Index + 1);
}

std::string ResultFolders::ChooseDocumentName(const std::string& folder, bool silentNewIndex,
                                              const std::function<int()>& askOverwrite) {
    const ResultDocument highest = HighestDocument(folder);
    // askOverwrite is never called when the folder is empty or silentNewIndex is set.
    if (highest.Index == 0 || silentNewIndex) return NewDocumentName(folder);
    // With highest index 3: Yes returns the existing "result_0003" file, No gives
    // "result_0004.xml", any other answer gives "".
    switch (askOverwrite()) {
        case kAnswerYes:
            return highest.FileName;
        case kAnswerNo:
            return NewDocumentName(folder);
        default:
            return "";
    }
}

bool ResultFolders::CanDelete(const std::string& folder) const {
    if (folder.empty()) return false;
    const std::string path = platform::AbsoluteFolder(folder);
    // The link test uses the name without '/', since a trailing slash would make lstat resolve a
    // link to the folder it points at.
    if (made_.count(path) == 0 || !IsLinkFree(WithoutTrailingSlash(path), S_IFDIR)) return false;
    bool holdsDocument = false;
    ForEachEntry(path, [&](const std::string& name) {
        // Any ".xml" entry blocks deletion, not only result documents.
        holdsDocument = holdsDocument || platform::HasExtension(name, ".xml");
    });
    return !holdsDocument;
}

bool ResultFolders::DeleteDirectory(const std::string& folder) {
    if (!CanDelete(folder)) return false;
    const std::string path = platform::AbsoluteFolder(folder);
    // Only these two names are removed, and only when they are regular files; unlink failures are
    // ignored.
    for (const char* name : kEpochFiles) {
        const std::string file = path + name;
        if (IsLinkFree(file, S_IFREG)) ::unlink(file.c_str());
    }
    // rmdir fails while any other entry remains; the folder then stays in made_ so a later call
    // may retry.
    if (::rmdir(WithoutTrailingSlash(path).c_str()) != 0) return false;
    made_.erase(path);
    return true;
}

}  // namespace vorlix::app
