// The display library's side of an effect's window: made on the GUI thread, fed by a timer from the effect.
#pragma once

#include "plugin/eq/EqDisplay.h"

#include <memory>

namespace vorlix::plugin {

/// Makes the display window of an effect, or null when no QApplication runs or the caller is not on its
/// thread. The first window installs the message box handler of this library.
std::unique_ptr<EqDisplay> MakeEqDisplayWindow(DisplayStateAccess access);

}  // namespace vorlix::plugin
