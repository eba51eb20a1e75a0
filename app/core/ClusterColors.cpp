// The colours of the cluster numbers, as Windows BGR values (0x00BBGGRR).
#include "app/core/ClusterColors.h"

namespace vorlix::app {

std::vector<std::uint32_t> DefaultClusterColors() { return {0x00FF00, 0xFF00FF, 0xFFFF00, 0x008000, 0x0000FF, 0xFF0000}; }

int ClusterColorIndex(int cluster, std::size_t count) {
    if (cluster < 0 || count == 0) {
        return -1;
    }
    return static_cast<int>(static_cast<std::size_t>(cluster) % count);
}

std::uint32_t ClusterColor(int cluster, const std::vector<std::uint32_t>& colors) {
    const int index = ClusterColorIndex(cluster, colors.size());
    return index < 0 ? kNoClusterColor : colors[static_cast<std::size_t>(index)];
}

}  // namespace vorlix::app
