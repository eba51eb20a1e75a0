// Visit order and page arithmetic of the spike window.
#include "windows/core/SpikePaging.h"

#include <algorithm>

namespace vorlix::windows {

SpikePage SpikePaging::Visit(common::SpikeSpan spikes, const SpikeVisit& visit) {
    std::vector<std::size_t> selected;
    if (!visit.FreeSearch) {
        for (std::size_t i = 0; i < spikes.size(); ++i) {
            if (spikes[i].Cluster >= 0) selected.push_back(i);
        }
    }
    return Visit(spikes, selected, visit);
}

SpikePage SpikePaging::Visit(common::SpikeSpan spikes, std::span<const std::size_t> selected, const SpikeVisit& visit) {
    SpikePage page;
    const long long count = static_cast<long long>(spikes.size());
    const long long limit = visit.MaxNumSpikes;
    long long d = count;
    const long long rest = count - static_cast<long long>(visit.Page) * limit;
    if (limit < rest) d = rest;
    page.Start = static_cast<int>(d);
    // Counts spike i and draws it unless another epoch is asked for; false once the count reaches the limit.
    const auto take = [&](std::size_t i) {
        const common::TQDSpike& spike = spikes[i];
        ++page.Counted;
        if (page.Counted >= limit) return false;
        if (visit.OnlyEpoch < 0 || spike.EpocheIndex == visit.OnlyEpoch) {
            page.Drawn.push_back({static_cast<int>(i), spike.Cluster});
        }
        return true;
    };
    if (visit.FreeSearch) {
        for (long long i = d - 1; i >= 0 && take(static_cast<std::size_t>(i)); --i) {
        }
    } else {
        // Unselected spikes are passed over: only the selected ones below d are visited, newest first.
        auto below = std::lower_bound(selected.begin(), selected.end(), static_cast<std::size_t>(std::max(d, 0LL)));
        while (below != selected.begin() && take(*--below)) {
        }
    }
    page.Caption = "Spikes - Channel " + std::to_string(visit.Channel + 1) + " (";
    if (!visit.FreeSearch) page.Caption += std::to_string(page.Counted) + "/";
    page.Caption += std::to_string(page.Start) + ")";
    return page;
}

int SpikePaging::PageBack(int spikeCount, int page, int maxNumSpikes) {
    const long long rest = static_cast<long long>(spikeCount) - static_cast<long long>(page) * maxNumSpikes;
    return rest >= maxNumSpikes ? page + 1 : page;
}

int SpikePaging::PageForward(int page) { return page > 0 ? page - 1 : page; }

}  // namespace vorlix::windows
