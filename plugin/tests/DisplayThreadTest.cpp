// Spectra written on the audio thread while the display window copies and repaints on the GUI thread.
#include "plugin/tests/TestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <future>

#include <gtest/gtest.h>

namespace vorlix::plugin::test {
namespace {

TEST(DisplayThreads, SpectraWhileTheWindowRepaints) {
    int argc = 1;
    char name[8] = "display";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TestHost host("ZbVSTCalVisVX.so");
    // An fftlen of 0 selects the shortest FFT, 256.
    host.SetParameter("fftlen", 0.0f);
    host.Resume();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The audio thread feeds 256-sample blocks whose sine phase runs on from block to block (n *
    // 256 + i) until stop is set.
    auto audio = std::async(std::launch::async, [&] {
        std::vector<float> in(256);
        std::vector<float> out(256);
        float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        for (int n = 0; !stop.load(); ++n) {
            for (std::size_t i = 0; i < in.size(); ++i) {
                in[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(n * 256 + static_cast<int>(i))));
            }
            host.Effect()->processReplacing(host.Effect(), inputs, outputs, 256);
            ++blocks;
        }
    });
    QElapsedTimer clock;
    clock.start();
    int paints = 0;
    // For 600 ms the GUI thread pumps events and grabs every visible window, forcing repaints
    // while spectra are being written.
    while (clock.elapsed() < 600) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                window->grab();
                ++paints;
            }
        }
    }
    stop = true;
    // stop must be set first or get() would never return; get() joins the thread and rethrows
    // anything it threw.
    audio.get();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(paints, 0);
    // The effect is closed only after the audio thread has finished.
    host.Close();
}

}  // namespace
}  // namespace vorlix::plugin::test
