// The modeless "Please wait ..." box of long operations, with its abort flag.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace vorlix::windows {

/// Shown by long operations, which poll Abort between their steps and hide it when done. Escape
/// or a close request sets Abort; a close request closes the window only while MayClose is set.
class TformWait : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden box, centred on its owner and kept on top.
    explicit TformWait(QWidget* owner = nullptr);

    /// Clears MayClose, shows the text ("Please wait ..." for an empty one) modelessly and lets
    /// pending window messages run once, so that the box is painted before the work starts.
    void ShowWait(const std::string& text = {});

    /// Set by Escape or a close request; cleared when the box is shown.
    bool Abort = false;
    /// A close request closes the box only while this is set; cleared when the box is shown.
    bool MayClose = false;

    QLabel* lb;  ///< the text

protected:
    /// Clears both flags.
    void showEvent(QShowEvent* event) override;
    /// Sets Abort; refuses unless MayClose.
    void closeEvent(QCloseEvent* event) override;
    /// Escape sets Abort and leaves the box open.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vorlix::windows
