// Places of top-level windows as frame positions, and a window's frame kept inside the screen.
#pragma once

#include <QRect>

class QWidget;

namespace vorlix::windows {

/// The window's normal place: for a top-level window the position of its frame (title bar and border
/// included) with the size of its client area; for a child window its geometry in its parent; on the
/// offscreen platform a window's normal geometry.
QRect NormalFramePlace(const QWidget& window);

/// Puts a top-level window's frame at place's position with place's size as its client size, and
/// keeps the frame inside the available area of its screen once the window manager has framed it
/// (KeepFrameOnScreen); sets a child window's geometry, and a window's on the offscreen platform.
void PlaceFrame(QWidget& window, const QRect& place);

/// The frame rectangle moved into area, and shrunk where it is larger than area.
QRect FitFrame(const QRect& frame, const QRect& area);

/// From the window's exposure until the window manager has framed it, moves and shrinks a top-level
/// window whose frame leaves the available area of its screen into it. Nothing for a child window, nor
/// on the offscreen platform, which has no window manager.
void KeepFrameOnScreen(QWidget& window);

}  // namespace vorlix::windows
