// The equalisation file selection: one mono impulse-response file of the equalisations folder.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace vorlix::dialogs {

/// The modal dialog that lists the ".wav" files of a folder and accepts one with exactly one channel;
/// a file at another sample rate than the device's is accepted only after a question.
class TformFileSel : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden dialog; mainWindow is its parent, on which it is centred.
    explicit TformFileSel(QWidget* mainWindow = nullptr);

    /// Lists the ".wav" files of the folder (a trailing separator is optional); Ok is disabled.
    void SetDirectory(const std::string& folder);
    /// The listed folder with a trailing '/'.
    const std::string& Directory() const { return directory_; }
    /// The selected item's plain file name, empty when none is selected.
    std::string SelectedFile() const;
    /// The list's click or change: Ok is enabled exactly while an item is selected.
    void flbChange();
    /// Ok: checks the selected file and closes with Ok when it is accepted.
    void btnOkClick();

    double DeviceSampleRate = 0;  ///< the rate the file is compared with; set by the caller

    QLabel* lblSelEq;
    QListWidget* flb;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    std::string directory_;
};

}  // namespace vorlix::dialogs
