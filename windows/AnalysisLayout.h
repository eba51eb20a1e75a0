// The layout the chart windows share: a tool bar row above a chart that takes the rest of the window.
#pragma once

#include <QString>

class QHBoxLayout;
class QToolButton;
class QWidget;

namespace vorlix::platform::chart {
class ChartWidget;
}

namespace vorlix::windows {

/// Builds the contents of an analysis window with a chart.
class AnalysisLayout {
public:
    /// Gives the window a tool bar row (returned in bar, its widgets added by the caller) and below
    /// it the chart "chrt", which takes all the remaining room.
    static platform::chart::ChartWidget* Build(QWidget& window, QHBoxLayout*& bar);
    /// Adds a tool button with its object name, text and hint to the tool bar row.
    static QToolButton* AddButton(QWidget& window, QHBoxLayout& bar, const char* name, const QString& text,
                                  const QString& hint);
};

}  // namespace vorlix::windows
