// The main window with its analysis windows registered, shown in one of the three window modes.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/AnalysisWindows.h"

namespace vorlix::app::test {

/// A window mode by its [Settings] values ("FreeWindows" wins over "MDI").
struct WindowMode {
    const char* name;
    const char* mdi;
    const char* free;
};

/// The three window modes, for INSTANTIATE_TEST_SUITE_P.
inline auto AllWindowModes() {
    return ::testing::Values(WindowMode{"MDI", "1", "0"}, WindowMode{"Docked", "0", "0"},
                             WindowMode{"Free", "0", "1"});
}

/// The test name of a window mode.
inline std::string WindowModeName(const ::testing::TestParamInfo<WindowMode>& info) { return info.param.name; }

/// Makes the main window in the parameter's mode with the analysis windows registered and shows it.
class WindowModeTest : public MainWindowTest, public ::testing::WithParamInterface<WindowMode> {
protected:
    /// The main window, 1200 × 900, shown with its analysis windows.
    TformQuandor& MakeShown() {
        WriteSetting("Settings", "MDI", GetParam().mdi);
        WriteSetting("Settings", "FreeWindows", GetParam().free);
        TformQuandor& w = Make();
        registered = AnalysisWindows::Register(w);
        w.resize(1200, 900);
        w.show();
        return w;
    }
    /// True in free mode.
    bool Free() const { return std::string(GetParam().free) == "1"; }

    std::shared_ptr<AnalysisWindows> registered;
};

}  // namespace vorlix::app::test
