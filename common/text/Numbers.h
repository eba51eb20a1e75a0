// Numbers to and from text with '.' as decimal separator, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix::common {

/// True when the text, trimmed of characters up to blank, is a complete finite decimal number.
bool IsDouble(const std::string& text);

/// The number of the text; throws VxError "not a double" when IsDouble would be false.
double StrToDouble(const std::string& text);

/// Reads the text as a number; false when IsDouble would be false, the out value then holds the
/// part that could be read (12 for "12abc", 0 when nothing or no finite number could be read).
bool TryStrToDouble(std::string_view text, double& value);

/// Up to 15 significant digits, no trailing zeros, exponent form "1E-5" / "1.5E20" for very
/// small or large values ("%.15G" with the exponent written without '+' and leading zeros).
std::string DoubleToStr(double value);

/// printf formatting of the value in the C locale; a null format means "%lf". The format must
/// hold exactly one floating-point conversion (throws VxError otherwise).
std::string FormatDouble(double value, const char* format = nullptr);
/// A number for a message: formatted with format while it is an ordinary one (finite, below 1e9 in
/// size), else with six significant digits ("1e+30", "-inf"), so that no message grows to hundreds of digits.
std::string FormatMessageNumber(double value, const char* format);

/// Integer reading of the run-time library: leading blanks, optional sign, decimal digits or
/// hexadecimal after "$" or "0x", nothing after the digits, 32-bit signed range.
bool TryStrToInt(const std::string& text, int32_t& value);

/// The whole number nearest to the value when the value lies within 1e-9 of it (relative to the
/// value, at least 1e-9 absolute), else the value itself: a product of a time and a rate that misses
/// a whole sample count only by the binary rounding of the time counts as that whole number.
double SnapToWholeSamples(double value);

/// ceil(ms * rate / 1000) as a sample count (64-bit, then int), the product taken through
/// SnapToWholeSamples first (2.2 ms at 25 kHz is 55); throws VxError when not finite.
int MsToSamples(double ms, double sampleRate);

}  // namespace vorlix::common
