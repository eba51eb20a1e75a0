// Parses the engine's "command=<name>;key=value;..." texts and reads typed values from them.
#include "soundengine/CommandParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorlix::soundengine {

namespace {

// Splits a command text at ';' into key=value items and checks that the first item is
// command=<name>. It lower-cases keys and the name, and throws CommandError on malformed, repeated
// or surplus items. Each typed getter looks its key up with find, which scans the items in order,
// then passes the raw value through a free parse function. The parse functions check the
// characters themselves before calling from_chars, so only whole texts of the expected form are
// accepted. Getters with a fallback return it only when the key is absent: a present but malformed
// value still throws.
bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The shared refusal of every typed getter; for lists it quotes the whole raw value, even when
// only one element was bad.
[[noreturn]] void badValue(std::string_view key, std::string_view value)
{
    throw CommandError("invalid value for '" + std::string(key) + "': '" + std::string(value) + "'");
}

}  // namespace

// Only A to Z change; any other byte, UTF-8 included, passes unchanged, so the result keeps the
// input's length.
std::string toLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // Because toLower keeps lengths, the size test changes no result; it only skips both copies
    // when the lengths differ.
    return a.size() == b.size() && toLower(a) == toLower(b);
}

std::optional<int64_t> parseInt64(std::string_view text)
{
    // A leading '-' is allowed but '+' is not, and digits is the index where the digits begin. An
    // empty text or a lone "-" has no digit and is refused here.
    std::size_t digits = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (text.size() == digits) {
        return std::nullopt;
    }
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    // from_chars reports result_out_of_range past the int64 range, so "9223372036854775808" gives
    // nullopt rather than a wrapped value.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> parseInt32(std::string_view text)
{
    auto value = parseInt64(text);
    // The range is checked on the 64-bit value: "2147483648" parses as an int64 but is refused
    // here.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::optional<double> parseReal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    // Only digits, signs, '.' and e/E pass, so "inf", "nan", hex forms and spaces never reach
    // from_chars. The set alone still admits texts like "1-2", which the end check below refuses.
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!ok) {
            return std::nullopt;
        }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check makes the whole text count: for "1.5e" or "1-2", from_chars stops before the
    // end and the text is refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<uintptr_t> parseAddress(std::string_view text)
{
    // Twenty digits is the length of the largest 64-bit unsigned value; no sign is accepted.
    // Longer texts are refused up front, and over-range values of up to 20 digits fail through
    // from_chars.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uintptr_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::string_view>> splitList(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        // Each comma ends one element. An empty element anywhere refuses the whole list: "",
        // "1,,2", ",1" and "1," all give nullopt, because the text after a trailing comma is
        // empty.
        std::size_t comma = text.find(',', pos);
        std::string_view element = text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
        if (element.empty()) {
            return std::nullopt;
        }
        out.push_back(element);
        if (comma == std::string_view::npos) {
            return out;
        }
        pos = comma + 1;
    }
}

ParsedCommand ParsedCommand::parse(std::string_view text)
{
    ParsedCommand cmd;
    bool first = true;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t semi = text.find(';', pos);
        std::string_view item = text.substr(pos, semi == std::string_view::npos ? text.npos : semi - pos);
        // After the last item, pos becomes size()+1, so the loop ends once the text past the final
        // ';' has been taken. Empty items from ";;" or a trailing ';' are skipped.
        pos = (semi == std::string_view::npos) ? text.size() + 1 : semi + 1;
        if (item.empty()) {
            continue;
        }
        // Only the first '=' splits, so the value may hold '=': "a=b=c" gives key a and value
        // "b=c".
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            throw CommandError("item without '=': '" + std::string(item) + "'");
        }
        std::string_view key = item.substr(0, eq);
        if (key.empty() || !std::all_of(key.begin(), key.end(), isKeyChar)) {
            throw CommandError("invalid key '" + std::string(key) + "'");
        }
        std::string lowerKey = toLower(key);
        std::string value(item.substr(eq + 1));
        // The first non-empty item must be command with a non-empty value. The name is
        // lower-cased, but item values are kept exactly as written.
        if (first) {
            if (lowerKey != "command" || value.empty()) {
                throw CommandError("command text must start with 'command=<name>'");
            }
            cmd.name_ = toLower(value);
            first = false;
            continue;
        }
        // The repeat check compares each key with the earlier ones: the item limit bounds its cost.
        if (cmd.items_.size() == kMaxItems) {
            throw CommandError("too many items (more than " + std::to_string(kMaxItems) + ")");
        }
        // Keys are compared after lower-casing, so "Rate" and "rate" collide, and command may not
        // appear a second time among the items.
        if (lowerKey == "command" || cmd.find(lowerKey)) {
            throw CommandError("repeated key '" + lowerKey + "'");
        }
        cmd.items_.push_back({std::move(lowerKey), std::move(value)});
    }
    // An empty text, or one made only of ';', never clears first and is refused.
    if (first) {
        throw CommandError("command text must start with 'command=<name>'");
    }
    return cmd;
}

void ParsedCommand::allowOnly(std::initializer_list<std::string_view> allowed) const
{
    for (const CommandItem& item : items_) {
        // Stored keys are lower case, so allowed must be too; the first unknown key in item order
        // is the one reported.
        if (std::find(allowed.begin(), allowed.end(), item.key) == allowed.end()) {
            throw CommandError("unknown key '" + item.key + "' for command '" + name_ + "'");
        }
    }
}

const std::string* ParsedCommand::find(std::string_view key) const
{
    // A linear scan in item order; since parse keeps keys unique, the first match is the only one.
    // Callers must pass lower-case keys.
    for (const CommandItem& item : items_) {
        if (item.key == key) {
            return &item.value;
        }
    }
    return nullptr;
}

const std::string& ParsedCommand::text(std::string_view key) const
{
    const std::string* value = find(key);
    if (!value) {
        throw CommandError("missing '" + std::string(key) + "'");
    }
    return *value;
}

int32_t ParsedCommand::int32(std::string_view key) const
{
    const std::string& value = text(key);
    auto parsed = parseInt32(value);
    if (!parsed) {
        badValue(key, value);
    }
    return *parsed;
}

int32_t ParsedCommand::int32Or(std::string_view key, int32_t fallback) const
{
    // A present but malformed value throws through int32 instead of falling back; the same holds
    // for int64Or and realOr.
    return has(key) ? int32(key) : fallback;
}

int64_t ParsedCommand::int64(std::string_view key) const
{
    const std::string& value = text(key);
    auto parsed = parseInt64(value);
    if (!parsed) {
        badValue(key, value);
    }
    return *parsed;
}

int64_t ParsedCommand::int64Or(std::string_view key, int64_t fallback) const
{
    return has(key) ? int64(key) : fallback;
}

double ParsedCommand::real(std::string_view key) const
{
    const std::string& value = text(key);
    auto parsed = parseReal(value);
    if (!parsed) {
        badValue(key, value);
    }
    return *parsed;
}

double ParsedCommand::realOr(std::string_view key, double fallback) const
{
    return has(key) ? real(key) : fallback;
}

bool ParsedCommand::boolOr(std::string_view key, bool fallback) const
{
    const std::string* value = find(key);
    if (!value) {
        return fallback;
    }
    // Only exactly "0" or "1" are accepted; "true" or "01" throw.
    if (*value != "0" && *value != "1") {
        badValue(key, *value);
    }
    return *value == "1";
}

uintptr_t ParsedCommand::addrOr(std::string_view key, uintptr_t fallback) const
{
    const std::string* value = find(key);
    if (!value) {
        return fallback;
    }
    // A present "0" yields 0, not the fallback.
    auto parsed = parseAddress(*value);
    if (!parsed) {
        badValue(key, *value);
    }
    return *parsed;
}

std::vector<int32_t> ParsedCommand::intList(std::string_view key) const
{
    const std::string& value = text(key);
    auto parts = splitList(value);
    if (!parts) {
        badValue(key, value);
    }
    std::vector<int32_t> out;
    // One bad element refuses the whole list.
    for (std::string_view part : *parts) {
        auto parsed = parseInt32(part);
        if (!parsed) {
            badValue(key, value);
        }
        out.push_back(*parsed);
    }
    return out;
}

std::vector<double> ParsedCommand::realList(std::string_view key) const
{
    const std::string& value = text(key);
    auto parts = splitList(value);
    if (!parts) {
        badValue(key, value);
    }
    std::vector<double> out;
    for (std::string_view part : *parts) {
        auto parsed = parseReal(part);
        if (!parsed) {
            badValue(key, value);
        }
        out.push_back(*parsed);
    }
    return out;
}

}  // namespace vorlix::soundengine
