// The layout the chart windows share: a tool bar row above a chart that takes the rest of the window.
#include "windows/AnalysisLayout.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/chart/ChartWidget.h"

namespace vorlix::windows {

platform::chart::ChartWidget* AnalysisLayout::Build(QWidget& window, QHBoxLayout*& bar) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto* chart = new platform::chart::ChartWidget(&window);
    chart->setObjectName("chrt");
    layout->addWidget(chart, 1);
    return chart;
}

QToolButton* AnalysisLayout::AddButton(QWidget& window, QHBoxLayout& bar, const char* name, const QString& text,
                                       const QString& hint) {
    auto* button = new QToolButton(&window);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    bar.addWidget(button);
    return button;
}

}  // namespace vorlix::windows
