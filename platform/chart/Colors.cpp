// Conversion of Windows BGR colour values.
#include "platform/chart/Colors.h"

namespace vorlix::platform::chart {

QColor fromBgr(std::uint32_t bgr) {
    const int red = static_cast<int>(bgr & 0xFFu);
    const int green = static_cast<int>((bgr >> 8) & 0xFFu);
    const int blue = static_cast<int>((bgr >> 16) & 0xFFu);
    return QColor(red, green, blue);
}

}  // namespace vorlix::platform::chart
