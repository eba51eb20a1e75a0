// The dialog that picks the x and y parameter of a new cluster, parameter or search window.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace vorlix::windows {

/// Two lists of the same parameter names; Ok only while both have a selection and they differ.
class TformSelect : public QDialog {
    Q_OBJECT

public:
    /// Makes the dialog, centred on its parent (the main window).
    explicit TformSelect(QWidget* parent = nullptr);

    /// Fills both lists with the names in their order ("Response" added to the y list with
    /// response), starts with Ok disabled and shows the dialog modally; the modal result.
    int Execute(const std::vector<std::string>& names, bool response);
    /// The selected x index after Ok (-1 without a selection).
    int XIndex() const;
    /// The selected y index after Ok (-1 without a selection; the name count means "Response").
    int YIndex() const;

    QListWidget* lbX;       ///< the x parameters
    QListWidget* lbY;       ///< the y parameters (and "Response")
    QPushButton* btnOk;     ///< "Ok"
    QPushButton* btnCancel; ///< "Cancel"

private:
    void lbClick();
};

}  // namespace vorlix::windows
