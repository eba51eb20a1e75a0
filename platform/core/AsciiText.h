// Comparisons of names without regard to ASCII case, as Windows compares ini names and arguments.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::platform {

/// The character with 'A' to 'Z' turned into 'a' to 'z'; every other byte unchanged.
char LowerAscii(char c);
/// The text with 'A' to 'Z' turned into 'a' to 'z'.
std::string LowerAscii(std::string_view text);
/// True when both texts are equal apart from the case of 'A' to 'Z'.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vorlix::platform
