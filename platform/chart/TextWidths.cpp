// Text widths of a font measured once and kept.
#include "platform/chart/TextWidths.h"

#include <deque>
#include <utility>

namespace vorlix::platform::chart {

namespace {

// Labels of changing axes are new texts; the kept widths start again past this many.
constexpr qsizetype kMostTexts = 4096;

}  // namespace

TextWidths::TextWidths(QString font, int dpi) : font_(std::move(font)), dpi_(dpi) {}

TextWidths& TextWidths::Of(const QFont& font, int dpi) {
    // Only texts and numbers are kept, nothing of the font system, so they may outlive the application.
    thread_local std::deque<TextWidths> kept;  // a window uses one or two fonts
    const QString key = font.key();
    for (TextWidths& widths : kept) {
        if (widths.dpi_ == dpi && widths.font_ == key) return widths;
    }
    return kept.emplace_back(key, dpi);
}

int TextWidths::width(const QFontMetrics& metrics, const QString& text) {
    if (const auto found = widths_.constFind(text); found != widths_.constEnd()) return *found;
    if (widths_.size() >= kMostTexts) widths_.clear();
    const int w = metrics.horizontalAdvance(text);
    widths_.insert(text, w);
    return w;
}

}  // namespace vorlix::platform::chart
