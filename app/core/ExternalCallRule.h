// Whether the running main window acts on a command line handed over by a second start.
#pragma once

#include <string>

namespace vorlix::app {

/// Status text shown when a handed-over command line is refused.
inline constexpr const char* kExternalCallRefused = "External call to Vorlix detected while not allowed";

/// What the main window knows when a hand-over arrives.
struct ExternalCallContext {
    std::string senderProfile;  ///< the settings profile the second start chose
    std::string ownProfile;     ///< the profile this instance runs with
    int state = 0;              ///< the run state
    bool modalWindowOpen = false;
    bool engineSetupRunning = false;
};

/// True when the call may be executed: same profile, state 0 to 2, no modal window, no engine set-up.
bool IsExternalCallAllowed(const ExternalCallContext& context);

}  // namespace vorlix::app
