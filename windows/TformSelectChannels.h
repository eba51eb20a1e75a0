// A modal check list of channels; its user fills it before showing it and reads the checks after Ok.
#pragma once

#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;

namespace vorlix::windows {

/// The channel check list "Select Channels ...".
class TformSelectChannels : public QDialog {
    Q_OBJECT

public:
    /// Makes the empty dialog, centred on its parent.
    explicit TformSelectChannels(QWidget* parent = nullptr);

    /// Adds a channel entry with its check mark.
    void AddChannel(const std::string& name, bool checked);
    /// Whether the entry at index is checked (false outside the list).
    bool IsChecked(int index) const;
    /// The number of entries.
    int Count() const;

    QListWidget* clb;        ///< the check list
    QPushButton* btnOk;      ///< "Ok"
    QPushButton* btnCancel;  ///< "Cancel"
};

}  // namespace vorlix::windows
