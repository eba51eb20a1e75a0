// An epoch file on disk: headerless little-endian float32, appended with one POSIX write per epoch.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace vorlix::engine {

static_assert(std::endian::native == std::endian::little, "epoch files hold little-endian float32");

/// An open epoch file for appending. Writes are unbuffered, so readers see each epoch once written.
class PcmFile {
public:
    /// Makes a closed file.
    PcmFile() = default;
    /// Closes the file.
    ~PcmFile();
    PcmFile(const PcmFile&) = delete;
    PcmFile& operator=(const PcmFile&) = delete;

    /// Creates (or truncates) the file; throws VxError on failure.
    void Create(const std::string& fileName);
    /// Opens an existing file for appending at its end; throws VxError on failure.
    void OpenAppend(const std::string& fileName);
    /// Closes the file (nothing when closed).
    void Close();
    /// True while a file is open.
    bool IsOpen() const;
    /// Appends the samples; throws VxError when not all of them reach the file, leaving none of them in it.
    void Append(const float* samples, std::size_t count);

    /// Reads count float32 samples at the byte offset; throws VxError with the message when the file
    /// is shorter than offset + 4 * count bytes or cannot be read.
    static void Read(const std::string& fileName, std::uint64_t offset, float* samples, std::size_t count,
                     const char* shortFileMessage);

private:
    void Open(const std::string& fileName, int flags);

    int fd_ = -1;
    std::string fileName_;
};

}  // namespace vorlix::engine
