// The debugger output: one thread-safe sink for diagnostics (stderr, a file, or a capture for tests).
#include "platform/core/DebugOutput.h"

#include "platform/core/VxError.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

// An output descriptor; a file's descriptor is closed when the last writer lets go of it.
class Target {
public:
    // Only descriptors that SetDebugOutputFile opened are owned and closed here; stderr is shared
    // with the rest of the process and is never closed.
    Target(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~Target() {
        if (owned_) {
            ::close(fd_);
        }
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Loops over partial writes and retries after EINTR. Any other error, or a write of zero
    // bytes, drops the rest of the line without a word, so a broken sink never throws into the
    // code that logs.
    void Write(std::string_view line) const {
        while (!line.empty()) {
            const ssize_t n = ::write(fd_, line.data(), line.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            line.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    bool owned_;
};

struct Sink {
    std::mutex mutex;
    // DebugOutput copies this pointer under the mutex and writes after releasing it. When
    // SetDebugOutputFile swaps in a new target meanwhile, the old Target stays alive until that
    // write ends, so its descriptor is not closed during the write.
    std::shared_ptr<const Target> target = std::make_shared<const Target>(STDERR_FILENO, false);
    bool capturing = false;
    std::vector<std::string> captured;
};

Sink& TheSink() {
    // A function-local static is built on first use under the language's thread-safe
    // initialisation, so logging works even before any setup call.
    static Sink sink;
    return sink;
}

}  // namespace

void DebugOutput(std::string_view text) {
    // One trailing '\n' is removed and one is added back, so "x" and "x\n" both go out as "x\n",
    // while "x\n\n" keeps an empty second line.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::string line(text);
    line += '\n';
    std::shared_ptr<const Target> target;
    {
        Sink& sink = TheSink();
        std::lock_guard lock(sink.mutex);
        if (sink.capturing) {
            // Captured lines are stored without their line end, which is what Lines promises.
            line.pop_back();
            sink.captured.push_back(std::move(line));
            return;
        }
        target = sink.target;
    }
    target->Write(line);
}

bool DebugOutputOnce(std::atomic<bool>& flag, std::string_view text) {
    // exchange returns the previous value, so among racing callers only the one that saw false
    // writes.
    if (flag.exchange(true, std::memory_order_acq_rel)) {
        return false;
    }
    DebugOutput(text);
    return true;
}

void SetDebugOutputFile(const std::string& fileName) {
    std::shared_ptr<const Target> target;
    if (fileName.empty()) {
        target = std::make_shared<const Target>(STDERR_FILENO, false);
    } else {
        // The file is opened before the lock is taken, so a slow open never stalls DebugOutput
        // callers.
        const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw VxError("Unable to open debug output file " + fileName + ": " + std::strerror(errno));
        }
        target = std::make_shared<const Target>(fd, true);
    }
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    // After the swap, the local holds the old target. It is destroyed after lock_guard (reverse
    // order of declaration), so any close of the old file happens outside the mutex.
    sink.target.swap(target);
}

DebugCapture::DebugCapture() {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.capturing = true;
    // Lines are cleared both when a capture starts and when it ends, so each capture sees only its
    // own lines.
    sink.captured.clear();
}

DebugCapture::~DebugCapture() {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    sink.capturing = false;
    sink.captured.clear();
}

std::vector<std::string> DebugCapture::Lines() const {
    Sink& sink = TheSink();
    std::lock_guard lock(sink.mutex);
    return sink.captured;
}

bool DebugCapture::Contains(std::string_view text) const {
    return Count(text) > 0;
}

int DebugCapture::Count(std::string_view text) const {
    int count = 0;
    // Lines() copies under the lock, and the search runs on that copy. It counts lines that
    // contain text anywhere, so an empty text counts every line.
    for (const auto& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

}  // namespace vorlix::platform
