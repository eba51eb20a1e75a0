// When a new analysis window without a Windows-menu entry becomes an MDI child at construction.
#pragma once

namespace vorlix::windows {

/// What the analysis-window base knows about a window and the window mode when it is made.
struct VXUIChildState {
    bool hasMenuItem = false;  ///< the window has an entry in the Windows menu
    bool visible = false;      ///< the window is visible when it is made
    int helpContext = 0;       ///< non-zero for cluster and parameter windows
    bool isMDI = false;        ///< the main window shows analysis windows as MDI children
    bool freeWindowMode = false;  ///< analysis windows are free top-level windows
};

/// The MDI-child decision of the analysis-window base.
class VXUIChildRule {
public:
    /// True when the window is shown as an MDI child at once: it has no menu item (windows with
    /// one take their saved visibility instead), it is visible or has a help context, and the main
    /// window is an MDI frame outside free-window mode.
    static bool BecomesMDIChild(const VXUIChildState& state);
};

}  // namespace vorlix::windows
