// Mouse and entry rules of the PSTH window's signal and noise shapes.
#include "windows/core/PSTHShapes.h"

namespace vorlix::windows {

// Ends any drag in progress, so a release after the channel switch is not taken as a change of the
// new shapes.
void PSTHShapes::Load(const PSTHSelections& selections, int channel) {
    Signal = selections.Signal(channel);
    Noise = selections.Noise(channel);
    dragging_ = MouseButton::Other;
}

common::TQDPSTHSelection* PSTHShapes::ShapeFor(MouseButton button) {
    if (button == MouseButton::Left) return &Signal;
    if (button == MouseButton::Right) return &Noise;
    return nullptr;
}

// The old range goes into remembered_ before X0 and X1 are overwritten, so MouseUp can compare. A
// shape 100..300 clicked at 200 becomes 200..200 and reports a change.
bool PSTHShapes::MouseDown(MouseButton button, double x) {
    common::TQDPSTHSelection* shape = ShapeFor(button);
    if (shape == nullptr) return false;
    remembered_ = *shape;
    shape->X0 = x;
    shape->X1 = x;
    shape->Active = true;
    dragging_ = button;
    return true;
}

bool PSTHShapes::MouseMove(MouseButton held, double x) {
    // A move with another button than the one that started the drag, or after it ended, leaves
    // both shapes alone.
    if (held != dragging_) return false;
    common::TQDPSTHSelection* shape = ShapeFor(held);
    if (shape == nullptr) return false;
    shape->X1 = x;
    return true;
}

bool PSTHShapes::MouseUp(MouseButton button) {
    if (button != dragging_) return false;
    dragging_ = MouseButton::Other;
    const common::TQDPSTHSelection* shape = ShapeFor(button);
    if (shape == nullptr) return false;
    return shape->X0 != remembered_.X0 || shape->X1 != remembered_.X1;
}

// beforeEntry_ holds one shape only, so CancelEntry must get the same noise flag as the BeginEntry
// before it.
void PSTHShapes::BeginEntry(bool noise) {
    common::TQDPSTHSelection& shape = noise ? Noise : Signal;
    beforeEntry_ = shape;
    shape.Active = true;
}

void PSTHShapes::CancelEntry(bool noise) { (noise ? Noise : Signal) = beforeEntry_; }

}  // namespace vorlix::windows
