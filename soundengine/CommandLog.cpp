// The engine's command log: a ring of lines, an optional set-up log file and the process log file.
#include "soundengine/CommandLog.h"

#include <chrono>
#include <cstdlib>

namespace vorlix::soundengine {

namespace {

// Wall-clock milliseconds since the epoch for each header, separate from the sample clock that the
// caller passes in.
int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Hashes the raw bytes of the doubles, so values that compare equal but differ in bits, such as
// 0.0 and -0.0, hash differently.
uint64_t fnv1a(const double* data, std::size_t n)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n * sizeof(double); ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Bytes counted for a hash suffix not yet written: " #hash=" and the most digits a 64-bit value has.
constexpr std::size_t kHashSuffixBytes = 7 + 20;

}  // namespace

// The process log is appended to. An unset or empty variable, or a failed fopen, leaves no file,
// and write() then skips it.
CommandLog::CommandLog()
{
    if (const char* path = std::getenv("MURVANEVX_LOG"); path && *path) {
        processFile_.reset(std::fopen(path, "a"));
    }
}

// Header layout: sequence, wall ms, sample clock, block, thread, then " | " before the text.
std::string CommandLog::header(uint64_t seq, int64_t clock, int64_t block, std::string_view thread) const
{
    return std::to_string(seq) + " " + std::to_string(wallMs()) + " " + std::to_string(clock) + " " +
           std::to_string(block) + " " + std::string(thread) + " | ";
}

// Caller holds mutex_. Collapses the counted zero-timeout waits into one line with its own
// sequence number, placed ahead of the line being added. It does not trim; its callers do.
void CommandLog::flushPolls(int64_t clock, int64_t block)
{
    if (polls_ > 0) {
        std::string pollLine = header(nextSeq_, clock, block, "cmd") + "wait;timeout=0 x" + std::to_string(polls_);
        polls_ = 0;
        write(pollLine);
        push(nextSeq_++, std::move(pollLine));
    }
}

// Returns the sequence number of this line, which follows any flushed poll line: with 3 polls
// pending and nextSeq_ at 10, the poll line gets 10 and this line gets 11.
uint64_t CommandLog::add(int64_t clock, int64_t block, std::string_view thread, std::string_view text)
{
    std::lock_guard lock(mutex_);
    flushPolls(clock, block);
    uint64_t seq = nextSeq_++;
    std::string line = header(seq, clock, block, thread) + std::string(text);
    write(line);
    push(seq, std::move(line));
    trim();
    return seq;
}

// Keeps `data` under the line's sequence number, and counts it against the byte limit. `data` must
// not be null. With a file open, the hash is written now; otherwise it is deferred.
uint64_t CommandLog::addLoad(int64_t clock, int64_t block, std::string_view thread, std::string_view text,
                             std::shared_ptr<const std::vector<double>> data)
{
    std::lock_guard lock(mutex_);
    flushPolls(clock, block);
    uint64_t seq = nextSeq_++;
    std::string line = header(seq, clock, block, thread) + std::string(text);
    bytes_ += data->size() * sizeof(double);
    data_[seq] = std::move(data);
    if (setupFile_ || processFile_) {
        line += hashSuffix(seq);
        write(line);
        push(seq, std::move(line));
    } else {
        // The hash costs a few cycles per byte; nobody may ever read it.
        push(seq, std::move(line));
        // lines() appends the deferred suffix when it reads. The reserved kHashSuffixBytes keep
        // the byte budget as if the suffix were already written.
        ring_.back().hashPending = true;
        bytes_ += kHashSuffixBytes;
    }
    trim();
    return seq;
}

// at() needs the line's data to still be kept. trim() and clear() drop a line and its data
// together, so a pending line always has it.
std::string CommandLog::hashSuffix(uint64_t seq) const
{
    const std::vector<double>& data = *data_.at(seq);
    return " #hash=" + std::to_string(fnv1a(data.data(), data.size()));
}

void CommandLog::push(uint64_t seq, std::string line)
{
    bytes_ += line.size();
    ring_.push_back({seq, std::move(line)});
}

// Drops the oldest lines while there are too many entries or too many bytes, releasing their text,
// reserved suffix and kept data. The byte limit never removes the last line, so one oversized line
// stays.
void CommandLog::trim()
{
    while (ring_.size() > capacity_ || (bytes_ > kMaxBytes && ring_.size() > 1)) {
        const Line& oldest = ring_.front();
        bytes_ -= oldest.text.size() + (oldest.hashPending ? kHashSuffixBytes : 0);
        if (auto kept = data_.find(oldest.seq); kept != data_.end()) {
            bytes_ -= kept->second->size() * sizeof(double);
            data_.erase(kept);
        }
        ring_.pop_front();
    }
}

// Each line is flushed at once, so both files are current after every add.
void CommandLog::write(const std::string& line)
{
    for (std::FILE* file : {setupFile_.get(), processFile_.get()}) {
        if (file) {
            std::fputs(line.c_str(), file);
            std::fputc('\n', file);
            std::fflush(file);
        }
    }
}

// Attaches data to an existing line afterwards. It is ignored when the ring is empty, when the
// line is older than the oldest kept line, or when data is already kept; the first data wins.
void CommandLog::keepData(uint64_t seq, std::vector<double> data)
{
    std::lock_guard lock(mutex_);
    if (ring_.empty() || ring_.front().seq > seq || data_.count(seq) != 0) {
        return;
    }
    bytes_ += data.size() * sizeof(double);
    data_[seq] = std::make_shared<const std::vector<double>>(std::move(data));
    trim();
}

// Writes the raw doubles in native byte order with no header. An empty vector yields an empty file
// and true.
bool CommandLog::writeData(uint64_t seq, const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto it = data_.find(seq);
    if (it == data_.end()) {
        return false;
    }
    FilePtr file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    const std::vector<double>& data = *it->second;
    return data.empty() || std::fwrite(data.data(), sizeof(double), data.size(), file.get()) == data.size();
}

// Returns at most `max` lines whose sequence is `from` or later, in order, joined by newlines with
// no trailing one. A `max` of 0 gives an empty string.
std::string CommandLog::lines(uint64_t from, std::size_t max) const
{
    std::lock_guard lock(mutex_);
    std::string out;
    std::size_t count = 0;
    for (const Line& line : ring_) {
        if (line.seq < from || count == max) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        out += line.text;
        if (line.hashPending) {
            out += hashSuffix(line.seq);
        }
        ++count;
    }
    return out;
}

// nextSeq_ is kept, so sequence numbers keep rising after a clear. Pending polls are discarded,
// and the files stay open.
void CommandLog::clear()
{
    std::lock_guard lock(mutex_);
    ring_.clear();
    data_.clear();
    bytes_ = 0;
    polls_ = 0;
}

// Trims at once; a capacity of 0 empties the ring.
void CommandLog::setCapacity(std::size_t entries)
{
    std::lock_guard lock(mutex_);
    capacity_ = entries;
    trim();
}

// An empty path, or a failed open, leaves no set-up file.
void CommandLog::openSetupFile(const std::string& path)
{
    std::lock_guard lock(mutex_);
    setupFile_.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "a"));
}

void CommandLog::closeSetupFile()
{
    std::lock_guard lock(mutex_);
    setupFile_.reset();
}

// Only counts. The line is written by the next add or addLoad, with that call's clock and block.
void CommandLog::countPoll()
{
    std::lock_guard lock(mutex_);
    ++polls_;
}

}  // namespace vorlix::soundengine
