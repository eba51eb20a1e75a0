// Painting of the indicator lamp.
#include "platform/chart/LampWidget.h"

#include <QPainter>

namespace vorlix::platform::chart {

// The widget is fixed at its 12-pixel size hint, so layouts cannot stretch the lamp.
LampWidget::LampWidget(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void LampWidget::setColor(const QColor& color) {
    // An equal colour returns early and schedules no repaint.
    if (color == color_) return;
    color_ = color;
    update();
}

void LampWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(color_);
    // The half-pixel inset keeps the 1-pixel pen, which is centred on the ellipse edge, inside the
    // widget rect.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace vorlix::platform::chart
