// The common ground of the analysis-window test hosts: real stores and ini, the engine wrapper on fakes, errors kept.
#pragma once

#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "engine/tests/EngineFakes.h"
#include "windows/IAnalysisHost.h"

namespace vorlix::windows::test {

/// A main window with the measurement stores and the engine wrapper bound to fakes; the calls that only
/// reach those stores, and those the analysis-window tests never watch, are answered here. The windows'
/// own tests derive from it and add the calls they record.
class FakeStoresHost : public IAnalysisHost {
public:
    FakeStoresHost() : engine(pump, mainWindow, settings), epoches(recording, pump) {}

    common::TQDSpikes& GetSpikes() override { return spikes; }
    engine::TQDEpoches& GetEpoches() override { return epoches; }
    common::TQDStimuli& GetStimuli() override { return stimuli; }
    engine::QDRNV& GetEngine() override { return engine; }
    platform::IniFile& GetIni() override { return settings.main; }
    std::recursive_mutex& GetLock() override { return lock; }
    bool WindowsExist() const override { return windowsExist; }
    bool IsFreeSearchMode() const override { return freeSearch; }
    void UpdateClusterAxes(int) override {}
    void CloseParamWindow(QWidget&) override {}
    void EnableEpocheTimer(bool) override {}
    void ClearMeasurement() override {}
    TformSelect* GetSelectDialog() override { return nullptr; }
    void SetBusy(bool, QWidget*) override {}
    void ShowError(const std::string& message, QWidget*) override { errors.push_back(message); }

    engine::test::FakePump pump;
    engine::test::FakeWindow mainWindow;
    engine::test::FakeSettings settings;
    engine::test::FakeRecordingHost recording;
    engine::QDRNV engine;
    engine::TQDEpoches epoches;
    common::TQDSpikes spikes;
    common::TQDStimuli stimuli;
    std::recursive_mutex lock;
    bool windowsExist = true;
    bool freeSearch = false;
    std::vector<std::string> errors;
};

}  // namespace vorlix::windows::test
