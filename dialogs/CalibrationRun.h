// The modal run shared by the level calibration dialogs: placement, the dialog, then the engine's exit.
#pragma once

class QDialog;
class QWidget;

namespace vorlix::engine {
class QDRNV;
}

namespace vorlix::dialogs {

/// Places the dialog centred over the calling form (on the main window without one) and runs it
/// modally. When exit afterwards is set, the result is not Ok or an exception passes, the engine's
/// calibration set-up is ended (QDRNV::Exit). Returns the modal result.
int RunCalibrationDialog(QDialog& dialog, QWidget* callingForm, bool exitAfterwards, engine::QDRNV& rnv);

/// Sends "volume" with the linear factor of the output gain in dB; the engine wrapper shows a failure.
bool SendOutputGain(engine::QDRNV& rnv, double gainDb);

}  // namespace vorlix::dialogs
