// Small text tools: trimming, splitting, key=value look-up, layout identifiers, system error texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlix::common {

/// Removes a first character '[' and then a last character ']', each only when present.
void StripBrackets(std::string& text);

/// Removes the last character when it equals c.
void RemoveTrailingChar(std::string& text, char c);

/// Removes the first character when it equals c.
void RemoveLeadingChar(std::string& text, char c);

/// Removes every leading and every trailing occurrence of c.
void TrimChar(std::string& text, char c);

/// Clears the list and adds the non-empty items of the text cut at the separator, each with
/// double quotes trimmed from both ends.
void SplitToStrings(std::vector<std::string>& list, const std::string& text, char separator);

/// Same as SplitToStrings (all text is UTF-8).
void SplitAnsiToStrings(std::vector<std::string>& list, const std::string& text, char separator);

/// Value of the first item "key=value" of a ';'-separated reply whose key equals the given one
/// without regard to ASCII case; empty when there is none.
std::string GetKeyValue(const std::string& reply, const std::string& key);

/// Value of the first "name=value" entry of the list whose name equals the given one without
/// regard to ASCII case; empty when there is none.
std::string GetListValue(const std::vector<std::string>& list, const std::string& name);

/// Integer value of the entry "name=..." of a name=value list (a leading '"' removed, then
/// TryStrToInt); false for a null list, an empty name, a missing or empty value, or no integer.
bool TryGetIntValue(const std::vector<std::string>* list, const std::string& name, int32_t& value);

/// Layout identifier of a window: its own identifier when set, else its name.
std::string GetFormId(const std::string& layoutId, const std::string& name);

/// Copy of the text with the letters a to z turned into upper case (other bytes unchanged).
std::string UpperCase(const std::string& text);

/// True when both texts are equal after UpperCase.
bool SameTextAscii(const std::string& a, const std::string& b);

/// System message text of the calling thread's last error code (errno).
std::string GetLastErrorText();

}  // namespace vorlix::common
