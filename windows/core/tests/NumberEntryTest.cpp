// Typing rules of the number edits and reading of their whole text.
#include "windows/core/NumberEntry.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

// The cursor is its position after the edit. For example, "12" to "132" with cursor 2 means '3'
// was typed after the '1'.
TEST(NumberEntryTest, TypedKeysFollowTheKeyRulesOtherChangesPass) {
    struct Row {
        const char* before;
        const char* after;
        int cursor;
        bool accepted;
        const char* what;
    };
    const Row rows[] = {
        {"", "5", 1, true, "a digit"},
        {"12", "132", 2, true, "a digit in the middle"},
        {"", "-", 1, true, "minus on an empty text"},
        {"5", "-5", 1, true, "minus at the start"},
        {"5", "5-", 2, false, "minus after a digit"},
        {"12", "1-2", 2, false, "minus inside"},
        {"1", "1.", 2, true, "first decimal point"},
        {"1.5", "1.5.", 4, false, "second decimal point"},
        {"1.5", ".1.5", 1, false, "second decimal point at the start"},
        {"12", "12a", 3, false, "a letter"},
        {"12", "12e", 3, false, "an exponent letter"},
        {"1", "1,", 2, false, "a comma"},
        {"1", "1 ", 2, false, "a blank"},
        // Typing over a selection: judged on the text that stays.
        {"1.5", "1.", 2, true, "'.' replacing the selected '.5'"},
        {"125", "1-", 2, false, "minus replacing the selected '25'"},
        {"125", "-", 1, true, "minus replacing everything"},
        // Deletions pass, also from text that the program wrote or that was pasted.
        {"12", "1", 1, true, "backspace"},
        {"-5", "-", 1, true, "backspace behind a minus"},
        {"a1", "a", 1, true, "backspace in pasted junk"},
        {"1E-5", "1E-", 3, true, "backspace in a number the program wrote"},
        {"1.5", "15", 1, true, "delete of the point"},
        // Pasting bypasses the key rules; the whole-text check decides afterwards.
        {"", "1e999", 5, true, "pasted 1e999"},
        {"", "nan", 3, true, "pasted nan"},
        {"1", "0x1p3", 5, true, "pasted hex float"},
    };
    // Each edit is judged only from the text before, the text after and the cursor.
    for (const auto& row : rows) {
        EXPECT_EQ(NumberEntry::AcceptsEdit(row.before, row.after, row.cursor), row.accepted) << row.what;
    }
}

// A text reads only when all of it is one finite decimal number. Blanks around it and a trailing
// point are allowed. nan, inf, a value overflowing a double (1e999), hex, a comma and trailing
// letters are refused.
TEST(NumberEntryTest, OnlyCompleteFiniteNumbersRead) {
    struct Row {
        const char* text;
        bool number;
        double value;
    };
    const Row rows[] = {
        {"4", true, 4.0},        {"-0.25", true, -0.25}, {" 1.5 ", true, 1.5}, {"1e3", true, 1000.0},
        {"", false, 0},          {"-", false, 0},        {".", false, 0},      {"1.", true, 1.0},
        {"nan", false, 0},       {"NaN", false, 0},      {"inf", false, 0},    {"-inf", false, 0},
        {"1e999", false, 0},     {"0x1p3", false, 0},    {"0x10", false, 0},   {"1,5", false, 0},
        {"12abc", false, 0},
    };
    for (const auto& row : rows) {
        const auto value = NumberEntry::ReadNumber(row.text);
        EXPECT_EQ(value.has_value(), row.number) << '"' << row.text << '"';
        // The value is compared only when both the reader and the row agree that the text is a
        // number.
        if (value && row.number) {
            EXPECT_DOUBLE_EQ(*value, row.value) << row.text;
        }
    }
}

// The float reader also refuses values beyond float range (about 3.4e38), while the double reader
// still accepts 1e39.
TEST(NumberEntryTest, FloatEntryRefusesWhatAFloatCannotHold) {
    EXPECT_TRUE(NumberEntry::ReadFloatNumber("3.4e38").has_value());
    EXPECT_FALSE(NumberEntry::ReadFloatNumber("1e39").has_value());
    EXPECT_FALSE(NumberEntry::ReadFloatNumber("-1e39").has_value());
    EXPECT_TRUE(NumberEntry::ReadNumber("1e39").has_value());
}

}  // namespace
}  // namespace vorlix::windows
