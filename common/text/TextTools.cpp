// Small text tools: trimming, splitting, key=value look-up, layout identifiers, system error texts.
#include "common/text/TextTools.h"

#include <cerrno>
#include <cstring>

#include "common/text/Numbers.h"

namespace vorlix::common {
namespace {

// strerror_r comes as the GNU variant (returns the text) or the POSIX one (fills the buffer).
[[maybe_unused]] std::string ErrorTextOf(const char* text, const char*) { return text; }
// The overload whose first parameter matches strerror_r's return type is chosen at compile time.
// With the POSIX variant, 0 means the buffer holds the text, and any other result gives a fixed
// text.
[[maybe_unused]] std::string ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? std::string(buffer) : std::string("Unknown error");
}

// Only a to z change, so bytes of multi-byte UTF-8 sequences pass through unchanged.
char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Both sides are checked independently and at most one bracket is removed from each, so "[[x]]"
// becomes "[x]".
void StripBrackets(std::string& text) {
  RemoveLeadingChar(text, '[');
  RemoveTrailingChar(text, ']');
}

void RemoveTrailingChar(std::string& text, char c) {
  if (!text.empty() && text.back() == c) text.pop_back();
}

void RemoveLeadingChar(std::string& text, char c) {
  if (!text.empty() && text.front() == c) text.erase(0, 1);
}

void TrimChar(std::string& text, char c) {
  const size_t first = text.find_first_not_of(c);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // The tail is erased first so that `first` still indexes the kept head. A text made only of c,
  // such as "\"\"", becomes empty.
  text.erase(text.find_last_not_of(c) + 1);
  text.erase(0, first);
}

void SplitToStrings(std::vector<std::string>& list, const std::string& text, char separator) {
  list.clear();
  size_t start = 0;
  // `<=` also visits the item after a trailing separator. Empty items, including quote-only ones,
  // are dropped, so "a;;\"\";b;" gives a and b.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    TrimChar(item, '"');
    if (!item.empty()) list.push_back(std::move(item));
    start = end + 1;
  }
}

void SplitAnsiToStrings(std::vector<std::string>& list, const std::string& text, char separator) {
  SplitToStrings(list, text, separator);
}

std::string GetListValue(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& item : list) {
    // The cut is at the first '=', so "k=a=b" yields "a=b"; items without '=' are skipped.
    const size_t equals = item.find('=');
    if (equals != std::string::npos && SameTextAscii(item.substr(0, equals), name))
      return item.substr(equals + 1);
  }
  return {};
}

std::string GetKeyValue(const std::string& reply, const std::string& key) {
  std::vector<std::string> items;
  SplitToStrings(items, reply, ';');
  return GetListValue(items, key);
}

bool TryGetIntValue(const std::vector<std::string>* list, const std::string& name, int32_t& value) {
  if (list == nullptr || name.empty()) return false;
  std::string text = GetListValue(*list, name);
  // A missing entry and an empty value both give "" here, so both fail.
  if (text.empty()) return false;
  // Only the leading quote goes; a trailing one leaves text after the digits, so TryStrToInt
  // fails.
  RemoveLeadingChar(text, '"');
  return TryStrToInt(text, value);
}

std::string GetFormId(const std::string& layoutId, const std::string& name) {
  return layoutId.empty() ? name : layoutId;
}

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = ToUpperAscii(c);
  return upper;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  return true;
}

std::string GetLastErrorText() {
  // errno is copied before any other call can overwrite it.
  const int code = errno;
  char buffer[256] = {};
  return ErrorTextOf(strerror_r(code, buffer, sizeof(buffer)), buffer);
}

}  // namespace vorlix::common
