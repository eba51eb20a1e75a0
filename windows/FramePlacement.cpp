// Places of top-level windows as frame positions, and a window's frame kept inside the screen.
#include "windows/FramePlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vorlix::windows {

namespace {

// Watches a window and its native window from the first exposure until the window manager has framed
// it and the frame lies inside the screen's available area, fitting it there at each step, then removes
// itself. The frame is known only some time after the exposure, once the window manager has reparented
// the window.
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(QWidget& window) : QObject(&window), window_(&window) { setObjectName(kName); }

    static constexpr const char* kName = "frameKeeper";

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (window_ == nullptr || (watched != window_ && watched != window_->windowHandle()) ||
            window_->windowHandle() == nullptr || !window_->windowHandle()->isExposed() ||
            (type != QEvent::Expose && type != QEvent::Move && type != QEvent::Resize)) {
            return false;
        }
        // Done once the framed window lies inside; a window manager may still apply an earlier request.
        if (!Fit(*window_) && window_->frameGeometry() != window_->geometry()) {
            deleteLater();
        }
        return false;
    }

private:
    // Moves and shrinks the window into its screen's available area; false when it lies inside already.
    static bool Fit(QWidget& window) {
        if ((window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
            return false;
        }
        const QScreen* screen = window.screen();
        if (screen == nullptr) {
            return false;
        }
        const QRect frame = window.frameGeometry();
        const QRect fitted = FitFrame(frame, screen->availableGeometry());
        if (fitted == frame) {
            return false;
        }
        const QSize margins = frame.size() - window.size();
        window.resize(fitted.size() - margins);
        window.move(fitted.topLeft());
        return true;
    }

    QPointer<QWidget> window_;
};

// True for a top-level window that a window manager frames. The offscreen platform has none: its
// windows are placed by their client area, and no screen edge limits them.
bool Framed(const QWidget& window) {
    return window.isWindow() && QGuiApplication::platformName() != QLatin1String("offscreen");
}

}  // namespace

QRect NormalFramePlace(const QWidget& window) {
    if (!Framed(window)) {
        return window.normalGeometry().isValid() && window.isWindow() ? window.normalGeometry() : window.geometry();
    }
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    // The frame's left and top parts, as the window manager drew them around the client area.
    const QPoint margin = window.geometry().topLeft() - window.pos();
    return QRect(normal.topLeft() - margin, normal.size());
}

void PlaceFrame(QWidget& window, const QRect& place) {
    if (!Framed(window)) {
        window.setGeometry(place);
        return;
    }
    // move() places a top-level window by its frame, setGeometry() by its client area.
    window.resize(place.size());
    window.move(place.topLeft());
    KeepFrameOnScreen(window);
}

QRect FitFrame(const QRect& frame, const QRect& area) {
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

void KeepFrameOnScreen(QWidget& window) {
    if (!Framed(window)) {
        return;
    }
    if (window.findChild<QObject*>(FrameKeeper::kName, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    // The native window tells of its exposure, the widget of each move and resize the window manager makes.
    window.winId();
    auto* keeper = new FrameKeeper(window);
    window.installEventFilter(keeper);
    if (QWindow* handle = window.windowHandle()) {
        handle->installEventFilter(keeper);
    }
}

}  // namespace vorlix::windows
