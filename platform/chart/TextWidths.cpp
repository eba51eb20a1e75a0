// Text widths of a font measured once and kept.
#include "platform/chart/TextWidths.h"

#include <cstdint>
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
    // Only strings with storage of their own: while a copy is held here, that storage cannot change or be
    // handed to another text (raw and static data, which may, have no capacity).
    const bool owned = text.capacity() > 0;
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text.constData()));
    Recent& recent = recent_[((address >> 3) * 0x9E3779B97F4A7C15ULL >> 32) % kRecent];
    if (owned && recent.text.constData() == text.constData() && recent.text.size() == text.size()) return recent.width;
    int w = 0;
    if (const auto found = widths_.constFind(text); found != widths_.constEnd()) {
        w = *found;
    } else {
        if (widths_.size() >= kMostTexts) widths_.clear();
        w = metrics.horizontalAdvance(text);
        widths_.insert(text, w);
    }
    if (owned) recent = Recent{text, w};
    return w;
}

}  // namespace vorlix::platform::chart
