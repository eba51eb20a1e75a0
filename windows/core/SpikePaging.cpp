// Visit order and page arithmetic of the spike window.
#include "windows/core/SpikePaging.h"

namespace vorlix::windows {

SpikePage SpikePaging::Visit(std::span<const common::TQDSpike> spikes, const SpikeVisit& visit) {
    SpikePage page;
    const long long count = static_cast<long long>(spikes.size());
    const long long limit = visit.MaxNumSpikes;
    long long d = count;
    const long long rest = count - static_cast<long long>(visit.Page) * limit;
    if (limit < rest) d = rest;
    page.Start = static_cast<int>(d);
    for (long long i = d - 1; i >= 0; --i) {
        const common::TQDSpike& spike = spikes[static_cast<std::size_t>(i)];
        if (spike.Cluster < 0 && !visit.FreeSearch) continue;
        ++page.Counted;
        if (page.Counted >= limit) break;
        if (visit.OnlyEpoch >= 0 && spike.EpocheIndex != visit.OnlyEpoch) continue;
        page.Drawn.push_back({static_cast<int>(i), spike.Cluster});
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
