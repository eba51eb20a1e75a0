// The bin-width entry of the PSTH windows: offers the present width and turns an entered one into a bin count.
#pragma once

#include <optional>

class QWidget;

namespace vorlix::windows {

class TformSetParameters;

/// Asks for a bin width in the shared number entry ("Binsize", "ms", placed over the window).
class BinSizeEntry {
public:
    /// Offers epoch ms / bins rounded to two decimals; on Ok the new bin count floor(epoch ms / width),
    /// nothing after Cancel, without a dialog, or for a width that is not finite, not above 0 or wider
    /// than the epoch (such a width is refused and the bins stay).
    static std::optional<int> Ask(TformSetParameters* dialog, double epochMs, int bins, QWidget* form);
};

}  // namespace vorlix::windows
