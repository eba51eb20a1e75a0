// Building and checking engine command parameters; addresses as full-width unsigned decimal text.
#include "engine/CommandParams.h"

#include <charconv>

#include "common/text/Numbers.h"

namespace vorlix::engine {

// The ';' goes only between items, so Add("a","1") and then Add("b","2") give "a=1;b=2" with no
// leading separator; keys are written without any check.
void CommandParams::Append(std::string_view key, std::string_view value) {
    if (!text_.empty()) {
        text_ += ';';
    }
    text_.append(key);
    text_ += '=';
    text_.append(value);
}

CommandParams& CommandParams::Add(std::string_view key, std::string_view value) {
    // Only the first refusal is kept. The value is still appended, so Text stays complete while a
    // non-empty Error marks the parameters as unusable.
    if (error_.empty() && value.find(';') != std::string_view::npos) {
        error_ = "value of '" + std::string(key) + "' contains ';'";
    }
    Append(key, value);
    return *this;
}

// std::to_string of an integer ignores the locale, so no digit grouping can enter the text.
CommandParams& CommandParams::Add(std::string_view key, std::int64_t value) {
    Append(key, std::to_string(value));
    return *this;
}

CommandParams& CommandParams::AddReal(std::string_view key, double value) {
    Append(key, common::DoubleToStr(value));
    return *this;
}

CommandParams& CommandParams::AddAddress(std::string_view key, std::uintptr_t address) {
    Append(key, AddressToText(address));
    return *this;
}

CommandParams& CommandParams::AddList(std::string_view key, const std::vector<int>& items) {
    Append(key, JoinColumns(items));
    return *this;
}

CommandParams& CommandParams::AddList(std::string_view key, const std::vector<std::string>& items) {
    std::string value;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A ',' would split one item into two and a ';' would end the parameter. Only the first
        // such item sets the error, and an empty list still adds "key=".
        if (error_.empty() && items[i].find_first_of(",;") != std::string::npos) {
            error_ = "invalid character in sound command parameter '" + std::string(key) + "'";
        }
        if (i > 0) {
            value += ',';
        }
        value += items[i];
    }
    Append(key, value);
    return *this;
}

const std::string& CommandParams::Text() const {
    return text_;
}

const std::string& CommandParams::Error() const {
    return error_;
}

// An empty vector gives "" and a single column gives no comma, e.g. {3} gives "3" and {1,2} gives
// "1,2".
std::string JoinColumns(const std::vector<int>& columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(columns[i]);
    }
    return text;
}

std::string AddressToText(std::uintptr_t address) {
    // 24 characters hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of
    // room; result.ptr marks the end of the digits.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, address);
    return std::string(text, result.ptr);
}

bool ParseAddress(std::string_view text, std::uintptr_t& address) {
    // 20 is the digit count of 18446744073709551615. Allowing only digits means no sign or blank
    // can reach from_chars, and leading zeros pass while the length stays within 20.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    std::uintptr_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // ec catches values above the type's maximum, e.g. "99999999999999999999". Zero is refused as
    // the null address, and on any false the caller's address is left unchanged.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value == 0) {
        return false;
    }
    address = value;
    return true;
}

}  // namespace vorlix::engine
