// The clip lamp of the calibration dialogs: lime while nothing clipped, red after a clip.
#include "dialogs/ClipLed.h"

#include <QPalette>

namespace vorlix::dialogs {

ClipLed::ClipLed(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFixedSize(16, 16);
    setAutoFillBackground(true);
    SetClipped(false);
}

void ClipLed::SetClipped(bool clipped) {
    if (clipped == clipped_) {
        return;
    }
    clipped_ = clipped;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, clipped ? QColor(255, 0, 0) : QColor(0, 255, 0));
    setPalette(colours);
}

}  // namespace vorlix::dialogs
