// Draining finished epochs: all marked and scanned, only the last shown, Stop and the final drain.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/EpochDrain.h"

namespace vorlix::app {
namespace {

// Finished epochs are held in a deque. PopEpoche returns nullptr when the deque is empty, and
// otherwise sets isEmpty to whether that pop took the last one.
class FakeQueue : public IFinishedEpochQueue {
public:
    void Add(int index) {
        auto epoch = std::make_unique<engine::TQDEpoche>(1, 4, 0, 0, std::vector<double>{0.3}, "");
        epoch->EpocheIndex = index;
        epochs.push_back(std::move(epoch));
    }
    std::unique_ptr<engine::TQDEpoche> PopEpoche(bool& isEmpty) override {
        if (epochs.empty()) return nullptr;
        auto epoch = std::move(epochs.front());
        epochs.pop_front();
        isEmpty = epochs.empty();
        return epoch;
    }
    bool HasFinished() const override { return !epochs.empty(); }

    std::deque<std::unique_ptr<engine::TQDEpoche>> epochs;
};

// Each host call is logged as "what index" so the tests can compare the exact order. onMessages
// lets a test change the queue or the stop flag while the drain yields to messages.
class FakeHost : public IEpochDrainHost {
public:
    void MarkDone(const engine::TQDEpoche& epoch) override { Log("done", epoch.EpocheIndex); }
    void DetectSpikes(const engine::TQDEpoche& epoch) override { Log("detect", epoch.EpocheIndex); }
    void ShowEpoche(std::unique_ptr<engine::TQDEpoche> epoch) override { Log("show", epoch->EpocheIndex); }
    void ProcessMessages() override {
        calls.push_back("messages");
        if (onMessages) onMessages();
    }
    bool StopRequested() const override { return stop; }
    void EpocheDrained(int index) override { Log("drained", index); }

    void Log(const char* what, int index) { calls.push_back(what + std::string(" ") + std::to_string(index)); }

    std::vector<std::string> calls;
    bool stop = false;
    std::function<void()> onMessages;
};

// An empty queue makes ProcessFinishedEpoches return false. With three epochs waiting, each is
// marked done, scanned and reported drained, with messages processed between epochs. Only the last
// one, epoch 2, is shown.
TEST(EpochDrain, BacklogIsDrainedWithOneShow) {
    FakeQueue queue;
    FakeHost host;
    EpochDrain drain(queue, host);
    EXPECT_FALSE(drain.ProcessFinishedEpoches());
    for (int i = 0; i < 3; ++i) queue.Add(i);
    EXPECT_TRUE(drain.ProcessFinishedEpoches());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"done 0", "detect 0", "drained 0", "messages", "done 1", "detect 1",
                                                    "drained 1", "messages", "done 2", "detect 2", "show 2",
                                                    "drained 2"}));
}

// Epoch 2 is added during the first message pass, while one epoch is still queued. The same call
// takes it as well and ends with it drained.
TEST(EpochDrain, EpochsCutMeanwhileJoinTheTick) {
    FakeQueue queue;
    FakeHost host;
    EpochDrain drain(queue, host);
    queue.Add(0);
    queue.Add(1);
    host.onMessages = [&] {
        if (queue.epochs.size() == 1 && host.calls.size() < 5) queue.Add(2);
    };
    EXPECT_TRUE(drain.ProcessFinishedEpoches());
    EXPECT_TRUE(queue.epochs.empty());
    EXPECT_EQ(host.calls.back(), "drained 2");
}

// The stop flag set in the first message pass ends the call after epoch 0, leaving three epochs
// queued. DrainAll then takes all three without processing messages, shows only the last and
// returns the number drained. A second DrainAll on the empty queue returns 0.
TEST(EpochDrain, StopEndsTheTickAndTheFinalDrainTakesTheRest) {
    FakeQueue queue;
    FakeHost host;
    EpochDrain drain(queue, host);
    for (int i = 0; i < 4; ++i) queue.Add(i);
    host.onMessages = [&] { host.stop = true; };
    EXPECT_TRUE(drain.ProcessFinishedEpoches());
    EXPECT_EQ(queue.epochs.size(), 3u);
    host.calls.clear();
    EXPECT_EQ(drain.DrainAll(), 3);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"done 1", "detect 1", "drained 1", "done 2", "detect 2",
                                                    "drained 2", "done 3", "detect 3", "show 3", "drained 3"}));
    EXPECT_EQ(drain.DrainAll(), 0);
}

}  // namespace
}  // namespace vorlix::app
