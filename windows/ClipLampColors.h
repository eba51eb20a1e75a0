// The colours of the clip lamp that the epoch and free-search windows show.
#pragma once

#include <QColor>

namespace vorlix::windows {

/// The lamp's colour while the input clips.
inline const QColor kClipColor(255, 0, 0);
/// The lamp's colour while the input stays within range.
inline const QColor kNoClipColor(0, 255, 0);

}  // namespace vorlix::windows
