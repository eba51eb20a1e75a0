// Whether the running main window acts on a command line handed over by a second start.
#include "app/core/ExternalCallRule.h"

namespace vorlix::app {

bool IsExternalCallAllowed(const ExternalCallContext& context) {
    return context.senderProfile == context.ownProfile && context.state >= 0 && context.state <= 2 &&
           !context.modalWindowOpen && !context.engineSetupRunning;
}

}  // namespace vorlix::app
