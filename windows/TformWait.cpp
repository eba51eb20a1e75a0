// The modeless "Please wait ..." box of long operations, with its abort flag.
#include "windows/TformWait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vorlix::windows {

// Shows a modeless, always-on-top box whose text a long operation sets through ShowWait. Abort and
// MayClose are cleared on each show made by the program. Escape and close requests set Abort,
// which the operation polls, and a close request goes through only while MayClose is set.
TformWait::TformWait(QWidget* owner) : QDialog(owner) {
    setObjectName("formWait");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    lb = new QLabel("Please wait ...", this);
    lb->setTextFormat(Qt::PlainText);
    lb->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lb);
    resize(260, 80);
}

void TformWait::ShowWait(const std::string& text) {
    MayClose = false;
    lb->setText(text.empty() ? QString("Please wait ...") : QString::fromStdString(text));
    show();
    // Pending events run once, so the box and its text are painted before the caller blocks in its
    // work.
    QCoreApplication::processEvents();
}

void TformWait::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows made by the program reset the flags; a show sent by the window system leaves a
    // pending abort in place.
    if (!event->spontaneous()) {
        Abort = false;
        MayClose = false;
    }
}

void TformWait::closeEvent(QCloseEvent* event) {
    Abort = true;
    if (MayClose) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TformWait::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Abort = true;
        // Accepting Escape here keeps QDialog from rejecting and hiding the box.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vorlix::windows
