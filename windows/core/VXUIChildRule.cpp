// When a new analysis window without a Windows-menu entry becomes an MDI child at construction.
#include "windows/core/VXUIChildRule.h"

namespace vorlix::windows {

bool VXUIChildRule::BecomesMDIChild(const VXUIChildState& state) {
    if (state.hasMenuItem) {
        return false;
    }
    return (state.visible || state.helpContext != 0) && state.isMDI && !state.freeWindowMode;
}

}  // namespace vorlix::windows
