// The colours of the cluster numbers, as Windows BGR values (0x00BBGGRR).
#include "app/core/ClusterColors.h"

namespace vorlix::app {

std::vector<std::uint32_t> DefaultClusterColors() { return {0x00FF00, 0xFF00FF, 0xFFFF00, 0x008000, 0x0000FF, 0xFF0000}; }

std::uint32_t ClusterColor(int cluster, const std::vector<std::uint32_t>& colors) {
    if (cluster < 0 || colors.empty()) {
        return kNoClusterColor;
    }
    return colors[static_cast<std::size_t>(cluster) % colors.size()];
}

}  // namespace vorlix::app
