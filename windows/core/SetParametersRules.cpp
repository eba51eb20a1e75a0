// Rules of the parameter dialog: where it opens, the unit label of an axis and when Ok is enabled.
#include "windows/core/SetParametersRules.h"

#include "windows/core/NumberEntry.h"

namespace vorlix::windows {

namespace {

// Uses integer halves of the size difference. A 500-wide rect at left 100 and a 300-wide dialog
// give x = 100 + 100 = 200; a dialog larger than the rect starts left of or above it.
DialogPoint CentreOver(const DialogRect& rect, int width, int height) {
    return {rect.left + (rect.width - width) / 2, rect.top + (rect.height - height) / 2};
}

}  // namespace

DialogPoint SetParametersRules::PlaceOver(const std::optional<CallingForm>& form, int dialogWidth, int dialogHeight,
                                          const DialogRect& mainWindow) {
    if (!form) {
        return CentreOver(mainWindow, dialogWidth, dialogHeight);
    }
    DialogPoint point = CentreOver(form->rect, dialogWidth, dialogHeight);
    // A docked form's rect is relative to its container, so adding the container's screen origin
    // brings the point to screen coordinates.
    if (form->containerOrigin) {
        point.x += form->containerOrigin->x;
        point.y += form->containerOrigin->y;
    }
    return point;
}

std::string SetParametersRules::UnitLabel(const std::string& axisTitle) {
    const auto bracket = axisTitle.find('[');
    // "Time [ms]" gives "[ms]"; the text before the first bracket is dropped.
    return bracket == std::string::npos ? axisTitle : axisTitle.substr(bracket);
}

bool SetParametersRules::OkEnabled(const RangeEntry& entry, std::optional<double> maximum) {
    const auto read = entry.floats ? &NumberEntry::ReadFloatNumber : &NumberEntry::ReadNumber;
    const auto first = read(entry.text1);
    if (!first || (entry.positiveMinimum && *first <= 0.0)) {
        return false;
    }
    if (!entry.range) {
        return true;
    }
    const auto second = read(entry.text2);
    // The comparison is strict, so 1 and 1 are refused. With maximum 10, a second value of 10
    // passes.
    return second && *first < *second && (!maximum || *second <= *maximum);
}

}  // namespace vorlix::windows
