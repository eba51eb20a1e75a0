// The Vis libraries in a host: a window only inside a GUI application, plain behaviour without one.
#include "platform/core/ProgramDir.h"
#include "platform/testsupport/TempFolder.h"
#include "plugin/tests/TestHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vorlix::plugin::test {
namespace {

// Runs the event loop until the condition holds or two seconds passed.
bool WaitFor(const std::function<bool()>& condition) {
    // Events are pumped in 10 ms slices, and the wait gives up after 2000 ms so a missing window
    // fails the assertion instead of hanging the test.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 2000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QWidget* VisibleWindow(const QString& title) {
    // Only visible top-level windows count, so a hidden window with the same title is not found.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

std::vector<float> Signal() {
    std::vector<float> signal(8192);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        // The input is 8192 samples of a 0.5-amplitude sine that advances 0.05 radians per sample.
        signal[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    return signal;
}

class DisplayHost : public testing::Test {
protected:
    // QApplication keeps references to argc and argv, so they are declared before app_: they are
    // built first and destroyed after it.
    int argc_ = 1;
    char name_[8] = "display";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_ = std::make_unique<QApplication>(argc_, argv_);
};

TEST_F(DisplayHost, VisLibraryShowsItsWindowCaptionedBySection) {
    platform::test::TempFolder folder;
    const std::string file = folder.Write("filters.ini", "[Speaker Left]\nLin=1\n0=0.5\n30000=0.5\n");
    TestHost host("ZbVSTEqVisVX.so");
    // The Vis library opens a window titled "Filter-Editor" before any program is set; loading a
    // section renames it to the section name.
    ASSERT_TRUE(WaitFor([] { return VisibleWindow("Filter-Editor") != nullptr; }));
    host.SetProgramName(file + "##Speaker Left");
    ASSERT_TRUE(WaitFor([] { return VisibleWindow("Speaker Left") != nullptr; }));
    // Setting "visible" to 0 hides the window.
    host.SetParameter("visible", 0.0f);
    EXPECT_TRUE(WaitFor([] { return VisibleWindow("Speaker Left") == nullptr; }));
    // Close removes every top-level widget the library made.
    host.Close();
    EXPECT_TRUE(WaitFor([] { return QApplication::topLevelWidgets().isEmpty(); }));
}

TEST_F(DisplayHost, PlainLibraryMakesNoWindow) {
    TestHost host("ZbVSTEqVX.so");
    // A single event pass gives the plain library the chance to show a window, which it must not
    // do.
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(DisplayHost, HostIniClearsTheLogarithmicAxis) {
    // The host's settings file is the program file with an .ini extension; FFTPluginLogChecked=0
    // must leave the log-axis box unchecked.
    const std::string ini = std::filesystem::path(platform::ProgramFile()).replace_extension(".ini").string();
    std::ofstream(ini) << "[Debug]\nFFTPluginLogChecked=0\n";
    TestHost host("ZbVSTCalVisVX.so");
    QWidget* window = nullptr;
    const bool shown = WaitFor([&] { return (window = VisibleWindow("Filter-Editor")) != nullptr; });
    // The file is removed before the assertions, so a failure cannot leave it behind for other
    // tests.
    std::filesystem::remove(ini);
    ASSERT_TRUE(shown);
    auto* box = window->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Logarithmic Frequency Axis");
    EXPECT_FALSE(box->isChecked());
}

// There is no QApplication here, so each Vis library must match its plain twin in output and
// display text.
TEST(DisplayWithoutGui, VisLibrariesBehaveLikeThePlainOnes) {
    const std::pair<const char*, const char*> pairs[] = {{"ZbVSTEqVisVX.so", "ZbVSTEqVX.so"},
                                                         {"ZbVSTCalVisVX.so", "ZbVSTCalVX.so"}};
    for (const auto& [vis, plain] : pairs) {
        platform::test::TempFolder folder;
        const std::string name = folder.Write("filters.ini", "[Filter]\nLin=1\n0=0.5\n1000=1\n30000=0.25\n") + "##Filter";
        std::vector<float> outputs[2];
        std::string displays[2];
        int n = 0;
        for (const char* library : {vis, plain}) {
            TestHost host(library);
            host.SetProgramName(name);
            host.Resume();
            // The calls are 512, 100 and 1000 samples long, giving block boundaries that do not
            // line up with the FFT length.
            outputs[n] = host.Process(Signal(), {512, 100, 1000});
            // Parameter 1 is "visible".
            displays[n] = host.Text(effGetParamDisplay, 1);
            ++n;
        }
        EXPECT_EQ(outputs[0], outputs[1]) << vis;
        EXPECT_EQ(displays[0], displays[1]) << vis;
    }
}

}  // namespace
}  // namespace vorlix::plugin::test
