// The colours of the cluster numbers, as Windows BGR values (0x00BBGGRR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlix::app {

/// Colour of spikes without cluster (gray).
inline constexpr std::uint32_t kNoClusterColor = 0x808080;

/// The six cluster colours in order: lime, fuchsia, aqua, green, red, blue (BGR values).
std::vector<std::uint32_t> DefaultClusterColors();

/// The colour slot of a cluster number among count colours: -1 (gray) for a negative number or no
/// colours, else cluster mod count.
int ClusterColorIndex(int cluster, std::size_t count);

/// The colour of a cluster number: gray for a negative number, else colors[cluster mod colors.size()].
std::uint32_t ClusterColor(int cluster, const std::vector<std::uint32_t>& colors);

}  // namespace vorlix::app
