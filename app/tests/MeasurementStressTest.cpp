// Stop and Pause at random moments of whole runs, watched for deadlocks (run in the ThreadSanitizer build).
#include "MeasurementRunFixture.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <QTimer>

namespace vorlix::app::test {
namespace {

// (e) Stop and Pause clicks at random moments of runs, with a watchdog that aborts when the GUI thread
// stops turning for 60 s (a deadlock between the GUI thread, the engine threads and the locks).
TEST_F(MeasurementRunTest, StopAndPauseAtRandomMomentsNeverDeadlock) {
    TformQuandor& w = Start();
    std::atomic<std::int64_t> heartbeat{0};
    std::atomic<bool> finished{false};
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { heartbeat.fetch_add(1); });
    beat.start(10);
    std::thread watchdog([&] {
        std::int64_t last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::int64_t now = heartbeat.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::fprintf(stderr, "watchdog: the GUI thread made no progress for 60 s\n");
                std::abort();
            }
        }
    });
    std::mt19937 random(12345);
#if defined(__SANITIZE_THREAD__)
    constexpr int kClicks = 20;  // every continued run sets the instrumented engine up again
#else
    constexpr int kClicks = 100;  // clicks that reach a running or paused measurement
#endif
    int clicks = 0;
    for (int run = 0; clicks < kClicks && run < 40; ++run) {
        if (run > 0) {
            prompter->ExpectButton(platform::PromptKind::Question, "The measurement was changed since last saving",
                                   platform::IDNO);
        }
        const std::string folder = "stress" + std::to_string(run);
        LoadForRun(w, folder);
        // Clicks at random moments while the run goes on: Pause pauses or continues, Stop ends it.
        QTimer clicker;
        clicker.setSingleShot(true);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            const int state = w.GetState();
            if (state == 6 || state == 7) {
                ++clicks;
                if (random() % 5 == 0) {
                    w.btnStopClick();
                } else {
                    w.btnPauseClick();
                }
            }
            clicker.start(static_cast<int>(random() % 20));
        });
        clicker.start(static_cast<int>(random() % 20));
        w.btnRunClick();
        while (w.GetState() == 7) {
            w.btnPauseClick();
        }
        clicker.stop();
        const int done = common::CountXMLEpoches(w.Document(), true);
        EXPECT_EQ(w.GetState(), 8);
        EXPECT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(done) * kEpochBytes);
    }
    finished.store(true);
    watchdog.join();
    EXPECT_GE(clicks, kClicks);
}

}  // namespace
}  // namespace vorlix::app::test
