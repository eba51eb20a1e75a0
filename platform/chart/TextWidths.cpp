// Text widths of a font measured once and kept.
#include "platform/chart/TextWidths.h"

#include <deque>

namespace vorlix::platform::chart {

namespace {

// Labels of changing axes are new texts; the kept widths start again past this many.
constexpr qsizetype kMostTexts = 4096;

}  // namespace

TextWidths::TextWidths(const QFont& font, int dpi) : font_(font), dpi_(dpi), metrics_(font) {}

TextWidths& TextWidths::Of(const QFont& font, int dpi) {
    thread_local std::deque<TextWidths> kept;  // a window uses one or two fonts
    for (TextWidths& widths : kept) {
        if (widths.dpi_ == dpi && widths.font_ == font) return widths;
    }
    return kept.emplace_back(font, dpi);
}

int TextWidths::width(const QString& text) {
    if (const auto found = widths_.constFind(text); found != widths_.constEnd()) return *found;
    if (widths_.size() >= kMostTexts) widths_.clear();
    const int w = metrics_.horizontalAdvance(text);
    widths_.insert(text, w);
    return w;
}

}  // namespace vorlix::platform::chart
