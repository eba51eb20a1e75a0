// Builds "key=value;..." replies and copies them into the caller's buffer.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::soundengine {

/// Collects reply items; each key once, joined by ';' without a trailing ';'.
class ReplyWriter {
public:
    /// Appends one item.
    void add(std::string_view key, std::string_view value);
    /// Appends one integer item.
    void add(std::string_view key, long long value);
    /// Replaces the whole reply by raw text (the log lines).
    void setRaw(std::string text) { text_ = std::move(text); }
    /// The reply text so far.
    const std::string& text() const { return text_; }

    /// Copies a success reply into the buffer; 1 when it fits, else 0 with "error=reply too long".
    static int deliver(std::string_view reply, char* buffer, int size);
    /// Copies "error=<text>" (';' turned into ',') into the buffer, truncated when needed; returns 0.
    static int fail(std::string_view error, char* buffer, int size);

private:
    std::string text_;
};

}  // namespace vorlix::soundengine
