// Typing and reading rules of the number edits: digits, a leading minus, one decimal point.
#include "windows/core/NumberEntry.h"

#include <cfloat>
#include <cmath>

#include "common/text/Numbers.h"

namespace vorlix::windows {

bool NumberEntry::AcceptsKey(const std::string& text, std::size_t index, char key) {
    if (key >= '0' && key <= '9') {
        return true;
    }
    if (key == '-') {
        return index == 0;
    }
    if (key == '.') {
        return text.find('.') == std::string::npos;
    }
    return false;
}

bool NumberEntry::AcceptsEdit(const std::string& before, const std::string& after, int cursor) {
    if (cursor < 1 || static_cast<std::size_t>(cursor) > after.size() || after.size() > before.size() + 1) {
        return true;
    }
    const std::size_t index = static_cast<std::size_t>(cursor) - 1;
    std::string rest = after;
    rest.erase(index, 1);
    // One typed character: the rest is before with a (possibly empty) range removed at index.
    const std::size_t tail = rest.size() - index;
    const bool typed = rest.size() <= before.size() && before.compare(0, index, rest, 0, index) == 0 &&
                       before.compare(before.size() - tail, tail, rest, index, tail) == 0;
    if (!typed) {
        return true;
    }
    // A shorter or equal text whose character before the cursor is unchanged is a deletion.
    if (after.size() <= before.size() && before[index] == after[index]) {
        return true;
    }
    return AcceptsKey(rest, index, after[index]);
}

std::optional<double> NumberEntry::ReadNumber(const std::string& text) {
    double value = 0.0;
    if (!common::TryStrToDouble(text, value) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> NumberEntry::ReadFloatNumber(const std::string& text) {
    const auto value = ReadNumber(text);
    if (!value || std::fabs(*value) > FLT_MAX) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vorlix::windows
