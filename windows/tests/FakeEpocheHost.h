// A main window for epoch-window tests and benchmarks: real measurement stores, recorded calls.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "windows/TformEpocheWindow.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/FakeStoresHost.h"

namespace vorlix::windows::test {

using Threshold = std::tuple<int, double, bool>;

// The main window as the epoch window sees it: real stores, recorded calls.
class FakeEpocheHost : public FakeStoresHost {
public:
    // The state is fixed: GetState always returns 2 and SetState ignores its argument.
    int GetState() const override { return 2; }
    void SetState(int) override {}
    // Both running checks report `started`, which tests set directly.
    bool IsRunning() const override { return started; }
    bool IsEngineStarted() override { return started; }
    // Records each call in order, then writes the value into the real epoch store so GetThreshold
    // reads it back, and moves the threshold line only when a window is attached.
    void SetThreshold(int channel, double value, bool store) override {
        thresholds.emplace_back(channel, value, store);
        epoches.SetThreshold(channel, value);
        if (window != nullptr) window->SetThresholdLine(channel, value);
    }
    double GetThreshold(int channel) const override { return epoches.GetThreshold(channel); }
    // Only calls that set the modified flag are counted; calls with false leave modifiedCalls
    // unchanged.
    void SetModified(bool modified, bool) override { modifiedCalls += modified ? 1 : 0; }
    // Every index is recorded, even one the store has no epoch for; the window shows an epoch only
    // when one is attached and GetEpoche gives a non-null epoch.
    void ShowEpoche(int index) override {
        shown.push_back(index);
        if (window != nullptr && epoches.GetEpoche(index) != nullptr) window->ShowEpoche(*epoches.GetEpoche(index));
    }
    // Each refresh request adds one to refreshes; the combined analysis-and-cluster update adds
    // two, so it counts like the two separate calls.
    void UpdateAnalysisWindows() override { ++refreshes; }
    void UpdateParamWindows() override { ++refreshes; }
    void UpdateClusterWindows() override { ++refreshes; }
    void UpdateAnalysisAndClusterWindows() override { refreshes += 2; }
    void SetEvaluationChannel(int channel) override { evaluation.push_back(channel); }
    void SetActiveClusterWindow(QWidget&) override {}
    void SetClusterAxes(QWidget&) override {}
    void UpdateClusterColors() override {}
    QColor GetClusterColor(int) const override { return Qt::gray; }
    // Answers with its listening argument.
    bool UpdateMonitor(int, bool listening) override { return listening; }
    void CloseClusterWindow(QWidget&) override {}
    void PlaySearchRow(int, bool) override {}
    // Hands out the member dialog, so a test drives the same instance the window opens.
    TformSetParameters* GetSetParametersDialog() override { return &setParameters; }

    TformSetParameters setParameters;
    // Not owned; while null, threshold and epoch calls are only recorded.
    TformEpocheWindow* window = nullptr;
    bool started = false;
    std::vector<Threshold> thresholds;
    std::vector<int> evaluation;
    std::vector<int> shown;
    int modifiedCalls = 0;
    int refreshes = 0;
};

}  // namespace vorlix::windows::test
