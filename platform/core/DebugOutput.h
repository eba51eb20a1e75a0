// The debugger output: one thread-safe sink for diagnostics (stderr, a file, or a capture for tests).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::platform {

/// Writes one line to the debug sink; callable from any thread, also from audio threads.
///
/// The sink's mutex is held only to copy the current target or to append to a capture, never during
/// I/O: the line goes out with one write(2) call afterwards, so an audio thread waits at most for
/// another thread's pointer copy plus its own write to stderr or the file. A trailing line end is
/// added when missing.
void DebugOutput(std::string_view text);
/// Writes the line only for the first caller whose exchange of flag from false to true succeeds;
/// returns true when this call wrote it.
bool DebugOutputOnce(std::atomic<bool>& flag, std::string_view text);
/// Sends later lines to the file (appended, created 0600); an empty name goes back to stderr.
/// Throws VxError when the file cannot be opened.
void SetDebugOutputFile(const std::string& fileName);

/// Collects debug lines in memory while it lives (for tests); lines then go nowhere else.
class DebugCapture {
public:
    /// Starts capturing; captures do not nest.
    DebugCapture();
    /// Stops capturing.
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    /// The lines captured so far, without line ends.
    std::vector<std::string> Lines() const;
    /// True when some captured line contains the text.
    bool Contains(std::string_view text) const;
    /// How many captured lines contain the text.
    int Count(std::string_view text) const;
};

}  // namespace vorlix::platform
