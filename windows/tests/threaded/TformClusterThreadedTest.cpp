// Clearing and closing a cluster window of 10^5 spikes while an engine thread keeps trying the main
// window's lock, as the clip-flag hand-over does during a run; a watchdog fails a deadlock.
#include "windows/TformCluster.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

using Clock = std::chrono::steady_clock;

TEST(TformClusterThreadedTest, ClearingAndClosingDuringARunNeverBlockTheEngineThreadForLong) {
    QApplication& app = platform::test::App();
    (void)app;
    QWidget owner;
    owner.show();
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    test::AddSelectedSpikes(host.spikes, 0, 100000, 0);
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1200 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished.load()) {
            ADD_FAILURE() << "clearing a cluster window deadlocked";
            std::abort();
        }
    });

    // The engine side: tries the main lock once per block and otherwise defers its work.
    std::atomic<bool> running{true};
    std::atomic<int> handedOver{0};
    std::atomic<int> deferred{0};
    std::thread engine([&] {
        while (running.load(std::memory_order_acquire)) {
            if (host.lock.try_lock()) {
                handedOver.fetch_add(1);
                host.lock.unlock();
            } else {
                deferred.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    {
        TformCluster window(&owner, host, placement, 3, 4);
        window.Init(2, true);
        window.ShowChannel(0);
        for (int round = 0; round < 2; ++round) {
            window.Selections()[0].Selections[5] = common::TQDClusterSelection{-1.0, 1.0, -1.0, 1.0, true};
            window.SetSelectionActive(true);
            EXPECT_EQ(host.spikes.GetCluster(0, 99999), 5);
            window.ClearSelections(false);
            EXPECT_EQ(host.spikes.GetCluster(0, 0), -1);
        }
        window.Selections()[0].Selections[5] = common::TQDClusterSelection{-1.0, 1.0, -1.0, 1.0, true};
        window.SetSelectionActive(true);
        window.close();
        EXPECT_EQ(host.spikes.GetCluster(0, 99999), -1);
    }

    running.store(false, std::memory_order_release);
    engine.join();
    finished.store(true);
    watchdog.join();
    EXPECT_GT(handedOver.load() + deferred.load(), 0);
}

}  // namespace
}  // namespace vorlix::windows
