// Drives modal dialogs in offscreen tests: runs a step once the dialog's event loop runs, types keys.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vorlix::windows::test {

/// Runs step as soon as the next modal event loop processes events (call it just before exec()).
inline void WhileModal(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

/// Sends one key press and release carrying the character to the widget, as typing does.
inline void Type(QWidget& widget, QChar character) {
    const int key = character.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&widget, &release);
}

/// Types every character of the text.
inline void Type(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        Type(widget, c);
    }
}

/// Sends a key without text (Escape, Return).
inline void Press(QWidget& widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

}  // namespace vorlix::windows::test
