// Result folders and result document names: index probing, sub-path checks and the safe deletion rules.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vorlix::app {

/// A result document found in a result folder.
struct ResultDocument {
    int Index = 0;         ///< 1 .. 9998; 0 when the folder holds none
    std::string FileName;  ///< the existing file (its extension may differ in case)
};

/// Names, makes and deletes result folders. Folder texts carry a trailing '/'. Only folders made by
/// MakeResultFolder of this object are ever deleted, and of them only the epoch files.
class ResultFolders {
public:
    /// Highest folder and document index that is probed and made.
    static constexpr int kMaxIndex = 9998;

    /// root + subPath after '\' became '/', normalised; throws VxError "Invalid result sub path '<text>'"
    /// for an absolute or Windows path, a ".." component, or a folder outside root.
    static std::string CheckSubPath(const std::string& root, const std::string& subPath);
    /// The next result folder root + subPath + "_" + four digits: one above the highest existing index
    /// of 1 .. 9998, 1 when there is none; throws VxError when index 9998 exists.
    static std::string NextFolderName(const std::string& root, const std::string& subPath);
    /// The folder's name as shown to the user: without trailing '/'.
    static std::string ShownName(std::string folder);
    /// Makes the next result folder with its missing parents and remembers it; the new folder must not
    /// exist yet, else VxError "Cannot create result path '<folder>'". Returns the folder.
    std::string MakeResultFolder(const std::string& root, const std::string& subPath);
    /// The fixed result folder root + fixPath (checked as a sub path); throws VxError "Result path
    /// '<folder>' already holds a measurement" when it holds "epoches.pcm" or a result document.
    static std::string FixedResultFolder(const std::string& root, const std::string& fixPath);

    /// The result document of the highest index 1 .. 9998 in the folder ("result_" + four digits +
    /// ".xml", the extension in any case).
    static ResultDocument HighestDocument(const std::string& folder);
    /// Every result document of the folder, lowest index first.
    static std::vector<ResultDocument> Documents(const std::string& folder);
    /// The first result document of the folder that marks more than done epochs done, so that it relies
    /// on epochs of the folder's epoch file past them; a document that cannot be read counts as one, since
    /// what it relies on is unknown. Index 0 when none does.
    static ResultDocument DocumentRelyingOnEpochsPast(const std::string& folder, int done);
    /// folder + "result_" + four digits + ".xml".
    static std::string DocumentName(const std::string& folder, int index);
    /// The name one above the highest document; throws VxError when index 9998 exists.
    static std::string NewDocumentName(const std::string& folder);

    /// The name a saving writes: index 1 when the folder holds no document; with silentNewIndex one
    /// above the highest; otherwise askOverwrite decides: 6 (Yes) overwrites the highest document,
    /// 7 (No) takes one above it, any other answer cancels and gives "". Throws VxError when a new
    /// index would pass 9998.
    static std::string ChooseDocumentName(const std::string& folder, bool silentNewIndex,
                                          const std::function<int()>& askOverwrite);

    /// True when the folder was made here, is a real folder (not a link) and holds no ".xml" file in
    /// any case; false for an empty text.
    bool CanDelete(const std::string& folder) const;
    /// When CanDelete: removes "epoches.pcm" and "probemics.pcm" (regular files only) and then the
    /// folder when it is empty. True when the folder is gone.
    bool DeleteDirectory(const std::string& folder);

private:
    std::set<std::string> made_;
};

}  // namespace vorlix::app
