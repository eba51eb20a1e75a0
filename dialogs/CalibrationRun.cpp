// The modal run shared by the level calibration dialogs: placement, the dialog, then the engine's exit.
#include "dialogs/CalibrationRun.h"

#include <QDialog>

#include "common/levels/Levels.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "windows/DialogPlacement.h"

namespace vorlix::dialogs {

int RunCalibrationDialog(QDialog& dialog, QWidget* callingForm, bool exitAfterwards, engine::QDRNV& rnv) {
    int result = QDialog::Rejected;
    try {
        windows::PlaceDialogOver(dialog, callingForm);
        result = dialog.exec();
    } catch (...) {
        rnv.Exit();
        throw;
    }
    if (exitAfterwards || result != QDialog::Accepted) {
        rnv.Exit();
    }
    return result;
}

bool SendOutputGain(engine::QDRNV& rnv, double gainDb) {
    return rnv.SendCommand("volume", engine::CommandParams().AddReal("value", common::DbToFactor(gainDb)), true);
}

}  // namespace vorlix::dialogs
