// Base64 codec of the result documents: standard alphabet, '=' padding, 76-character CR LF lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::platform {

/// Encodes bytes with the standard alphabet and '=' padding, in lines of 76 characters joined by CR LF
/// (no line break after the last line; empty input gives an empty text).
std::string Base64Encode(std::span<const std::uint8_t> data);
/// Decodes a text; CR, LF, blank and tab are skipped, any other character outside the alphabet, a
/// misplaced '=' or a length that is not a multiple of 4 throws VxError.
std::vector<std::uint8_t> Base64Decode(std::string_view text);
/// Encodes doubles as their little-endian IEEE 754 bytes (the layout of spike waveforms).
std::string Base64EncodeDoubles(std::span<const double> values);
/// Decodes little-endian doubles; throws VxError when the byte count is not a multiple of 8.
std::vector<double> Base64DecodeDoubles(std::string_view text);
/// Decodes little-endian doubles into values when the text holds exactly that many; false when it
/// decodes to another byte count (values then hold an undefined part of it); throws VxError for text
/// that Base64Decode refuses before the count is exceeded.
bool Base64DecodeDoublesInto(std::string_view text, std::span<double> values);

}  // namespace vorlix::platform
