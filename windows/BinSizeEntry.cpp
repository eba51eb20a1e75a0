// The bin-width entry of the PSTH windows: offers the present width and turns an entered one into a bin count.
#include "windows/BinSizeEntry.h"

#include "common/text/Numbers.h"
#include "platform/core/Prompter.h"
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
    const auto count = PSTHBins::FromWidth(epochMs, width);
    if (!count) {
        // A width that gives no bin count is refused aloud, not dropped in silence.
        platform::CurrentPrompter().Error("The bin width must be above 0 ms and not above the epoch length.");
    }
    return count;
}

}  // namespace vorlix::windows
