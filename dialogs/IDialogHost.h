// What the calibration, equalisation and settings dialogs need of the main window.
#pragma once

#include <string>

class QWidget;

namespace vorlix::common {
class TQDFilters;
class TQDSpikes;
}  // namespace vorlix::common

namespace vorlix::engine {
class QDRNV;
class TQDEpoches;
}  // namespace vorlix::engine

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::dialogs {

/// The main window as the dialogs see it (the main window implements it). Every call comes from the
/// GUI thread; the objects it hands out live as long as the main window.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    /// The run state of the main window (0 nothing loaded, 1 template, 2 result, 5 search or trigger
    /// test, ...).
    virtual int State() const = 0;
    /// Sets the run state with everything that follows from it (enabled actions, captions).
    virtual void SetState(int state) = 0;

    /// Throws the refusal of a trigger test (VxError "Sanplerate cannot be changed if spikes are stored")
    /// without changing anything.
    virtual void CheckTriggerTest() const = 0;
    /// Sets the engine up in trigger-test mode, sets state 5, loads the looping trigger and starts the
    /// engine; throws VxError ("error initializing RNV!", "error preparing trigger test!").
    virtual void StartTriggerTest() = 0;
    /// The Stop action: stops a started engine and ends the search, trigger test or run.
    virtual void btnStopClick() = 0;

    /// The spike store of the measurement.
    virtual common::TQDSpikes& Spikes() = 0;
    /// The epoch store of the measurement (its trigger counts serve the trigger test).
    virtual engine::TQDEpoches& Epoches() = 0;
    /// The stimulus set's sample rate in Hz (a calibration set-up gives it the settings' rate).
    virtual double SampleRate() const = 0;

    /// The main ini of the active settings profile.
    virtual platform::IniFile& Ini() = 0;
    /// The engine wrapper.
    virtual engine::QDRNV& RNV() = 0;

    /// True in in-situ mode (the settings dialog then shows the in-situ output list).
    virtual bool IsInSituMode() const = 0;
    /// The fixed filters of the sound channels ("filters.ini" of the profile).
    virtual common::TQDFilters& Filters() = 0;
    /// The root of the result folders, with a trailing '/'.
    virtual std::string ResultPathRoot() const = 0;
    /// Sets the root of the result folders (with a trailing '/').
    virtual void SetResultPathRoot(const std::string& path) = 0;
    /// Sets the start folder of the template dialogs (with a trailing '/').
    virtual void SetTemplatePath(const std::string& path) = 0;

    /// Gives a dialog the position and size stored in the section formId of the main ini; a dialog
    /// without a stored layout keeps its own.
    virtual void LoadFormLayout(QWidget& window, const std::string& formId) = 0;
    /// Stores a dialog's normal position and size and its visibility in the section formId.
    virtual void SaveFormLayout(QWidget& window, const std::string& formId) = 0;
    /// Hides the program's wait window when it is shown.
    virtual void HideWait() = 0;
};

}  // namespace vorlix::dialogs
