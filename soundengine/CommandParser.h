// Parses the engine's "command=<name>;key=value;..." texts and reads typed values from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::soundengine {

/// A refused command or value; its text becomes the "error=" reply.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One `key=value` item; the key is stored in lower case.
struct CommandItem {
    std::string key;
    std::string value;
};

/// A parsed command: its lower-case name and its items in order, each key once.
class ParsedCommand {
public:
    /// Most items a command may hold after its name; the program's longest command has a few dozen.
    static constexpr std::size_t kMaxItems = 256;

    /// Parses a whole command text; throws CommandError on a malformed text.
    static ParsedCommand parse(std::string_view text);

    /// The command name in lower case.
    const std::string& name() const { return name_; }
    /// All items after the name.
    const std::vector<CommandItem>& items() const { return items_; }
    /// Throws CommandError when an item's key is not in `allowed` (lower case).
    void allowOnly(std::initializer_list<std::string_view> allowed) const;
    /// True when the key is present.
    bool has(std::string_view key) const { return find(key) != nullptr; }
    /// The raw value of a key, or null.
    const std::string* find(std::string_view key) const;
    /// The raw value of a required key.
    const std::string& text(std::string_view key) const;

    /// A required int32 value.
    int32_t int32(std::string_view key) const;
    /// An optional int32 value.
    int32_t int32Or(std::string_view key, int32_t fallback) const;
    /// A required int64 value.
    int64_t int64(std::string_view key) const;
    /// An optional int64 value.
    int64_t int64Or(std::string_view key, int64_t fallback) const;
    /// A required finite real value.
    double real(std::string_view key) const;
    /// An optional finite real value.
    double realOr(std::string_view key, double fallback) const;
    /// An optional 0/1 value.
    bool boolOr(std::string_view key, bool fallback) const;
    /// An optional address value (0 = absent).
    uintptr_t addrOr(std::string_view key, uintptr_t fallback) const;
    /// A required list of int32 values.
    std::vector<int32_t> intList(std::string_view key) const;
    /// A required list of finite real values.
    std::vector<double> realList(std::string_view key) const;

private:
    std::string name_;
    std::vector<CommandItem> items_;
};

/// Reads a whole text as a signed 64-bit integer `-?[0-9]+`.
std::optional<int64_t> parseInt64(std::string_view text);
/// Reads a whole text as a signed 32-bit integer.
std::optional<int32_t> parseInt32(std::string_view text);
/// Reads a whole text as a finite real in the C locale.
std::optional<double> parseReal(std::string_view text);
/// Reads a whole text as an unsigned address of 1 to 20 digits.
std::optional<uintptr_t> parseAddress(std::string_view text);
/// Splits a list at ',' and refuses empty elements.
std::optional<std::vector<std::string_view>> splitList(std::string_view text);
/// ASCII lower case of a text.
std::string toLower(std::string_view text);
/// ASCII case-insensitive comparison.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vorlix::soundengine
