// Whether a request to show or hide the unsaved-changes marker applies in a run state.
#pragma once

namespace vorlix::app {

/// True when SetModified (modified, force) changes the marker in the run state: hiding it and forced
/// requests always do; a request to show it only in the states that hold recorded data to save (a
/// loaded result, a measurement running, paused or ended: 2, 6, 7, 8). Nothing loaded, a template, free
/// search (running or stopped) and a search or trigger test have nothing a saving could keep.
bool ChangeMarkerApplies(int state, bool modified, bool force);

}  // namespace vorlix::app
