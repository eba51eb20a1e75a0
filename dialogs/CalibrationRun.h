// What the level calibration dialogs share: their modal run with the engine's exit, labels, buttons, gain.
#pragma once

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace vorlix::engine {
class QDRNV;
}

namespace vorlix::dialogs {

/// Places the dialog centred over the calling form (on the main window without one) and runs it
/// modally. When exit afterwards is set, the result is not Ok or an exception passes, the engine's
/// calibration set-up is ended (QDRNV::Exit). Returns the modal result.
int RunCalibrationDialog(QDialog& dialog, QWidget* callingForm, bool exitAfterwards, engine::QDRNV& rnv);

/// A label that shows its text as plain text.
QLabel* PlainLabel(const QString& text, QWidget* parent);

/// The button row of a level calibration dialog: the level entry on the left, Cancel and the default
/// button on the right.
QHBoxLayout* MakeButtonRow(QWidget* parent, const QString& enterCaption, const QString& okCaption,
                           QPushButton*& enter, QPushButton*& cancel, QPushButton*& ok);

/// Sends "volume" with the linear factor of the output gain in dB; the engine wrapper shows a failure.
bool SendOutputGain(engine::QDRNV& rnv, double gainDb);

}  // namespace vorlix::dialogs
