// The main window as the calibration, equalisation and settings dialogs of the screenshot tour see it.
#pragma once

#include "app/TformQuandor.h"
#include "dialogs/IDialogHost.h"

namespace vorlix::app::test {

/// Forwards every call of the dialogs to the main window.
class TourDialogHost : public dialogs::IDialogHost {
public:
    /// Forwards to main.
    explicit TourDialogHost(TformQuandor& main) : main_(main) {}

    int State() const override { return main_.GetState(); }
    void SetState(int state) override { main_.SetState(state); }
    void StartTriggerTest() override { main_.StartTriggerTest(); }
    void btnStopClick() override { main_.btnStopClick(); }
    common::TQDSpikes& Spikes() override { return main_.GetSpikes(); }
    engine::TQDEpoches& Epoches() override { return main_.GetEpoches(); }
    /// The settings' rate, as a calibration set-up gives it.
    double SampleRate() const override { return main_.GetEngine().SampleRate; }
    platform::IniFile& Ini() override { return main_.GetIni(); }
    engine::QDRNV& RNV() override { return main_.GetEngine(); }
    bool IsInSituMode() const override { return main_.IsInSituMode(); }
    common::TQDFilters& Filters() override { return main_.Filters(); }
    std::string ResultPathRoot() const override { return main_.ResultPathRoot; }
    void SetResultPathRoot(const std::string& path) override { main_.ResultPathRoot = path; }
    void SetTemplatePath(const std::string& path) override { main_.TemplatePath = path; }

private:
    TformQuandor& main_;
};

}  // namespace vorlix::app::test
