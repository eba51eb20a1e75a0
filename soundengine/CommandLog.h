// The engine's command log: a ring of lines, an optional set-up log file and the process log file.
#pragma once

#include "platform/core/PriorityMutex.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlix::soundengine {

/// Thread-safe log of commands, SimControl calls and engine events. The ring keeps at most its
/// capacity of lines and at most kMaxBytes of line text and kept samples together, dropping the
/// oldest lines (with their samples) first; the newest line always stays.
class CommandLog {
public:
    /// Bytes of line text and kept samples the ring holds at most.
    static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

    /// Opens $MURVANEVX_LOG when set.
    CommandLog();

    /// Appends one line "seq wall_ms clock block thread | text"; returns its sequence number.
    uint64_t add(int64_t clock, int64_t block, std::string_view thread, std::string_view text);
    /// Keeps a "loadmem"'s samples under the line's sequence number.
    void keepData(uint64_t seq, std::vector<double> data);
    /// Appends the line of a "loadmem" as add does, its text followed by " #hash=<FNV-1a-64 of the
    /// samples' bytes>", and keeps the samples, which it shares with their other user; returns its sequence
    /// number. The hash is worked out when the line is first written to a file or read.
    uint64_t addLoad(int64_t clock, int64_t block, std::string_view thread, std::string_view text,
                     std::shared_ptr<const std::vector<double>> data);
    /// Writes the kept samples of a line as float64; false when none are kept.
    bool writeData(uint64_t seq, const std::string& path) const;
    /// Up to `max` lines with sequence number >= `from`, joined by '\n'.
    std::string lines(uint64_t from, std::size_t max) const;
    /// Empties the ring and the kept data.
    void clear();
    /// Sets the ring size.
    void setCapacity(std::size_t entries);
    /// Appends lines also to this file until closeSetupFile().
    void openSetupFile(const std::string& path);
    /// Stops appending to the set-up's file.
    void closeSetupFile();
    /// Counts one "wait;timeout=0" poll instead of logging it.
    void countPoll();

private:
    struct Line {
        uint64_t seq;
        std::string text;
        bool hashPending = false;  // the text still lacks the hash of the kept samples
    };
    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

    std::string header(uint64_t seq, int64_t clock, int64_t block, std::string_view thread) const;
    std::string hashSuffix(uint64_t seq) const;
    void flushPolls(int64_t clock, int64_t block);
    void write(const std::string& line);
    void push(uint64_t seq, std::string line);
    void trim();

    mutable platform::PriorityMutex mutex_;  // the engine thread logs its events
    std::deque<Line> ring_;
    std::map<uint64_t, std::shared_ptr<const std::vector<double>>> data_;
    std::size_t capacity_ = 100000;
    std::size_t bytes_ = 0;
    uint64_t nextSeq_ = 1;
    uint64_t polls_ = 0;
    FilePtr setupFile_{nullptr, std::fclose};
    FilePtr processFile_{nullptr, std::fclose};
};

}  // namespace vorlix::soundengine
