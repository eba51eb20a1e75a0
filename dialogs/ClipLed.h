// The clip lamp of the calibration dialogs: lime while nothing clipped, red after a clip.
#pragma once

#include <QFrame>

namespace vorlix::dialogs {

/// A small round-cornered lamp; lime at construction.
class ClipLed : public QFrame {
    Q_OBJECT

public:
    /// Makes the lime lamp.
    explicit ClipLed(QWidget* parent = nullptr);
    /// Red when clipped, else lime.
    void SetClipped(bool clipped);
    /// True while the lamp is red.
    bool IsClipped() const { return clipped_; }

private:
    bool clipped_ = true;
};

}  // namespace vorlix::dialogs
