// A main window for epoch-window tests and benchmarks: real measurement stores, recorded calls.
#pragma once

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "engine/tests/EngineFakes.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformSetParameters.h"

namespace vorlix::windows::test {

using Threshold = std::tuple<int, double, bool>;

// The main window as the epoch window sees it: real stores, recorded calls.
class FakeEpocheHost : public IAnalysisHost {
public:
    FakeEpocheHost() : engine(pump, mainWindow, settings), epoches(recording, pump) {}

    common::TQDSpikes& GetSpikes() override { return spikes; }
    engine::TQDEpoches& GetEpoches() override { return epoches; }
    common::TQDStimuli& GetStimuli() override { return stimuli; }
    engine::QDRNV& GetEngine() override { return engine; }
    platform::IniFile& GetIni() override { return settings.main; }
    std::recursive_mutex& GetLock() override { return lock; }
    int GetState() const override { return 2; }
    void SetState(int) override {}
    bool IsRunning() const override { return started; }
    bool WindowsExist() const override { return true; }
    bool IsFreeSearchMode() const override { return false; }
    bool IsEngineStarted() override { return started; }
    void SetThreshold(int channel, double value, bool store) override {
        thresholds.emplace_back(channel, value, store);
        epoches.SetThreshold(channel, value);
        if (window != nullptr) window->SetThresholdLine(channel, value);
    }
    double GetThreshold(int channel) const override { return epoches.GetThreshold(channel); }
    void SetModified(bool modified, bool) override { modifiedCalls += modified ? 1 : 0; }
    void ShowEpoche(int index) override {
        shown.push_back(index);
        if (window != nullptr && epoches.GetEpoche(index) != nullptr) window->ShowEpoche(*epoches.GetEpoche(index));
    }
    void UpdateAnalysisWindows() override { ++refreshes; }
    void UpdateParamWindows() override { ++refreshes; }
    void UpdateClusterWindows() override { ++refreshes; }
    void SetEvaluationChannel(int channel) override { evaluation.push_back(channel); }
    void SetActiveClusterWindow(QWidget&) override {}
    void UpdateClusterAxes(int) override {}
    void SetClusterAxes(QWidget&) override {}
    void UpdateClusterColors() override {}
    QColor GetClusterColor(int) const override { return Qt::gray; }
    bool UpdateMonitor(int, bool listening) override { return listening; }
    void CloseClusterWindow(QWidget&) override {}
    void CloseParamWindow(QWidget&) override {}
    void PlaySearchRow(int, bool) override {}
    void EnableEpocheTimer(bool) override {}
    void ClearMeasurement() override {}
    TformSetParameters* GetSetParametersDialog() override { return &setParameters; }
    TformSelect* GetSelectDialog() override { return nullptr; }
    void SetBusy(bool, QWidget*) override {}
    void ShowError(const std::string& message, QWidget*) override { errors.push_back(message); }

    engine::test::FakePump pump;
    engine::test::FakeWindow mainWindow;
    engine::test::FakeSettings settings;
    engine::test::FakeRecordingHost recording;
    engine::QDRNV engine;
    common::TQDSpikes spikes;
    common::TQDStimuli stimuli;
    engine::TQDEpoches epoches;
    std::recursive_mutex lock;
    TformSetParameters setParameters;
    TformEpocheWindow* window = nullptr;
    bool started = false;
    std::vector<Threshold> thresholds;
    std::vector<int> evaluation;
    std::vector<int> shown;
    std::vector<std::string> errors;
    int modifiedCalls = 0;
    int refreshes = 0;
};

}  // namespace vorlix::windows::test
