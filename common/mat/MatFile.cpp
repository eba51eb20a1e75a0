// A level 5 MAT file being written through matio: created, variables put one by one, closed.
#include "common/mat/MatFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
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

// A struct array's tag is followed by these sub-elements: array flags, dimensions, name, field-name
// length and field names; its elements follow them. The dimensions come second, 1 x n as two words.
constexpr int kStructHeaderElements = 5;
constexpr std::size_t kDimensionsAt = kTagBytes + 16;
constexpr std::uint32_t kInt32Type = 5;
constexpr std::size_t kCopyBytes = std::size_t{1} << 20;

std::uint32_t Word(const unsigned char* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void SetWord(unsigned char* bytes, std::uint32_t value) { std::memcpy(bytes, &value, sizeof value); }

bool WriteAllAt(int fd, const unsigned char* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;  // nothing taken: the device is full
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::uint64_t FileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

MatFile::MatFile(const std::string& path, const std::string& shownName, std::uint64_t maxVariableBytes)
    : shownName_(shownName),
      maxVariableBytes_(maxVariableBytes),
      size_(kHeaderBytes) {
    // The scratch file lives in memory, so that emptying it for every variable costs no disk writes.
    scratch_ = ::memfd_create("vorlix-mat-variable", MFD_CLOEXEC);
    if (scratch_ < 0) {
        throw platform::VxError("Cannot create MAT file '" + shownName_ + "'");
    }
    scratchPath_ = "/proc/self/fd/" + std::to_string(scratch_);
    // matio writes the file's header; the variables are appended to it from the scratch file.
    mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
    const bool created = mat != nullptr && Mat_Close(mat) == 0;
    if (created) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (!created || fd_ < 0 || FileSize(fd_) != kHeaderBytes) {
        if (fd_ >= 0) ::close(fd_);
        ::close(scratch_);
        throw platform::VxError("Cannot create MAT file '" + shownName_ + "'");
    }
}

MatFile::~MatFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    ::close(scratch_);
}

void MatFile::ThrowWriteError(const std::string& name, int error) const {
    const std::string text = "Error writing variable '" + name + "' to MAT file '" + shownName_ + "'";
    // The system's reason of a failed write of the file ("No space left on device").
    throw platform::VxError(error == 0 ? text : text + ": " + std::strerror(error));
}

void MatFile::ThrowTooLarge(const std::string& name) const {
    throw platform::VxError("Variable '" + name + "' is too large for MAT file '" + shownName_ + "'");
}

void MatFile::CheckSize(std::uint64_t bytes, const std::string& name) const {
    if (bytes > maxVariableBytes_) ThrowTooLarge(name);
}

std::uint64_t MatFile::Stage(const std::string& name, matvar_t& array) {
    if (closed_) ThrowWriteError(name);
    std::free(array.name);
    array.name = ::strdup(name.c_str());
    if (array.name == nullptr) ThrowWriteError(name);
    mat_t* mat = Mat_CreateVer(scratchPath_.c_str(), nullptr, MAT_FT_MAT5);
    if (mat == nullptr) ThrowWriteError(name);
    const bool written = Mat_VarWrite(mat, &array, MAT_COMPRESSION_NONE) == 0;
    if (Mat_Close(mat) != 0 || !written) ThrowWriteError(name);
    // matio reports no failed fwrite; compare the file with the byte count of the variable's tag.
    const std::uint64_t size = FileSize(scratch_);
    if (size < kHeaderBytes + kTagBytes) ThrowWriteError(name);
    unsigned char tag[kTagBytes];
    Read(kHeaderBytes, tag, sizeof tag, name);
    const std::uint64_t bytes = size - kHeaderBytes - kTagBytes;
    CheckSize(bytes, name);
    if (Word(tag + 4) != bytes) ThrowWriteError(name);
    return size - kHeaderBytes;
}

void MatFile::Read(std::uint64_t at, void* into, std::size_t bytes, const std::string& name) const {
    if (::pread(scratch_, into, bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes)) {
        ThrowWriteError(name);
    }
}

void MatFile::Append(std::uint64_t from, std::uint64_t bytes, const std::string& name) {
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kCopyBytes)));
    while (bytes > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size()));
        Read(from, buffer.data(), n, name);
        if (!WriteAllAt(fd_, buffer.data(), n, size_)) ThrowWriteError(name, errno);
        from += n;
        bytes -= n;
        size_ += n;
    }
}

void MatFile::PutVariable(const std::string& name, matvar_t& array) {
    Append(kHeaderBytes, Stage(name, array), name);
}

void MatFile::BeginPieces(const std::string& name) {
    pieceName_ = name;
    pieceStart_ = size_;
    pieceHeader_.clear();
    pieceElements_ = 0;
    pieceBytes_ = 0;
}

void MatFile::PutPiece(matvar_t& piece) {
    const std::uint64_t bytes = Stage(pieceName_, piece);
    // The header runs from the tag to the end of the field names; small elements take 8 bytes.
    std::uint64_t header = kTagBytes;
    for (int k = 0; k < kStructHeaderElements; ++k) {
        unsigned char tag[kTagBytes];
        if (header + kTagBytes > bytes) ThrowWriteError(pieceName_);
        Read(kHeaderBytes + header, tag, sizeof tag, pieceName_);
        const std::uint32_t first = Word(tag);
        header += kTagBytes + ((first >> 16) != 0 ? 0 : (std::uint64_t{Word(tag + 4)} + 7) / 8 * 8);
    }
    if (header > bytes) ThrowWriteError(pieceName_);
    if (pieceHeader_.empty()) {
        pieceHeader_.resize(static_cast<std::size_t>(header));
        Read(kHeaderBytes, pieceHeader_.data(), pieceHeader_.size(), pieceName_);
        if (Word(&pieceHeader_[kDimensionsAt]) != kInt32Type || Word(&pieceHeader_[kDimensionsAt + 4]) != 8 ||
            Word(&pieceHeader_[kDimensionsAt + 8]) != 1) {
            ThrowWriteError(pieceName_);
        }
        // Written again with the final counts by EndPieces.
        Append(kHeaderBytes, header, pieceName_);
    } else if (header != pieceHeader_.size()) {
        ThrowWriteError(pieceName_);
    }
    Append(kHeaderBytes + header, bytes - header, pieceName_);
    pieceBytes_ += bytes - header;
    pieceElements_ += piece.rank == 2 ? piece.dims[0] * piece.dims[1] : 0;
    CheckSize(pieceHeader_.size() - kTagBytes + pieceBytes_, pieceName_);
}

void MatFile::EndPieces() {
    if (pieceHeader_.empty()) return;
    const std::uint64_t bytes = pieceHeader_.size() - kTagBytes + pieceBytes_;
    CheckSize(bytes, pieceName_);
    if (pieceElements_ > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        ThrowTooLarge(pieceName_);
    }
    SetWord(&pieceHeader_[4], static_cast<std::uint32_t>(bytes));
    SetWord(&pieceHeader_[kDimensionsAt + 12], static_cast<std::uint32_t>(pieceElements_));
    if (!WriteAllAt(fd_, pieceHeader_.data(), pieceHeader_.size(), pieceStart_)) {
        ThrowWriteError(pieceName_, errno);
    }
    pieceHeader_.clear();
}

void MatFile::Close() {
    const std::string closeError = "Error writing MAT file '" + shownName_ + "'";
    if (closed_) {
        throw platform::VxError(closeError);
    }
    closed_ = true;
    if (FileSize(fd_) != size_ || ::fsync(fd_) != 0) {
        throw platform::VxError(closeError);
    }
}

}  // namespace vorlix::common
