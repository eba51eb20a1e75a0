// The main window as the calibration, equalisation and settings dialogs see it.
#pragma once

#include <string>

#include "dialogs/IDialogHost.h"

namespace vorlix::app {

class TformQuandor;

/// Gives the dialogs the main window's state, stores, ini, engine wrapper and folders.
class MainDialogHost : public dialogs::IDialogHost {
public:
    /// A host over the main window (not owned; it outlives the host).
    explicit MainDialogHost(TformQuandor& main);

    /// The main window's run state.
    int State() const override;
    /// The main window's SetState.
    void SetState(int state) override;
    /// The main window's refusal of a trigger test.
    void CheckTriggerTest() const override;
    /// The main window's trigger test.
    void StartTriggerTest() override;
    /// The main window's Stop.
    void btnStopClick() override;
    /// The main window's spike store.
    common::TQDSpikes& Spikes() override;
    /// The main window's epoch store.
    engine::TQDEpoches& Epoches() override;
    /// The loaded stimulus set's sample rate (0 when nothing is loaded).
    double SampleRate() const override;
    /// The main ini of the active profile.
    platform::IniFile& Ini() override;
    /// The engine wrapper.
    engine::QDRNV& RNV() override;
    /// The main window's in-situ button.
    bool IsInSituMode() const override;
    /// "filters.ini" of the active profile.
    common::TQDFilters& Filters() override;
    /// The main window's result root.
    std::string ResultPathRoot() const override;
    /// Sets the main window's result root.
    void SetResultPathRoot(const std::string& path) override;
    /// Sets the main window's template folder.
    void SetTemplatePath(const std::string& path) override;
    /// The dialog's stored layout from the main ini (a top-level window: its own geometry).
    void LoadFormLayout(QWidget& window, const std::string& formId) override;
    /// The dialog's normal geometry and visibility into the main ini.
    void SaveFormLayout(QWidget& window, const std::string& formId) override;
    /// The main window's wait window hidden.
    void HideWait() override;

private:
    TformQuandor& main_;
};

}  // namespace vorlix::app
