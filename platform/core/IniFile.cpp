// Ini file on disk with Windows profile semantics; every write reaches the disk at once.
#include "platform/core/IniFile.h"

#include "platform/core/VxError.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

// What identifies one version of the file on disk.
struct FileStamp {
    // A missing file has exists false and every other field zero, so any two stamps of a missing
    // file compare equal.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // This is the modification time in nanoseconds, seconds times 10^9 plus the nanosecond part: 5
    // s and 250 ns give 5000000250.
    std::int64_t mtimeNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// Builds the stamp of an existing file. It is used both for the cache check in Refresh and for the
// stamps kept after loads and writes, so both sides compare the same fields.
FileStamp StampOf(const struct stat& st) {
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Wall-clock time on the same scale as mtimeNs, so Remember can subtract the two.
std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// File times come from a coarse clock: a file changed less than this before it was read may change
// again with the same time stamp, so such a cache is not trusted.
constexpr std::int64_t kRacyWindowNs = 2000000000;

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    // Takes ownership of fd. A negative value from a failed open owns nothing and is never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor back and stops owning it, so Replace can close it itself and check what
    // close returns.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Appends until read returns 0 at end of file and retries calls interrupted by a signal. Any other
// error returns false with errno still set for the caller's message.
bool ReadAll(int fd, std::string& content) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// Loops because write may accept fewer bytes than asked; each pass drops the accepted bytes from
// the front of data.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Gives the folder to fsync after the rename: "." for a bare name, "/" for a file directly under
// the root ("/a.ini"), otherwise everything before the last slash ("cfg/a.ini" gives "cfg").
std::string FolderOf(const std::string& fileName) {
    const auto slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// All the mutable members are guarded by mutex. Read and Write both take it before they touch
// document, stamp or trusted, so const readers may still refresh the cache.
struct IniFile::State {
    std::string fileName;
    unsigned createMode;
    mutable std::mutex mutex;
    mutable IniDocument document;
    mutable FileStamp stamp;
    mutable bool trusted = false;  // the cache may be reused while the stamp is unchanged

    // Brings the cache up to date with the disk; reads that fail leave an empty document.
    void Refresh() const {
        struct stat st {};
        // A file that cannot be stat'ed reads as empty and is marked trusted. A later read stats
        // again and reloads once the file appears, because its stamp then differs.
        if (::stat(fileName.c_str(), &st) != 0) {
            document = IniDocument();
            stamp = FileStamp{};
            trusted = true;
            return;
        }
        // Reuse needs both conditions: an untrusted cache is reloaded even when the stamp is
        // unchanged.
        if (trusted && StampOf(st) == stamp) {
            return;
        }
        std::string content;
        FileStamp loaded;
        // The stamp kept comes from fstat on the opened descriptor. It therefore describes the
        // content actually read, even if the file was replaced between the stat above and the
        // open.
        LoadFromDisk(content, loaded);
        document = IniDocument(content);
        Remember(loaded);
    }

    // Reads the file; a missing file is empty. Throws VxError when it exists but cannot be read.
    void LoadFromDisk(std::string& content, FileStamp& loaded) const {
        Descriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT) {
                loaded = FileStamp{};
                return;
            }
            throw VxError("Unable to read " + fileName + ": " + ErrnoText(errno));
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), content)) {
            throw VxError("Unable to read " + fileName + ": " + ErrnoText(errno));
        }
        loaded = StampOf(st);
    }

    void Remember(const FileStamp& loaded) const {
        stamp = loaded;
        // A file modified at 10.0 s and loaded at 11.5 s is only 1.5 s old, so trusted stays false
        // and the next read reloads despite an equal stamp. Loaded at 12.5 s, the same file is
        // trusted.
        trusted = !loaded.exists || NowNs() - loaded.mtimeNs > kRacyWindowNs;
    }

    // Runs a look-up on the current content; read errors look like an empty file.
    template <typename F>
    auto Read(F&& lookUp) const {
        // The one mutex serialises reads and writes on this object, so lookUp sees a document that
        // no other thread is replacing.
        std::lock_guard lock(mutex);
        try {
            Refresh();
        } catch (const VxError&) {
            document = IniDocument();
            trusted = false;
        }
        // The document is passed as const so a look-up cannot alter the cache.
        return lookUp(static_cast<const IniDocument&>(document));
    }

    // Applies an edit to the file's current content under the file lock and replaces the file.
    void Write(const std::function<void(IniDocument&)>& edit) {
        std::lock_guard lock(mutex);
        // The lock lives in a separate file because the target is replaced by rename. A lock taken
        // on the target would stay with the old inode.
        const std::string lockName = fileName + ".lock";
        Descriptor lockFd(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lockFd.get() < 0) {
            Fail(errno);
        }
        // Waits until every other holder of the lock releases it; a call interrupted by a signal
        // is retried.
        while (::flock(lockFd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                Fail(errno);
            }
        }
        std::string content;
        FileStamp loaded;
        // The file is re-read under the lock rather than taken from the cache, so changes other
        // processes made since the last read are kept.
        LoadFromDisk(content, loaded);
        IniDocument edited(content);
        edit(edited);
        std::string text = edited.Text();
        // An edit that changes nothing, such as deleting an absent key, leaves an existing file
        // untouched. A missing file is still written, so it gets created.
        if (loaded.exists && text == content) {
            document = std::move(edited);
            Remember(loaded);
            return;
        }
        unsigned mode = createMode;
        if (loaded.exists) {
            struct stat st {};
            if (::stat(fileName.c_str(), &st) != 0) {
                Fail(errno);
            }
            // The rename alone would replace the file whatever its own permissions are. This check
            // is what refuses an existing file that is not writable.
            if ((st.st_mode & S_IWUSR) == 0 || ::access(fileName.c_str(), W_OK) != 0) {
                Fail(EACCES);
            }
            // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits,
            // which fchmod does not take.
            mode = st.st_mode & 07777;
        }
        // The stamp is taken by fstat on the temporary file. Rename keeps its inode, size and
        // mtime, so the stamp matches what the next Refresh stats.
        const FileStamp written = Replace(text, mode);
        document = std::move(edited);
        Remember(written);
    }

    // Writes a temporary file beside the target, syncs it and renames it over the target.
    FileStamp Replace(const std::string& text, unsigned mode) const {
        const std::string folder = FolderOf(fileName);
        std::string temp = fileName + ".tmp.XXXXXX";
        // mkostemp fills in XXXXXX in temp and creates the file exclusively. Placing it in the
        // target's folder keeps the rename within one file system.
        Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            Fail(errno);
        }
        struct stat st {};
        // fsync runs before the rename, so the target name never points at content that is not yet
        // on disk.
        if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0 ||
            ::fstat(fd.get(), &st) != 0) {
            // errno is saved first because unlink may overwrite it.
            const int error = errno;
            ::unlink(temp.c_str());
            Fail(error);
        }
        // close is checked because some file systems report write errors only at close. The rename
        // swaps the name in one step, so readers see either the old file or the new one.
        if (::close(fd.release()) != 0 || ::rename(temp.c_str(), fileName.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            Fail(error);
        }
        // Syncing the folder makes the rename itself durable. Failure here is ignored because the
        // new content is already in place.
        Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0) {
            ::fsync(dir.get());
        }
        return StampOf(st);
    }

    [[noreturn]] void Fail(int error) const {
        throw VxError("Unable to write to " + fileName + ": " + ErrnoText(error));
    }
};

// Nothing is read here; the first read or write is what touches the disk.
IniFile::IniFile(std::string fileName, unsigned createMode) : state_(std::make_unique<State>()) {
    state_->fileName = std::move(fileName);
    state_->createMode = createMode;
}

IniFile::~IniFile() = default;

const std::string& IniFile::FileName() const {
    return state_->fileName;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return state_->Read([&](const IniDocument& doc) { return doc.Value(section, key).value_or(std::string(def)); });
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A single key goes through the batched path, so it gets the same name checks, lock, re-read
    // and atomic replace.
    WriteSectionValues(section, {IniPair(std::string(key), std::string(value))});
}

// " -42 " gives -42 and "$FF" or "0xff" gives 255. "-2147483648" is accepted, while "2147483648"
// fails the final range check. "0x" alone stays in base 10 and fails at the 'x'.
bool IniFile::ParseInteger(std::string_view text, int& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses a second sign, as in "--1" or "$+1", and a prefix with no digits, such as "$".
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return false;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    std::int64_t result = 0;
    if (base == 16) {
        // Hex texts name the 32-bit pattern, as the run-time library reads them ("$FFFFFFFF" is -1).
        if (magnitude > 0xFFFFFFFFu) {
            return false;
        }
        // "$FFFFFFFF" becomes -1 here, and "-$FFFFFFFF" becomes 1 after the sign is applied.
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        result = negative ? -result : result;
    } else {
        // 2147483648 is let through so that "-2147483648" can reach INT32_MIN. Its positive form
        // is refused by the range check below.
        if (magnitude > 2147483648u) {
            return false;
        }
        result = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    if (result < INT32_MIN || result > INT32_MAX) {
        return false;
    }
    value = static_cast<int>(result);
    return true;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    // An empty default makes a missing key fail ParseInteger, so the result falls back to def.
    const std::string text = ReadString(section, key, "");
    int value = 0;
    return ParseInteger(text, value) ? value : def;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    char buffer[16];
    // 16 characters hold the longest int, "-2147483648", which has 11.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(section, key, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // A value that is present but not an integer also gives def: "yes" reads as def, while "2"
    // reads as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
    return state_->Read([&](const IniDocument& doc) { return doc.HasSection(section); });
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return state_->Read([&](const IniDocument& doc) { return doc.Value(section, key).has_value(); });
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    return state_->Read([&](const IniDocument& doc) { return doc.Keys(section); });
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
    return state_->Read([&](const IniDocument& doc) { return doc.KeyValueLines(section); });
}

std::vector<std::string> IniFile::ReadSections() const {
    return state_->Read([&](const IniDocument& doc) { return doc.Sections(); });
}

std::vector<std::string> IniFile::RawSectionLines(std::string_view section) const {
    return state_->Read([&](const IniDocument& doc) { return doc.RawSectionLines(section); });
}

void IniFile::EraseSection(std::string_view section) {
    state_->Write([&](IniDocument& doc) { doc.EraseSection(section); });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    state_->Write([&](IniDocument& doc) { doc.DeleteKey(section, key); });
}

void IniFile::WriteSectionValues(std::string_view section, const std::vector<IniPair>& values) {
    state_->Write([&](IniDocument& doc) { doc.SetValues(section, values); });
}

void IniFile::ReplaceSection(std::string_view section, const std::vector<IniPair>& values) {
    // The name is checked before any lock or read, so a bad name fails without touching the disk.
    // Erase and set run as one edit, so other processes never see the section missing.
    IniDocument::CheckSectionName(section);
    state_->Write([&](IniDocument& doc) {
        doc.EraseSection(section);
        doc.SetValues(section, values);
    });
}

}  // namespace vorlix::platform
