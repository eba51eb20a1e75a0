// The colours of the cluster numbers, as Windows BGR values (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <vector>

namespace vorlix::app {

/// Colour of spikes without cluster (gray).
inline constexpr std::uint32_t kNoClusterColor = 0x808080;

/// The six cluster colours in order: lime, fuchsia, aqua, green, red, blue (BGR values).
std::vector<std::uint32_t> DefaultClusterColors();

/// The colour of a cluster number: gray for a negative number, else colors[cluster mod colors.size()].
std::uint32_t ClusterColor(int cluster, const std::vector<std::uint32_t>& colors);

}  // namespace vorlix::app
