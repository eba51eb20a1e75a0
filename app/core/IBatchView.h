// What a batch run asks of the batch window: the pause wait and the mirror of the list.
#pragma once

namespace vorlix::app {

/// The batch window's side of a batch run; tests script it.
class IBatchView {
public:
    virtual ~IBatchView() = default;

    /// Waits until the batch pause is released or the main window is no longer paused; true when
    /// the main window is still paused (the run continues), false when it was stopped meanwhile.
    virtual bool WaitWhilePaused() = 0;
    /// The item's status or selection changed, or the enable rules may have changed.
    virtual void ItemsChanged() = 0;
};

}  // namespace vorlix::app
