// Base of the analysis windows: Windows-menu entry, placement through the window management, layout.
#include "windows/TformVXUI.h"

#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QEvent>
#include <QShowEvent>
#include <QVariant>

#include <exception>

#include "common/text/TextTools.h"
#include "platform/core/DebugOutput.h"
#include "windows/IWindowPlacement.h"
#include "windows/core/VXUIChildRule.h"

namespace vorlix::windows {

// Gives every analysis window a white background and an event filter on itself and on every
// descendant. Its placement is handed to IWindowPlacement: the window is embedded and takes its
// saved layout at construction and again on each show made by the program, and the layout is saved
// on close and on destruction. A window with a menu item stores itself in the item's data so that
// FromMenuItem can find it, and clears that data when it is destroyed. A window without a menu
// item is shown as a child window when VXUIChildRule says so. Close requests run FormClose and are
// then ignored.
TformVXUI::TformVXUI(QWidget* owner, IWindowPlacement& placement, QAction* menuItem, const QString& name,
                     std::string layoutId, int helpContext)
    : QWidget(owner), placement_(placement), menuItem_(menuItem), layoutId_(std::move(layoutId)),
      helpContext_(helpContext) {
    setObjectName(name);
    resize(410, 365);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The filter goes on before the placement calls, so the window and every child it already has
    // raise it on a mouse press.
    Watch(*this);

    placement_.EmbedChildWindow(*this);
    placement_.LoadFormLayout(*this, FormId());
    if (menuItem_) {
        menuItem_->setData(QVariant::fromValue(static_cast<QObject*>(this)));
        placement_.LoadWindowVisibility(*this, FormId(), menuItem_);
    } else if (VXUIChildRule::BecomesMDIChild(
                   {false, isVisible(), helpContext_, placement_.IsMDI(), placement_.IsFreeWindowMode()})) {
        placement_.ShowChildWindow(*this, true, true);
    }
}

TformVXUI::~TformVXUI() {
    if (menuItem_) {
        // With the data cleared, FromMenuItem returns null for this item once the window is gone.
        menuItem_->setData(QVariant());
    }
    // A failed save is written to debug output instead of escaping the destructor.
    try {
        placement_.SaveFormLayout(*this, FormId());
    } catch (const std::exception& e) {
        platform::DebugOutput(e.what());
    }
}

std::string TformVXUI::FormId() const {
    return common::GetFormId(layoutId_, objectName().toStdString());
}

TformVXUI* TformVXUI::FromMenuItem(const QAction* item) {
    return item ? qobject_cast<TformVXUI*>(item->data().value<QObject*>()) : nullptr;
}

void TformVXUI::FormClose() {
    if (menuItem_) {
        menuItem_->setChecked(false);
    }
    placement_.SaveFormLayout(*this, FormId());
    placement_.ShowChildWindow(*this, false, true);
}

void TformVXUI::FormMouseActivate() {
    placement_.RaiseChildWindow(*this);
}

void TformVXUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows made by the program reload the layout; shows sent by the window system leave the
    // position and size as they are.
    if (!event->spontaneous()) {
        placement_.LoadFormLayout(*this, FormId());
    }
}

void TformVXUI::closeEvent(QCloseEvent* event) {
    FormClose();
    // Ignoring the event keeps the widget from being closed; FormClose has already asked the
    // placement to hide it.
    event->ignore();
}

bool TformVXUI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // A new child and all of its own children get the filter, so widgets added after
        // construction also raise the window.
        if (QObject* child = static_cast<QChildEvent*>(event)->child()) {
            Watch(*child);
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        FormMouseActivate();
    }
    // The event is never consumed here, so children still receive their clicks.
    return QWidget::eventFilter(watched, event);
}

void TformVXUI::Watch(QObject& object) {
    object.installEventFilter(this);
    for (QObject* child : object.children()) {
        Watch(*child);
    }
}

}  // namespace vorlix::windows
