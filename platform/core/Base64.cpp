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

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;    // characters of the current group of four
    int padding = 0;  // '=' seen in the current group
    bool ended = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
            continue;
        }
        if (ended) {
            throw VxError("Invalid Base64 data: text after the padding");
        }
        if (c == '=') {
            if (count < 2) {
                throw VxError("Invalid Base64 data: misplaced '='");
            }
            ++padding;
            group <<= 6;
        } else {
            const std::int8_t value = kDecode[static_cast<unsigned char>(c)];
            if (value < 0) {
                throw VxError("Invalid Base64 data: character code " +
                              std::to_string(static_cast<unsigned char>(c)));
            }
            if (padding > 0) {
                throw VxError("Invalid Base64 data: misplaced '='");
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        if (++count == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) {
                bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            }
            if (padding < 1) {
                bytes.push_back(static_cast<std::uint8_t>(group));
            }
            ended = padding > 0;
            group = 0;
            count = 0;
        }
    }
    if (count != 0) {
        throw VxError("Invalid Base64 data: length is not a multiple of 4");
    }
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
    const std::vector<std::uint8_t> bytes = Base64Decode(text);
    if (bytes.size() % sizeof(double) != 0) {
        throw VxError("Invalid Base64 data: " + std::to_string(bytes.size()) +
                      " bytes are no whole number of doubles");
    }
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) {
        std::memcpy(values.data(), bytes.data(), bytes.size());
    }
    return values;
}

}  // namespace vorlix::platform
