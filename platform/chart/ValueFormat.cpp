// Picture formats for axis labels, written without the C locale's help.
#include "platform/chart/ValueFormat.h"

#include <charconv>
#include <cmath>

namespace vorlix::platform::chart {

namespace {
constexpr const char* kDefaultPicture = "#,##0.###";
}

ValueFormat::ValueFormat() : ValueFormat(kDefaultPicture) {}

// Digits before the dot set the minimum integer width; after it, '0' counts toward both minimum
// and maximum decimals and '#' only toward the maximum, so "#,##0.###" gives 1, 0 and 3, and ','
// is skipped.
ValueFormat::ValueFormat(const std::string& picture) {
    const std::string p = picture.empty() ? std::string(kDefaultPicture) : picture;
    const auto dot = p.find('.');
    const std::string integerPart = p.substr(0, dot);
    minIntegerDigits_ = 0;
    for (char c : integerPart) {
        if (c == '0') ++minIntegerDigits_;
    }
    minDecimals_ = 0;
    maxDecimals_ = 0;
    if (dot != std::string::npos) {
        for (char c : p.substr(dot + 1)) {
            if (c == '0') {
                ++minDecimals_;
                ++maxDecimals_;
            } else if (c == '#') {
                ++maxDecimals_;
            }
        }
    }
}

std::string ValueFormat::format(double v) const {
    if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, maxDecimals_);
    std::string text(buffer, result.ptr);
    if (maxDecimals_ > 0) {
        // Drop the optional decimals that are zero.
        std::size_t keep = text.size();
        const std::size_t dot = text.find('.');
        const std::size_t minimum = dot + 1 + static_cast<std::size_t>(minDecimals_);
        while (keep > minimum && text[keep - 1] == '0') --keep;
        if (keep == dot + 1) keep = dot;
        text.resize(keep);
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    std::size_t integerEnd = digits.find('.');
    if (integerEnd == std::string::npos) integerEnd = digits.size();
    // "#" pictures write no leading zero: ".5" for 0.5.
    if (minIntegerDigits_ == 0 && integerEnd == 1 && digits[0] == '0' && integerEnd < digits.size()) {
        digits.erase(0, 1);
        integerEnd = 0;
    }
    // Pads to the forced integer width: 5 under "00.#" becomes "05".
    while (static_cast<int>(integerEnd) < minIntegerDigits_) {
        digits.insert(digits.begin(), '0');
        ++integerEnd;
    }
    // A value that rounds to zero, such as -0.0001 under "0.00", prints "0.00" without a sign.
    if (digits.find_first_not_of("0.") == std::string::npos) negative = false;
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

}  // namespace vorlix::platform::chart
