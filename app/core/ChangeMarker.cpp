// Whether a request to show or hide the unsaved-changes marker applies in a run state.
#include "app/core/ChangeMarker.h"

#include "app/core/EnableRules.h"

namespace vorlix::app {

bool ChangeMarkerApplies(int state, bool modified, bool force) {
    if (!modified || force) {
        return true;
    }
    return state == rsResult || state == rsMeasuring || state == rsPaused || state == rsStopped;
}

}  // namespace vorlix::app
