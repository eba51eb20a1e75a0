// Document texts as ini keys: plain names stay, everything the ini layer refuses or could misread is encoded.
#include "windows/core/IniKeyText.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

TEST(IniKeyTextTest, KeepsUnreservedBytesAndEncodesTheRest) {
    const struct {
        std::string text;
        std::string key;
    } rows[] = {
        {"Level_1", "Level_1"},
        {"Frequency", "Frequency"},
        {"a-b.c~", "a-b.c~"},
        {"Noise Level", "Noise%20Level"},
        {"x=1", "x%3D1"},
        {";comment", "%3Bcomment"},
        {"[Settings]", "%5BSettings%5D"},
        {"a\r\nb", "a%0D%0Ab"},
        {std::string("a\0b", 3), "a%00b"},
        {"100%", "100%25"},
        {"\xC2\xB5s", "%C2%B5s"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IniKeyText::PercentEncode(row.text), row.key) << row.key;
    }
}

}  // namespace
}  // namespace vorlix::windows
