// A small round lamp (clip indicator) that shows one colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace vorlix::platform::chart {

/// A round indicator lamp.
class LampWidget : public QWidget {
public:
    /// Creates a lime lamp.
    explicit LampWidget(QWidget* parent = nullptr);
    /// Sets the colour and repaints when it changed.
    void setColor(const QColor& color);
    /// The current colour.
    QColor color() const { return color_; }
    /// The preferred size (a 12-pixel circle).
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = QColor(0, 255, 0);
};

}  // namespace vorlix::platform::chart
