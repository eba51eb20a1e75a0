// Linked into GUI test programs: Qt renders offscreen unless the caller chose a platform.
#include <cstdlib>

namespace {

// Runs before main, so every QApplication the tests create uses the offscreen platform.
const bool offscreenChosen = [] { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

}
