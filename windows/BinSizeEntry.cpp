// The bin-width entry of the PSTH windows: offers the present width and turns an entered one into a bin count.
#include "windows/BinSizeEntry.h"

#include "common/text/Numbers.h"
#include "windows/TformSetParameters.h"
#include "windows/core/PSTHBins.h"

namespace vorlix::windows {

std::optional<int> BinSizeEntry::Ask(TformSetParameters* dialog, double epochMs, int bins, QWidget* form) {
    if (dialog == nullptr) {
        return std::nullopt;
    }
    double width = 0.0;
    if (!common::TryStrToDouble(PSTHBins::WidthText(epochMs, bins), width)) {
        width = 0.0;
    }
    if (!dialog->EditValue("Binsize", "ms", width, form)) {
        return std::nullopt;
    }
    return PSTHBins::FromWidth(epochMs, width);
}

}  // namespace vorlix::windows
