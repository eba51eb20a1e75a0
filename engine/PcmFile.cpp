// POSIX file access of the epoch files: unbuffered appends, positioned reads, 64-bit offsets.
#include "engine/PcmFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

std::string ErrnoText() {
    return std::strerror(errno);
}

// Closes a descriptor, retrying nothing: after EINTR the descriptor is released on Linux.
void CloseDescriptor(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

PcmFile::~PcmFile() {
    Close();
}

void PcmFile::Open(const std::string& fileName, int flags) {
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw VxError("Cannot open file \"" + fileName + "\". " + ErrnoText());
    }
    Close();
    fd_ = fd;
    fileName_ = fileName;
}

void PcmFile::Create(const std::string& fileName) {
    Open(fileName, O_WRONLY | O_CREAT | O_TRUNC);
}

void PcmFile::OpenAppend(const std::string& fileName) {
    Open(fileName, O_WRONLY | O_APPEND);
}

void PcmFile::Close() {
    CloseDescriptor(fd_);
    fd_ = -1;
}

bool PcmFile::IsOpen() const {
    return fd_ >= 0;
}

void PcmFile::Append(const float* samples, std::size_t count) {
    // Where this block begins: a block that does not reach the file whole is cut off again, so the
    // file keeps whole blocks only and later appends stay at their computed offsets.
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    const char* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(fd_, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            if (start >= 0 && left < count * sizeof(float)) {
                const int cut = ::ftruncate(fd_, start);
                static_cast<void>(cut);  // the write error is the one to report
            }
            const std::string reason = std::strerror(error);
            if (error == ENOSPC || error == EDQUOT) {
                throw VxError("The disk is full: cannot write to file \"" + fileName_ + "\" (" + reason + ")");
            }
            throw VxError("Cannot write to file \"" + fileName_ + "\". " + reason);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

void PcmFile::Read(const std::string& fileName, std::uint64_t offset, float* samples, std::size_t count,
                   const char* shortFileMessage) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw VxError("Cannot open file \"" + fileName + "\". " + ErrnoText());
    }
    struct stat info {};
    const std::uint64_t bytes = count * sizeof(float);
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < offset + bytes) {
        CloseDescriptor(fd);
        throw VxError(shortFileMessage);
    }
    char* target = reinterpret_cast<char*>(samples);
    std::uint64_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, target + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            CloseDescriptor(fd);
            throw VxError(shortFileMessage);
        }
        done += static_cast<std::uint64_t>(got);
    }
    CloseDescriptor(fd);
}

}  // namespace vorlix::engine
