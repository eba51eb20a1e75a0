// What the free-search window needs of the main window beyond the analysis windows' host.
#pragma once

#include <string>

namespace vorlix::windows {

/// The main window's free-search side as the free-search window sees it (GUI thread only).
class IFreeSearchHost {
public:
    virtual ~IFreeSearchHost() = default;

    /// Sets the stimulus row every cut epoch is labelled with (free search plays row 0).
    virtual void SetForcedStimulus(int row) = 0;
    /// Clears the main window's free-search mode.
    virtual void EndFreeSearchMode() = 0;
    /// Hides the spike window's waveforms.
    virtual void HideSpikeWaveforms() = 0;
    /// Shows the wait window with the text; hides it.
    virtual void ShowWait(const std::string& text) = 0;
    virtual void HideWait() = 0;
};

}  // namespace vorlix::windows
