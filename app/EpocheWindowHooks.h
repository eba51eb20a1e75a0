// Joins the epoch window to the main window: made among the fixed windows, reached through the hooks.
#pragma once

namespace vorlix::app {

class TformQuandor;

/// Makes the epoch window among the fixed analysis windows of the main window (with its Windows-menu
/// item "miEpocheWindow") and binds the main window's operations on it: showing epochs, threshold
/// lines, strip ranges, listening strip, strips per measurement, review controls and position, clip
/// flags and the epoch thresholds it writes into the document; the epochs it shows for review and its
/// strips' ranges go on to the other windows through the hooks. Hooks set before are kept and called first.
void RegisterEpocheWindow(TformQuandor& main);

}  // namespace vorlix::app
