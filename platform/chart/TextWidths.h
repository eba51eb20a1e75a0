// Text widths of a font measured once and kept: a chart measures the same axis labels on every paint.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>

namespace vorlix::platform::chart {

/// The widths of texts in one font as its QFontMetrics gives them, each text measured once.
class TextWidths {
public:
    /// The kept widths of the font at a resolution (0: the font's metrics without a device); one set per
    /// thread, font and resolution, alive while the thread runs.
    static TextWidths& Of(const QFont& font, int dpi);
    /// The width of the text in pixels.
    int width(const QString& text);
    /// The metrics the widths come from.
    const QFontMetrics& metrics() const { return metrics_; }

    /// Made by Of.
    TextWidths(const QFont& font, int dpi);

private:
    QFont font_;
    int dpi_;
    QFontMetrics metrics_;
    QHash<QString, int> widths_;
};

}  // namespace vorlix::platform::chart
