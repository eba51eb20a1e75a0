// The thin MAT layer: identifier rule, struct arrays and their fields, UTF-16 texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/mat/MatApi.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// The cases check that IsMatIdentifier and CreateStructArray agree: a letter first, then letters,
// digits or underscores, up to 63 characters, so `longest` (1 + 62 characters) passes and one more
// character fails. Leading underscores, digits, spaces, dots, hyphens and non-ASCII bytes are all
// refused.
TEST(MatApiTest, FieldNamesFollowTheIdentifierRule) {
    const std::string longest = "a" + std::string(62, 'b');
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Thresholds", true}, {"Level_1", true}, {"x", true}, {longest, true},
        {longest + "c", false}, {"", false}, {"a-b", false}, {"_a", false}, {"1a", false},
        {"a b", false}, {"\xC2\xB5s", false}, {"a.b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsMatIdentifier(c.name), c.valid);
        if (c.valid) {
            EXPECT_NE(CreateStructArray(1, {c.name}), nullptr);
        } else {
            EXPECT_THROW(
                {
                    try {
                        // The bad name comes second, after the valid "ok", so the check must look
                        // past the first field, and the message must quote the bad name rather
                        // than the first one.
                        CreateStructArray(1, {"ok", c.name});
                    } catch (const platform::VxError& e) {
                        EXPECT_EQ(std::string(e.what()), "error calling mxCreateStructArray: element '" +
                                                             c.name.substr(0, 64) + "' is no MATLAB field name");
                        throw;
                    }
                },
                platform::VxError);
        }
    }
}

TEST(MatApiTest, DuplicateFieldNamesAreRefused) {
    // A repeated name is refused even when the two copies are not adjacent. Zero elements with
    // zero fields is still a valid array, not an error.
    EXPECT_THROW(CreateStructArray(2, {"Name", "Unit", "Name"}), platform::VxError);
    EXPECT_NE(CreateStructArray(0, {}), nullptr);
}

TEST(MatApiTest, FieldsAreSetByElementAndFieldIndex) {
    MatArray s = CreateStructArray(3, {"a", "b"});
    const std::vector<double> value{42.0};
    // SetFieldByNumber takes the element and then the field, while Mat_VarGetStructFieldByIndex
    // takes the field and then the element. So the value set at element 2, field 0 is read back
    // with (0, 2).
    SetFieldByNumber(*s, 2, 0, CreateDoubleMatrix(1, 1, value));
    const matvar_t* field = Mat_VarGetStructFieldByIndex(s.get(), 0, 2);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(static_cast<const double*>(field->data)[0], 42.0);
    // Field 1 of element 2 was never set, so matio reports no value there.
    EXPECT_EQ(Mat_VarGetStructFieldByIndex(s.get(), 1, 2), nullptr);
    // Replacing a value frees the former one (checked by the sanitizer builds).
    SetFieldByNumber(*s, 2, 0, CreateString("x"));
    struct Case {
        std::size_t index, field;
    };
    // Index 3 is past the three elements and field 2 is past the two fields. Both must throw, not
    // write out of range.
    for (const Case& c : {Case{3, 0}, Case{0, 2}}) {
        EXPECT_THROW(SetFieldByNumber(*s, c.index, c.field, CreateString("lost")), platform::VxError);
    }
}

// Invalid UTF-8 becomes U+FFFD: a stray 0xFF, a truncated three-byte sequence and an overlong
// two-byte form each give one replacement. A four-byte character becomes a surrogate pair.
TEST(MatApiTest, TextsBecomeUtf16CodeUnits) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC2\xB5s", u"\u00B5s"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
    const MatArray text = CreateString("\xC2\xB5s");
    // CreateString stores UTF-16 code units, so the two-byte UTF-8 character counts as one column,
    // giving a 1 x 2 character row.
    EXPECT_EQ(text->class_type, MAT_C_CHAR);
    EXPECT_EQ(text->dims[0], 1u);
    EXPECT_EQ(text->dims[1], 2u);
}

}  // namespace
}  // namespace vorlix::common
