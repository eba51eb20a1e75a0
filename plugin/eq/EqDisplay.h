// The effect's view of its display window: an owned object made by the display library, if any.
#pragma once

#include "plugin/eq/DisplayState.h"

#include <functional>
#include <memory>

namespace vorlix::plugin {

/// A display window owned by one effect. It takes the effect's DisplayState on its own thread.
class EqDisplay {
public:
    virtual ~EqDisplay() = default;
};

/// Hands the window the effect's state under the filter lock; the window copies what changed and clears the flags.
using DisplayStateAccess = std::function<void(const std::function<void(DisplayState&)>& take)>;

/// Makes the window for an effect, or null when no window can live here (no GUI application on this thread).
using EqDisplayFactory = std::unique_ptr<EqDisplay> (*)(DisplayStateAccess access);

}  // namespace vorlix::plugin
