// Document texts made safe as ini keys: percent-encoding of every byte outside the unreserved set.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::windows {

/// Turns texts taken from a document (parameter names, captions) into ini key parts.
class IniKeyText {
public:
    /// Keeps letters, digits, '-', '_', '.' and '~'; writes every other byte as '%' and two upper-case
    /// hex digits, so no key built from a document text can hold '=', ';', '[', ']', CR, LF or NUL.
    static std::string PercentEncode(std::string_view text);
};

}  // namespace vorlix::windows
