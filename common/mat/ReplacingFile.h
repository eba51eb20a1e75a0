// A temporary file beside a target that replaces the target by rename only when it is complete.
#pragma once

#include <string>

namespace vorlix::common {

/// A fresh file in the target's folder; Commit renames it over the target, otherwise it is removed.
class ReplacingFile {
public:
    /// Creates an empty, uniquely named file in the target's folder; throws VxError on failure.
    explicit ReplacingFile(const std::string& target);
    /// Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// The path of the temporary file to write.
    const std::string& Path() const { return path_; }

    /// Renames the temporary file over the target and flushes the folder; throws VxError on failure.
    void Commit();

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
};

}  // namespace vorlix::common
