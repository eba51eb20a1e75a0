// What the engine wrapper needs of the main window: its boxes, its run mode and its flags.
#pragma once

#include <string>

namespace vorlix::engine {

/// The main window as the engine wrapper sees it; every call comes from the GUI thread.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    /// The error box: hides the wait window, then shows the message in a modal box titled "Error".
    virtual void ShowError(const std::string& message) = 0;
    /// A plain message box, used for internal consistency reports; the operation goes on afterwards.
    virtual void ShowMessage(const std::string& message) = 0;
    /// True while the measurement runs in in-situ mode.
    virtual bool IsInSituMode() const = 0;
    /// Switches the trigger-test and free-search modes off (the engine is being unloaded).
    virtual void ClearRunModes() = 0;
};

}  // namespace vorlix::engine
