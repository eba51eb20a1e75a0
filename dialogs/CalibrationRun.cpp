// What the level calibration dialogs share: their modal run with the engine's exit, labels, buttons, gain.
#include "dialogs/CalibrationRun.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/levels/Levels.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "windows/DialogPlacement.h"

namespace vorlix::dialogs {

// If exec or the placement throws, the engine set-up is ended before the exception passes on. The
// result stays Rejected unless exec returns.
int RunCalibrationDialog(QDialog& dialog, QWidget* callingForm, bool exitAfterwards, engine::QDRNV& rnv) {
    int result = QDialog::Rejected;
    try {
        windows::PlaceDialogOver(dialog, callingForm);
        result = dialog.exec();
    } catch (...) {
        rnv.Exit();
        throw;
    }
    // An accepted run with exitAfterwards unset leaves the engine's calibration set-up running for
    // the caller.
    if (exitAfterwards || result != QDialog::Accepted) {
        rnv.Exit();
    }
    return result;
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text stops Qt from treating text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* MakeButtonRow(QWidget* parent, const QString& enterCaption, const QString& okCaption,
                           QPushButton*& enter, QPushButton*& cancel, QPushButton*& ok) {
    enter = new QPushButton(enterCaption, parent);
    // Auto-default is turned off on Enter and Cancel, so the Return key only triggers the default
    // button.
    enter->setAutoDefault(false);
    cancel = new QPushButton("Cancel", parent);
    cancel->setAutoDefault(false);
    ok = new QPushButton(okCaption, parent);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enter);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    return buttons;
}

bool SendOutputGain(engine::QDRNV& rnv, double gainDb) {
    // The dB gain is converted to a linear factor before "volume" is sent.
    return rnv.SendCommand("volume", engine::CommandParams().AddReal("value", common::DbToFactor(gainDb)), true);
}

}  // namespace vorlix::dialogs
