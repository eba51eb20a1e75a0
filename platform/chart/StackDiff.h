// Compares a stack of drawn items with its next contents: what is new at the bottom, what stays, what left the top.
#pragma once

#include <cstddef>
#include <functional>

namespace vorlix::platform::chart {

/// How the next contents of a stack (bottom first) follow from the drawn ones.
struct StackChange {
    /// The next contents do not follow from the drawn ones by adding at the bottom and dropping from the
    /// top: everything is drawn again.
    bool Full = false;
    /// Items new at the bottom (next[0 .. Added)).
    std::size_t Added = 0;
    /// Drawn items that stay, bottom first (drawn[0 .. Kept) = next[Added .. Added + Kept)); the drawn
    /// items above them left the top.
    std::size_t Kept = 0;
};

/// The rule of incremental drawing for stacks whose new items go under the drawn ones (painted first)
/// and whose oldest items leave from the top.
class StackDiff {
public:
    /// Compares by content: equal(d, n) says whether drawn item d equals next item n. Nothing kept
    /// counts as Full, unless nothing was drawn; so does any other change (an item recoloured, changed,
    /// removed or moved inside the stack).
    static StackChange Compare(std::size_t drawnCount, std::size_t nextCount,
                               const std::function<bool(std::size_t drawn, std::size_t next)>& equal);
};

}  // namespace vorlix::platform::chart
