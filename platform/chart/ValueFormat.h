// Number formats of axis labels such as "###0.###", "0.00" or "#,##0.#############".
#pragma once

#include <string>

namespace vorlix::platform::chart {

/// A picture format: '0' forces a digit, '#' allows one; ',' would group thousands,
/// but the program runs without a thousands separator, so grouping writes nothing.
class ValueFormat {
public:
    /// The default format of an axis without its own ("#,##0.###").
    ValueFormat();
    /// Parses a picture such as "###0.###"; an empty picture means the default.
    explicit ValueFormat(const std::string& picture);

    /// Formats v with '.' as decimal separator, rounding to the allowed decimals.
    std::string format(double v) const;

    /// Smallest number of decimals written.
    int minDecimals() const { return minDecimals_; }
    /// Largest number of decimals written.
    int maxDecimals() const { return maxDecimals_; }

    /// Whether both write every value alike.
    bool operator==(const ValueFormat&) const = default;

private:
    int minIntegerDigits_ = 1;
    int minDecimals_ = 0;
    int maxDecimals_ = 3;
};

}  // namespace vorlix::platform::chart
