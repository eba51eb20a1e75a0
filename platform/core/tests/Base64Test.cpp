// Tests of the Base64 codec: line layout of the result documents, tolerant line ends, strict alphabet.
#include "platform/core/Base64.h"

#include "platform/core/VxError.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

// Copies each char into one byte; input with a zero byte must be built with an explicit length, as
// in the last known vector.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, KnownVectors) {
    // The cases cover every padding length: 1 byte gives two '=', 2 bytes give one, and 3 bytes
    // give none; the three-byte string keeps its trailing zero byte through the explicit length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(Bytes(plain)), encoded);
        EXPECT_EQ(Base64Decode(encoded), Bytes(plain));
    }
}

TEST(Base64, LinesOf76CharactersJoinedByCrLf) {
    // 960 bytes encode to 960 / 3 * 4 = 1280 characters, which makes 16 full lines of 76 (1216
    // characters) and a last line of 64, so 17 lines.
    std::vector<std::uint8_t> data(960);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const std::string text = Base64Encode(data);
    std::vector<std::string> lines;
    // Splits on CRLF; the piece after the last CRLF runs to the end of the text.
    for (std::size_t pos = 0;;) {
        const auto end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) {
            break;
        }
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 17u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 76u);
    }
    EXPECT_EQ(lines.back().size(), 1280u - 16 * 76);
    // Only the last two characters are searched, so a CRLF after the last line would fail this
    // check.
    EXPECT_EQ(text.find('\n', text.size() - 2), std::string::npos) << "no line end after the last line";
    EXPECT_EQ(Base64Decode(text), data);

    // A document reloaded with LF line ends, or indented by a formatter, still decodes.
    std::string lfOnly;
    for (const auto& line : lines) {
        // A tab and spaces before each line and a lone LF after it must all be skipped by the
        // decoder.
        lfOnly += "\t  " + line + "\n";
    }
    EXPECT_EQ(Base64Decode(lfOnly), data);
}

TEST(Base64, RefusesEverythingElse) {
    // The cases cover characters outside the alphabet, a length that is not a multiple of 4,
    // misplaced padding, data after padding, a vertical tab and non-ASCII bytes.
    for (const char* bad : {"Zm9v!", "Zm-v", "Zm9", "Z===", "Zg=a", "Zg==Zg==", "Zm9v\v", "Zm\xc3\xa9v", "=Zg="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Base64Decode(bad), VxError);
        // The room matches no decoded count of interest, so each throw must come from the bad text
        // and not from a count mismatch, which only returns false.
        std::vector<double> room(4);
        EXPECT_THROW(Base64DecodeDoublesInto(bad, room), VxError);
    }
}

TEST(Base64, DoublesAreLittleEndian) {
    const std::vector<double> values = {1.0, -0.5, 1e-300};
    const std::string text = Base64EncodeDoubles(values);
    // 1.0 is the IEEE double 0x3FF0000000000000; written little-endian, its last two bytes are F0
    // 3F, which give "8D8=".
    EXPECT_EQ(Base64EncodeDoubles(std::vector<double>{1.0}), "AAAAAAAA8D8=");
    EXPECT_EQ(Base64DecodeDoubles(text), values);
    EXPECT_TRUE(Base64DecodeDoubles("").empty());
    // Seven bytes are not a whole number of 8-byte doubles, so decoding throws.
    EXPECT_THROW(Base64DecodeDoubles(Base64Encode(Bytes("1234567"))), VxError);
    // Into storage of the expected count: only exactly that count is taken.
    for (const std::size_t count : {2u, 3u, 4u}) {
        SCOPED_TRACE(count);
        std::vector<double> into(count);
        // The text holds three doubles, so only the storage of 3 is filled and returns true; for 2
        // and 4 it returns false and the contents are not checked.
        EXPECT_EQ(Base64DecodeDoublesInto(text, into), count == values.size());
        if (count == values.size()) {
            EXPECT_EQ(into, values);
        }
    }
}

}  // namespace
}  // namespace vorlix::platform
