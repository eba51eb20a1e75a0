// Rules of the parameter dialog: where it opens, the unit label of an axis and when Ok is enabled.
#pragma once

#include <optional>
#include <string>

namespace vorlix::windows {

/// A rectangle in pixels.
struct DialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// A point in pixels.
struct DialogPoint {
    int x = 0;
    int y = 0;
};

/// The calling window of a dialog.
struct CallingForm {
    DialogRect rect;  ///< its frame, in screen coordinates or relative to its container
    /// The screen position of the container's client origin when rect is relative to a container
    /// (a window docked in the main window or shown as an MDI child); nothing for a top-level window.
    std::optional<DialogPoint> containerOrigin;
};

/// What the number edits of the dialog ask before Ok is enabled.
struct RangeEntry {
    std::string text1;           ///< the first edit ("Minimum" in the range dialog)
    std::string text2;           ///< the second edit
    bool range = false;          ///< the second edit is shown
    bool floats = false;         ///< the values are floats
    bool positiveMinimum = false;  ///< the first value must be above 0 (a logarithmic axis)
};

/// The widget-free rules of the parameter dialog.
class SetParametersRules {
public:
    /// The top-left corner of a dialog of the given size: centred over the calling form (integer
    /// division), its container's origin added when the form is docked; centred on the main
    /// window without a form.
    static DialogPoint PlaceOver(const std::optional<CallingForm>& form, int dialogWidth, int dialogHeight,
                                 const DialogRect& mainWindow);

    /// The unit label of an axis: its title from the first "[" on, the whole title without one.
    static std::string UnitLabel(const std::string& axisTitle);

    /// Whether Ok is enabled: the first edit holds a number (above 0 with positiveMinimum); with
    /// range also the second, and the first is strictly below the second (and at most maximum).
    static bool OkEnabled(const RangeEntry& entry, std::optional<double> maximum = std::nullopt);
};

}  // namespace vorlix::windows
