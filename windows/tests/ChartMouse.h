// Mouse input for chart widgets in offscreen tests, at axis values or pixels.
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include "platform/chart/ChartWidget.h"

namespace vorlix::windows::test {

/// Sends one mouse event of the type to the chart at the pixel.
inline void SendMouse(platform::chart::ChartWidget& chart, QEvent::Type type, QPointF pixel, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, pixel, chart.mapToGlobal(pixel), button, held, Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

/// The pixel of (x, y) on the bottom and left axes of a laid-out chart.
inline QPointF PixelOf(platform::chart::ChartWidget& chart, double x, double y) {
    const auto& model = chart.model();
    return {model.pixelOf(platform::chart::BottomAxis, x), model.pixelOf(platform::chart::LeftAxis, y)};
}

/// Press at from, move to to with the button held, release at to.
inline void Drag(platform::chart::ChartWidget& chart, QPointF from, QPointF to, Qt::MouseButton button) {
    SendMouse(chart, QEvent::MouseButtonPress, from, button, button);
    SendMouse(chart, QEvent::MouseMove, to, Qt::NoButton, button);
    SendMouse(chart, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

}  // namespace vorlix::windows::test
