// Locale-independent number reading and writing: strtod_l and printf on a private "C" locale.
#include "common/text/Numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>

#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// The classic locale, made once and kept for the life of the process.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Switches the calling thread to the C locale while it lives.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without characters up to blank at both ends.
std::string_view TrimControl(std::string_view text) {
  auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Length of the longest start of the text that is a decimal number: optional sign, digits with
// an optional '.', an optional exponent with at least one digit. 0 when none.
size_t DecimalPrefixLength(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Checks that a printf format holds exactly one conversion of a double ("%%" aside).
bool IsSingleDoubleFormat(std::string_view format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && IsDigit(format[i])) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && IsDigit(format[i])) ++i;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos)
      return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

bool TryStrToDouble(std::string_view text, double& value) {
  const std::string_view trimmed = TrimControl(text);
  const size_t length = DecimalPrefixLength(trimmed);
  if (length == 0) {
    value = 0.0;
    return false;
  }
  // from_chars reads the decimal form as strtod does (correctly rounded); it leaves out-of-range values
  // and a leading '+' to strtod.
  const std::string_view digits = trimmed.substr(trimmed.front() == '+' ? 1 : 0, length - (trimmed.front() == '+'));
  double read = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    const std::string number(trimmed.substr(0, length));
    read = strtod_l(number.c_str(), nullptr, CLocale());
  }
  if (!std::isfinite(read)) {
    value = 0.0;
    return false;
  }
  value = read;
  return length == trimmed.size();
}

bool IsDouble(const std::string& text) {
  double value = 0.0;
  return TryStrToDouble(text, value);
}

double StrToDouble(const std::string& text) {
  double value = 0.0;
  if (!TryStrToDouble(text, value)) throw platform::VxError("not a double");
  return value;
}

std::string DoubleToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5".
  std::string exponent = text.substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.erase(0, 1);
  const size_t firstNonZero = exponent.find_first_not_of('0');
  exponent = firstNonZero == std::string::npos ? "0" : exponent.substr(firstNonZero);
  return text.substr(0, e) + (negative ? "E-" : "E") + exponent;
}

std::string FormatDouble(double value, const char* format) {
  const char* used = format ? format : "%lf";
  if (!IsSingleDoubleFormat(used)) throw platform::VxError(std::string("invalid format '") + used + "' in FormatDouble");
  ScopedCLocale cLocale;
  const int size = std::snprintf(nullptr, 0, used, value);
  if (size < 0) throw platform::VxError(std::string("invalid format '") + used + "' in FormatDouble");
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), used, value);
  text.resize(static_cast<size_t>(size));
  return text;
}

std::string FormatMessageNumber(double value, const char* format) {
  return FormatDouble(value, std::isfinite(value) && std::fabs(value) < 1e9 ? format : "%.6g");
}

bool TryStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  // Magnitude up to 2^31 fits the negative end of the range.
  constexpr int64_t limit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

double SnapToWholeSamples(double value) {
  const double nearest = std::round(value);
  if (std::fabs(value - nearest) <= 1e-9 * std::max(1.0, std::fabs(value))) return nearest;
  return value;
}

int MsToSamples(double ms, double sampleRate) {
  const double samples = std::ceil(SnapToWholeSamples(ms * sampleRate / 1000.0));
  // 2^63 bounds the 64-bit conversion; the int conversion then keeps the low 32 bits.
  if (!std::isfinite(samples) || std::fabs(samples) >= 9223372036854775808.0)
    throw platform::VxError("invalid sample count in MsToSamples");
  return static_cast<int>(static_cast<int64_t>(samples));
}

}  // namespace vorlix::common
