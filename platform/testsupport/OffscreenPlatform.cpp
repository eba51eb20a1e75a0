// Linked into GUI test programs: Qt renders offscreen unless the caller chose a platform, and without a
// runtime folder of the session each program has one of its own.
#include <cstdlib>

#include "platform/testsupport/TempFolder.h"

namespace {

// Runs before main, so every QApplication the tests create uses the offscreen platform.
const bool offscreenChosen = [] { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();

// Qt would otherwise fall back to a folder of one fixed name below the temporary folder, shared by every
// test program of the user; the hand-over between instances would be shared as well.
const vorlix::platform::test::TempFolder runtimeFolder;
const bool runtimeChosen = [] { return ::setenv("XDG_RUNTIME_DIR", runtimeFolder.Path().c_str(), 0) == 0; }();

}  // namespace
