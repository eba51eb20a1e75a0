// Text widths of a font measured once and kept: a chart measures the same axis labels on every paint.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>

#include <array>
#include <cstddef>

namespace vorlix::platform::chart {

/// The widths of texts in one font, each text measured once with the font's metrics.
class TextWidths {
public:
    /// The kept widths of the font at a resolution (0: the font's metrics without a device); one set per
    /// thread, font and resolution, alive while the thread runs.
    static TextWidths& Of(const QFont& font, int dpi);
    /// The width of the text in pixels; metrics are the font's, used when the text is new.
    int width(const QFontMetrics& metrics, const QString& text);

    /// Made by Of.
    TextWidths(QString font, int dpi);

private:
    // A text asked for before, held so that its storage stays as it is: asked again as the very same string
    // (an axis keeps its label texts), it is known by its storage without hashing its characters.
    struct Recent {
        QString text;
        int width = 0;
    };
    static constexpr std::size_t kRecent = 1024;

    QString font_;  // the font's key
    int dpi_;
    QHash<QString, int> widths_;
    std::array<Recent, kRecent> recent_{};
};

}  // namespace vorlix::platform::chart
