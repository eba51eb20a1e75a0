// The one-click channel pick list of the settings dialog.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace vorlix::dialogs {

/// The modal list "Select Channels": a click on an item closes it with Ok and that item selected.
class TformSelectChannel : public QDialog {
    Q_OBJECT

public:
    /// Makes the dialog centred on its owner.
    explicit TformSelectChannel(QWidget* owner = nullptr);

    /// Replaces the list's items with the names (shown as plain text).
    void SetNames(const std::vector<std::string>& names);
    /// The chosen name; empty when no item is selected.
    std::string SelectedName() const;
    /// The list's click: closes with Ok when an item is selected.
    void lbClick();

    QListWidget* lb;
};

}  // namespace vorlix::dialogs
