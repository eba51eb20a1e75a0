// A level 5 MAT file being written through matio: created, variables put one by one, closed.
#include "common/mat/MatFile.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

// Level 5 files start with a 128-byte header; each variable then starts with an 8-byte tag whose
// second 32-bit word (file byte order, little-endian here) counts the bytes after the tag.
constexpr std::uint64_t kHeaderBytes = 128;
constexpr std::uint64_t kTagBytes = 8;
static_assert(std::endian::native == std::endian::little, "tag words are read as little-endian");

}  // namespace

void MatFile::MatCloser::operator()(mat_t* mat) const noexcept { Mat_Close(mat); }

MatFile::MatFile(const std::string& path, const std::string& shownName, std::uint64_t maxVariableBytes)
    : shownName_(shownName), maxVariableBytes_(maxVariableBytes), size_(kHeaderBytes) {
    mat_.reset(Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5));
    if (mat_ == nullptr) {
        throw platform::VxError("Cannot create MAT file '" + shownName_ + "'");
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        mat_.reset();
        throw platform::VxError("Cannot create MAT file '" + shownName_ + "'");
    }
}

MatFile::~MatFile() {
    mat_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void MatFile::PutVariable(const std::string& name, matvar_t& array) {
    const std::string writeError = "Error writing variable '" + name + "' to MAT file '" + shownName_ + "'";
    if (mat_ == nullptr) {
        throw platform::VxError(writeError);
    }
    std::free(array.name);
    array.name = ::strdup(name.c_str());
    errno = 0;
    const bool written = array.name != nullptr && Mat_VarWrite(mat_.get(), &array, MAT_COMPRESSION_NONE) == 0;
    // The system's reason of a failed write ("No space left on device"), kept before anything else runs.
    const int writeErrno = errno;
    const std::string failed = writeErrno == 0 ? writeError : writeError + ": " + std::strerror(writeErrno);
    if (!written) {
        throw platform::VxError(failed);
    }
    // matio reports no failed fwrite; compare the file with the byte count of the variable's tag.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < size_ + kTagBytes) {
        throw platform::VxError(failed);
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(st.st_size) - size_ - kTagBytes;
    if (bytes > maxVariableBytes_) {
        throw platform::VxError("Variable '" + name + "' is too large for MAT file '" + shownName_ + "'");
    }
    unsigned char tag[kTagBytes];
    if (::pread(fd_, tag, sizeof tag, static_cast<off_t>(size_)) != static_cast<ssize_t>(sizeof tag)) {
        throw platform::VxError(writeError);
    }
    const std::uint64_t tagBytes = std::uint64_t{tag[4]} | (std::uint64_t{tag[5]} << 8) |
                                   (std::uint64_t{tag[6]} << 16) | (std::uint64_t{tag[7]} << 24);
    if (tagBytes != bytes) {
        throw platform::VxError(failed);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

void MatFile::Close() {
    const std::string closeError = "Error writing MAT file '" + shownName_ + "'";
    if (mat_ == nullptr) {
        throw platform::VxError(closeError);
    }
    const int closed = Mat_Close(mat_.release());
    struct stat st {};
    const bool complete = closed == 0 && ::fstat(fd_, &st) == 0 &&
                          static_cast<std::uint64_t>(st.st_size) == size_ && ::fsync(fd_) == 0;
    if (!complete) {
        throw platform::VxError(closeError);
    }
}

}  // namespace vorlix::common
