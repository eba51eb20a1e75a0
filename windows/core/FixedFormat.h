// Numbers written with a fixed count of decimals, rounded like the picture formats "0.0" and "0.00".
#pragma once

#include <string>

namespace vorlix::windows {

/// Fixed-point texts of the analysis windows' labels and titles.
class FixedFormat {
public:
    /// The value with exactly that many decimals and '.', halves rounded away from zero (62.25 gives
    /// "62.3" with one decimal); non-finite values as printf writes them.
    static std::string Format(double value, int decimals);
};

}  // namespace vorlix::windows
