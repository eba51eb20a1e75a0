// Spikes made directly for the tests of the analysis-window rules.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model/TQDSpike.h"
#include "common/model/TQDSpikes.h"

namespace vorlix::windows::testing {

/// A spike at time t (seconds) of stimulus s with the cluster number and epoch index given.
inline common::TQDSpike MakeSpike(double t, int32_t stimulus = 0, int32_t cluster = 0, int32_t epoch = 0) {
    static const common::TQDSpikes store;
    common::TQDSpike spike(store);
    spike.SpikeTime = t;
    spike.StimIndex = stimulus;
    spike.Cluster = cluster;
    spike.EpocheIndex = epoch;
    return spike;
}

/// n spikes with the given cluster number, times 0, 1 ms, 2 ms, ...
inline std::vector<common::TQDSpike> MakeSpikes(int n, int32_t cluster = 0) {
    std::vector<common::TQDSpike> spikes;
    spikes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) spikes.push_back(MakeSpike(i * 0.001, 0, cluster, i));
    return spikes;
}

}  // namespace vorlix::windows::testing
