// Where a modal dialog opens: centred over its calling form, else on the main window.
#include "windows/DialogPlacement.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <optional>

#include "windows/FramePlacement.h"
#include "windows/core/SetParametersRules.h"

namespace vorlix::windows {

namespace {

DialogRect RectOf(const QRect& rect) {
    return DialogRect{rect.left(), rect.top(), rect.width(), rect.height()};
}

}  // namespace

void PlaceDialogOver(QWidget& dialog, QWidget* form) {
    dialog.adjustSize();
    CentreDialogOver(dialog, form);
}

void CentreDialogOver(QWidget& dialog, QWidget* form) {
    std::optional<CallingForm> calling;
    if (form) {
        // A docked or MDI window is placed by its sub-window, whose position is relative to the container.
        QWidget* outer = form;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
            outer = sub;
        }
        if (outer->isWindow() || !outer->parentWidget()) {
            calling = CallingForm{RectOf(outer->frameGeometry()), std::nullopt};
        } else {
            const QPoint origin = outer->parentWidget()->mapToGlobal(QPoint(0, 0));
            calling = CallingForm{RectOf(outer->geometry()), DialogPoint{origin.x(), origin.y()}};
        }
    }
    DialogRect mainWindow;
    if (dialog.parentWidget()) {
        mainWindow = RectOf(dialog.parentWidget()->window()->frameGeometry());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        mainWindow = RectOf(screen->availableGeometry());
    }
    const DialogPoint at = SetParametersRules::PlaceOver(calling, dialog.width(), dialog.height(), mainWindow);
    // move() places the frame, so the title bar stays where it was put however the window manager
    // decorates the dialog; the frame is then kept on the screen.
    dialog.move(at.x, at.y);
    KeepFrameOnScreen(dialog);
}

}  // namespace vorlix::windows
