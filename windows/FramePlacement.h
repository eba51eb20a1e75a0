// Places of top-level windows as frame positions, and a window's frame kept inside the screen.
#pragma once

#include <QRect>

class QWidget;

namespace vorlix::windows {

/// The window's normal place: for a top-level window the position of its frame (title bar and border
/// included) with the size of its client area; for a child window its geometry in its parent.
QRect NormalFramePlace(const QWidget& window);

/// Puts a top-level window's frame at place's position with place's size as its client size, and
/// keeps the frame inside the available area of its screen once the window manager has framed it
/// (KeepFrameOnScreen); sets a child window's geometry.
void PlaceFrame(QWidget& window, const QRect& place);

/// The frame rectangle moved into area, and shrunk where it is larger than area.
QRect FitFrame(const QRect& frame, const QRect& area);

/// At the window's next first exposure, when its frame is known, moves and shrinks a top-level window
/// whose frame leaves the available area of its screen into it. Nothing for a child window.
void KeepFrameOnScreen(QWidget& window);

}  // namespace vorlix::windows
