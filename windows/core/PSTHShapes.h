// The signal and noise shapes of the PSTH window while the mouse draws them or a dialog edits them.
#pragma once

#include "windows/core/PSTHSelections.h"

namespace vorlix::windows {

/// Mouse buttons as the chart reports them.
enum class MouseButton { Left, Right, Middle, Other };

/// The two shapes of the shown channel and the drag in progress; plain GUI-thread state.
class PSTHShapes {
public:
    /// The signal window shape (left button).
    common::TQDPSTHSelection Signal;
    /// The noise window shape (right button).
    common::TQDPSTHSelection Noise;

    /// Takes the channel's stored windows (after a channel change or a forced redraw).
    void Load(const PSTHSelections& selections, int channel);

    /// Mouse down at x: the left button takes the signal shape, the right one the noise shape; the
    /// shape's range is remembered, X0 = X1 = x and it becomes active (the caller stores it). Any other
    /// button starts nothing and gives false.
    bool MouseDown(MouseButton button, double x);
    /// Mouse move with a button held: X1 of that button's shape follows x; false for other buttons
    /// or without a drag of that button.
    bool MouseMove(MouseButton held, double x);
    /// Mouse up: true when the dragged shape's X0 or X1 differs from the remembered range (the document
    /// is then marked modified and the parameter windows recomputed); the drag ends.
    bool MouseUp(MouseButton button);
    /// The shape a button drags (null for other buttons).
    common::TQDPSTHSelection* ShapeFor(MouseButton button);

    /// Before numeric entry: remembers the shape and makes it active.
    void BeginEntry(bool noise);
    /// After Cancel of numeric entry: the shape gets its former range and Active back.
    void CancelEntry(bool noise);

private:
    MouseButton dragging_ = MouseButton::Other;
    common::TQDPSTHSelection remembered_;
    common::TQDPSTHSelection beforeEntry_;
};

}  // namespace vorlix::windows
