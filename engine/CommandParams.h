// The parameters of one engine command, built item by item and checked before anything is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::engine {

/// Items name=value joined by ';'. Values are checked as they are added: a value with ';' and a list
/// item with ',' would change the meaning of the command, so the parameters become invalid and the
/// command is refused before it reaches the engine. Numbers are written without locale.
class CommandParams {
public:
    /// Makes empty parameters.
    CommandParams() = default;

    /// Adds key=value; a value holding ';' makes the parameters invalid.
    CommandParams& Add(std::string_view key, std::string_view value);
    /// Adds key=<decimal integer>.
    CommandParams& Add(std::string_view key, std::int64_t value);
    /// Adds key=<number with '.'> (up to 15 significant digits).
    CommandParams& AddReal(std::string_view key, double value);
    /// Adds key=<address> as unsigned decimal text of full pointer width.
    CommandParams& AddAddress(std::string_view key, std::uintptr_t address);
    /// Adds key=<items joined by ','>.
    CommandParams& AddList(std::string_view key, const std::vector<int>& items);
    /// Adds key=<items joined by ','>; an item holding ',' or ';' makes the parameters invalid.
    CommandParams& AddList(std::string_view key, const std::vector<std::string>& items);

    /// The items joined by ';' ("" without items).
    const std::string& Text() const;
    /// "" when every value is acceptable, else the reason of the first refusal.
    const std::string& Error() const;

private:
    void Append(std::string_view key, std::string_view value);

    std::string text_;
    std::string error_;
};

/// The integers joined by ',' without blanks.
std::string JoinColumns(const std::vector<int>& columns);
/// The address as unsigned decimal text ("0" for a null address).
std::string AddressToText(std::uintptr_t address);
/// Reads an address written by AddressToText: digits only, non-zero, within uintptr_t; false otherwise.
bool ParseAddress(std::string_view text, std::uintptr_t& address);

}  // namespace vorlix::engine
