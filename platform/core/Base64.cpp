// Base64 codec of the result documents: standard alphabet, '=' padding, 76-character CR LF lines.
#include "platform/core/Base64.h"

#include "platform/core/VxError.h"

#include <array>
#include <bit>
#include <cstring>

namespace vorlix::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

static_assert(std::endian::native == std::endian::little, "doubles are stored little-endian");

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> data) {
    std::string plain;
    plain.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        plain += kAlphabet[(v >> 18) & 63];
        plain += kAlphabet[(v >> 12) & 63];
        plain += kAlphabet[(v >> 6) & 63];
        plain += kAlphabet[v & 63];
    }
    if (const std::size_t rest = data.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2) {
            v |= std::uint32_t{data[i + 1]} << 8;
        }
        plain += kAlphabet[(v >> 18) & 63];
        plain += kAlphabet[(v >> 12) & 63];
        plain += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        plain += '=';
    }
    std::string text;
    text.reserve(plain.size() + plain.size() / kLineLength * 2);
    for (std::size_t pos = 0; pos < plain.size(); pos += kLineLength) {
        if (pos > 0) {
            text += "\r\n";
        }
        text.append(plain, pos, kLineLength);
    }
    return text;
}

namespace {

bool IsSkipped(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// Bytes that the text can decode to at most: three per group of four characters above blank (the
// skipped characters are among those at or below it, and the others are refused before a group ends).
std::size_t DecodedBound(std::string_view text) {
    std::size_t below = 0;
    for (const char c : text) below += static_cast<unsigned char>(c) <= ' ' ? 1 : 0;
    return (text.size() - below) / 4 * 3;
}

constexpr std::size_t kTooLong = static_cast<std::size_t>(-1);

// Decodes the text into out, which has room for capacity bytes; returns the byte count, or kTooLong when
// the text decodes to more. Runs of whole groups of four alphabet characters take the direct path;
// anything else goes through the checks one character at a time.
std::size_t DecodeInto(std::string_view text, std::uint8_t* out, std::size_t capacity) {
    std::uint8_t* const first = out;
    std::uint8_t* const last = out + capacity;
    std::uint32_t group = 0;
    int count = 0;    // characters of the current group of four
    int padding = 0;  // '=' seen in the current group
    bool ended = false;
    const char* c = text.data();
    const char* const end = c + text.size();
    while (c != end) {
        while (count == 0 && !ended && end - c >= 4) {
            const std::int8_t a = kDecode[static_cast<unsigned char>(c[0])];
            const std::int8_t b = kDecode[static_cast<unsigned char>(c[1])];
            const std::int8_t d = kDecode[static_cast<unsigned char>(c[2])];
            const std::int8_t e = kDecode[static_cast<unsigned char>(c[3])];
            if ((a | b | d | e) < 0) break;
            if (last - out < 3) return kTooLong;
            const std::uint32_t v = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                                    (static_cast<std::uint32_t>(d) << 6) | static_cast<std::uint32_t>(e);
            out[0] = static_cast<std::uint8_t>(v >> 16);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            out[2] = static_cast<std::uint8_t>(v);
            out += 3;
            c += 4;
        }
        if (c == end) break;
        const char ch = *c++;
        if (IsSkipped(ch)) {
            continue;
        }
        if (ended) {
            throw VxError("Invalid Base64 data: text after the padding");
        }
        if (ch == '=') {
            if (count < 2) {
                throw VxError("Invalid Base64 data: misplaced '='");
            }
            ++padding;
            group <<= 6;
        } else {
            const std::int8_t value = kDecode[static_cast<unsigned char>(ch)];
            if (value < 0) {
                throw VxError("Invalid Base64 data: character code " + std::to_string(static_cast<unsigned char>(ch)));
            }
            if (padding > 0) {
                throw VxError("Invalid Base64 data: misplaced '='");
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        if (++count == 4) {
            if (last - out < 3 - padding) return kTooLong;
            *out++ = static_cast<std::uint8_t>(group >> 16);
            if (padding < 2) {
                *out++ = static_cast<std::uint8_t>(group >> 8);
            }
            if (padding < 1) {
                *out++ = static_cast<std::uint8_t>(group);
            }
            ended = padding > 0;
            group = 0;
            count = 0;
        }
    }
    if (count != 0) {
        throw VxError("Invalid Base64 data: length is not a multiple of 4");
    }
    return static_cast<std::size_t>(out - first);
}

}  // namespace

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> bytes(DecodedBound(text));
    bytes.resize(DecodeInto(text, bytes.data(), bytes.size()));
    return bytes;
}

std::string Base64EncodeDoubles(std::span<const double> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(double));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return Base64Encode(bytes);
}

std::vector<double> Base64DecodeDoubles(std::string_view text) {
    // Decoded straight into the doubles' storage; a bound that is no whole number of doubles rounds up.
    std::vector<double> values((DecodedBound(text) + sizeof(double) - 1) / sizeof(double));
    const std::size_t bytes =
        DecodeInto(text, reinterpret_cast<std::uint8_t*>(values.data()), values.size() * sizeof(double));
    if (bytes % sizeof(double) != 0) {
        throw VxError("Invalid Base64 data: " + std::to_string(bytes) + " bytes are no whole number of doubles");
    }
    values.resize(bytes / sizeof(double));
    return values;
}

bool Base64DecodeDoublesInto(std::string_view text, std::span<double> values) {
    const std::size_t bytes = values.size_bytes();
    return DecodeInto(text, reinterpret_cast<std::uint8_t*>(values.data()), bytes) == bytes;
}

}  // namespace vorlix::platform
