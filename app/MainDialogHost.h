// The main window as the calibration, equalisation and settings dialogs see it.
#pragma once

#include "dialogs/IDialogHost.h"

namespace vorlix::app {

class TformQuandor;

/// Forwards every call of the dialogs' host to the main window.
class MainDialogHost : public dialogs::IDialogHost {
public:
    /// The host over the main window, which must outlive it.
    explicit MainDialogHost(TformQuandor& main) : main_(main) {}

    int State() const override;
    void SetState(int state) override;
    void StartTriggerTest() override;
    void btnStopClick() override;
    common::TQDSpikes& Spikes() override;
    engine::TQDEpoches& Epoches() override;
    double SampleRate() const override;
    platform::IniFile& Ini() override;
    engine::QDRNV& RNV() override;
    bool IsInSituMode() const override;
    common::TQDFilters& Filters() override;
    std::string ResultPathRoot() const override;
    void SetResultPathRoot(const std::string& path) override;
    void SetTemplatePath(const std::string& path) override;

private:
    TformQuandor& main_;
};

}  // namespace vorlix::app
