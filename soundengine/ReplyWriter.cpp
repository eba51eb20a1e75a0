// Builds "key=value;..." replies and copies them into the caller's buffer.
#include "soundengine/ReplyWriter.h"

#include <algorithm>
#include <cstring>

namespace vorlix::soundengine {

void ReplyWriter::add(std::string_view key, std::string_view value)
{
    // The separator goes only between pairs: add("a","1"), add("b","2") gives "a=1;b=2".
    if (!text_.empty()) {
        text_ += ';';
    }
    text_.append(key);
    text_ += '=';
    text_.append(value);
}

void ReplyWriter::add(std::string_view key, long long value)
{
    add(key, std::to_string(value));
}

int ReplyWriter::deliver(std::string_view reply, char* buffer, int size)
{
    // With no usable buffer, only an empty reply counts as success.
    if (!buffer || size < 1) {
        return reply.empty() ? 1 : 0;
    }
    // One byte is kept for the terminator, so size 8 takes at most 7 characters.
    if (reply.size() + 1 > static_cast<std::size_t>(size)) {
        fail("reply too long", buffer, size);
        return 0;
    }
    std::memcpy(buffer, reply.data(), reply.size());
    buffer[reply.size()] = '\0';
    return 1;
}

int ReplyWriter::fail(std::string_view error, char* buffer, int size)
{
    if (!buffer || size < 1) {
        return 0;
    }
    std::string text = "error=" + std::string(error);
    // Semicolons become commas so the error cannot read as extra key=value pairs.
    std::replace(text.begin(), text.end(), ';', ',');
    // The error text is cut to fit the buffer, not refused.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
}

}  // namespace vorlix::soundengine
