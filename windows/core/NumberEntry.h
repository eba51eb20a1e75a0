// Typing and reading rules of the number edits: digits, a leading minus, one decimal point.
#pragma once

#include <optional>
#include <string>

namespace vorlix::windows {

/// The rules of a number edit. Typing is filtered key by key; every other change (pasting,
/// deleting, text set by the program) passes, and the whole text decides whether it is a number.
class NumberEntry {
public:
    /// Whether a key typed at index into the text (the text without the character, after any
    /// selection it replaced was removed) passes: digits always, '-' only at index 0, '.' only
    /// when the text holds none yet; every other character is dropped.
    static bool AcceptsKey(const std::string& text, std::size_t index, char key);

    /// Whether a change of the edit's text from before to after (cursor after the change) passes.
    /// A change that is one character typed at cursor - 1 over a removed range of before is judged
    /// by AcceptsKey; every other change passes.
    static bool AcceptsEdit(const std::string& before, const std::string& after, int cursor);

    /// The number of the whole text (blanks around it allowed, '.' as decimal point); nothing for
    /// anything that is not a complete finite number, such as "nan", "inf", "1e999" or "0x1p3".
    static std::optional<double> ReadNumber(const std::string& text);

    /// ReadNumber limited to what a float holds finitely.
    static std::optional<double> ReadFloatNumber(const std::string& text);
};

}  // namespace vorlix::windows
