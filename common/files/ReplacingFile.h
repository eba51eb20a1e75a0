// A new file that replaces a target whole or not at all, and leaves nothing behind when the writer dies.
#pragma once

#include <string>

namespace vorlix::common {

/// A file written beside a target and put in its place by one rename on Commit; without Commit the
/// target stays as it was. The file is made unnamed in the target's folder (O_TMPFILE), so that a
/// killed writer leaves nothing; where the file system has no unnamed files it gets a short name of
/// the pattern "<target name>.<16 hex digits>.tmp" (the target name cut to fit the file-name limit),
/// and such names left by earlier, killed programs are removed when the next file for the same
/// target is made. A target that exists keeps its mode; a target that is a symbolic link keeps the
/// link, and the file it points to is replaced.
class ReplacingFile {
public:
    /// How the file is made: unnamed where possible (falling back to a name), or always named.
    enum class Method { Unnamed, Named };

    /// Creates the empty file for the target; throws VxError "Cannot create a temporary file for
    /// '<target>'" on failure.
    explicit ReplacingFile(const std::string& target, Method method = Method::Unnamed);
    /// Closes the file; a file that was not committed is gone afterwards.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// A descriptor of the file, open for reading and writing.
    int Descriptor() const { return fd_; }

    /// A path that opens the same file (below /proc/self/fd for an unnamed file), for libraries
    /// that open files by name.
    const std::string& Path() const { return path_; }

    /// The file that Commit replaces: the target with symbolic links followed.
    const std::string& Target() const { return target_; }

    /// True when the file has no name until Commit.
    bool IsUnnamed() const { return unnamed_; }

    /// Flushes the file, puts it in place of the target and flushes the folder; throws VxError
    /// "Cannot replace '<target>'" on failure (the target then stays as it was).
    void Commit();

    /// The temporary name pattern's prefix for a file name: the name cut (at a character boundary)
    /// so that prefix + ".<16 hex digits>.tmp" fits the file-name limit of 255 bytes.
    static std::string TemporaryStem(const std::string& fileName);

private:
    bool OpenUnnamed();
    bool OpenNamed();
    std::string TemporaryPath() const;

    std::string target_;
    std::string folder_;
    std::string stem_;
    std::string path_;
    int fd_ = -1;
    bool unnamed_ = false;
    bool committed_ = false;
};

}  // namespace vorlix::common
