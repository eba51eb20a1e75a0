// Base of the analysis windows: Windows-menu entry, placement through the window management, layout.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

class QAction;

namespace vorlix::windows {

class IWindowPlacement;

/// The common base of every analysis window and of the batch window. At construction the window
/// is embedded, takes its saved position and size, and either takes its saved visibility (with a
/// Windows-menu item) or becomes an MDI child (without one, see VXUIChildRule). Closing unchecks
/// the item, saves the layout and hides the window; destruction saves the layout once more.
/// Derived windows build their contents in layouts (the window may already be shown when their
/// constructor runs), and call FormClose from a close handler of their own.
class TformVXUI : public QWidget {
    Q_OBJECT

public:
    /// Makes the window as a child of owner (the main window) with its object name, its own layout
    /// identifier (empty: the name is the identifier), its Windows-menu item (not owned, may be
    /// null) and its help context (non-zero for cluster and parameter windows).
    TformVXUI(QWidget* owner, IWindowPlacement& placement, QAction* menuItem, const QString& name,
              std::string layoutId = {}, int helpContext = 0);
    /// Saves the layout.
    ~TformVXUI() override;

    /// The layout identifier that names the window's ini section.
    std::string FormId() const;
    /// The window's own layout identifier (empty when the name serves).
    const std::string& LayoutId() const { return layoutId_; }
    /// The Windows-menu item (null without one).
    QAction* MenuItem() const { return menuItem_; }
    /// The help context given at construction.
    int HelpContext() const { return helpContext_; }
    /// The window management that places the window.
    IWindowPlacement& Placement() const { return placement_; }

    /// The window whose Windows-menu item this is (the item's data holds the window while it
    /// lives); null for any other item.
    static TformVXUI* FromMenuItem(const QAction* item);

    /// The close handling: unchecks the menu item, saves the layout and hides the window.
    void FormClose();
    /// Brings the window to the front of its siblings (any mouse press inside it does this).
    void FormMouseActivate();

protected:
    /// A shown window takes its saved position and size again.
    void showEvent(QShowEvent* event) override;
    /// Runs FormClose; the window is hidden, never closed or deleted by the framework.
    void closeEvent(QCloseEvent* event) override;
    /// Watches the window and every child for mouse presses (raise) and new children.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QObject& object);

    IWindowPlacement& placement_;
    QPointer<QAction> menuItem_;
    std::string layoutId_;
    int helpContext_;
};

}  // namespace vorlix::windows
