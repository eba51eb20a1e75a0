// The settings dialog: program options, default values, folders and the sound settings.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlix::windows {
class TformSetParameters;
}

namespace vorlix::dialogs {

class IDialogHost;
class TformCalibration;
class TformCalibrationCalibrator;
class TformFFTEdit;
class TformFileSel;
class TformTriggerTest;

/// The application's dialogs that the settings dialog opens.
struct SettingsDialogs {
    TformTriggerTest& triggerTest;
    TformCalibration& calibration;
    TformCalibrationCalibrator& calibrator;
    TformFileSel& fileSel;
    TformFFTEdit& fftEdit;
};

/// The modal dialog "Settings" with the pages "General Settings" and "Sound Settings". It shows the
/// [Settings] values of the main ini and the engine's sound settings, checks them on Ok and stores
/// them; the channel lists' actions store their results at once.
class TformSettings : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden dialog over the main window; the dialogs it opens are the application's.
    TformSettings(IDialogHost& host, SettingsDialogs dialogs, QWidget* mainWindow = nullptr);
    ~TformSettings() override;

    /// Shows the lists of the current mode and loads the settings.
    void Prepare();
    /// Loads every control from the main ini and the engine wrapper; clears the change flags.
    void LoadSettings();
    /// Checks the sound selection: 1 complete, 5 incomplete and ignored, 2 incomplete.
    int CheckSettings(bool offerIgnoring);
    /// Stores the general values and, unless channel errors are ignored, the sound settings; false
    /// when a field is refused (the keys of the earlier steps are then already written).
    bool SaveSettings(bool ignoreChannelErrors, bool strictRead);
    /// Ok: checks, stores and closes; an incomplete selection that is not ignored keeps it open.
    void btnOkClick();
    /// Fills the channel lists and the role choices from the selected driver's channels.
    void FillChannelLists();
    /// Checks the channels and selects the role choices as the engine's channel model holds them.
    void ShowChannelRoles();
    /// Renumbers the "Index" column of the three lists.
    void NumberCheckedItems();
    /// A click on a list's header: the check column toggles every item's check.
    void lvColumnClick(QTreeWidget* list, int column);
    /// Writes the profile name into the profile file beside the program; false when refused.
    bool WriteProfileName(const std::string& name);
    /// The profile choice changed: writes another profile and tells the user about the restart.
    void cbSettingsChange();
    /// The equalisation method or FFT length changed: stored at once.
    void rbEqClick();
    /// Enables the FFT length for spectral equalisation and titles the equalisation column.
    void UpdateEqualisationControls();
    /// The "..." button of a path field: the folder browser; the choice becomes the field's text.
    void sbtnPathClick(QLineEdit* field);
    /// Saves complete settings and runs the trigger test with the chosen trigger channels.
    void sbtnTriggerTestClick();
    /// The output list in use (the in-situ list in in-situ mode).
    QTreeWidget* OutputList() const;
    /// True when the output item is raw.
    bool IsRawItem(const QTreeWidgetItem* item) const;
    /// Sets the selected output's high-pass through the value dialog (repeated on bad entries).
    void miSetOutputHighPassClick();
    /// Removes the selected output's high-pass.
    void miRemoveOutputHighPassClick();
    /// Sets the selected input's band-pass through the two-value dialog.
    void miSetInputBandPassClick();
    /// Removes the selected input's band-pass.
    void miRemoveInputBandPassClick();
    /// Inverts the selected output's raw flag and stores the sound settings.
    void miRawOutputClick();
    /// Sets the selected output's calibration value to 0.
    void miRemoveCalibrationClick();
    /// Calibrates the selected output (calibrator or manual dialog) and stores its value.
    void miCalibrateClick();
    /// Chooses the selected output's impulse response from the equalisations folder.
    void miSelectEqualisationClick();
    /// Clears the selected output's impulse response.
    void miRemoveEqualisationClick();
    /// Stores the settings and opens the FFT editor on the selected output's spectral equalisation.
    void miEditEqualisationClick();
    /// Stores the settings and opens the FFT editor on the selected in-situ output's probe microphone.
    void miInSituCalibrateClick();
    /// Chooses the probe-microphone input of the selected in-situ output and stores it.
    void miSelectInputInSituClick();
    /// Clears the probe-microphone input of the selected in-situ output and stores it.
    void miRemoveInputInSituClick();
    /// Inverts the raw flag of the selected in-situ output and stores it.
    void miRawOutputInSituClick();
    /// Erases the probe-microphone calibration of the selected in-situ output.
    void miInSituRemoveCalibrationClick();
    /// Enables and shows the items of the three pop-up menus for the current selections.
    void UpdateMenus();
    /// Selects the output list's item and scrolls it into view.
    void SelectOutputItem(int index);
    /// The value dialog used by the filter actions.
    windows::TformSetParameters& ValueDialog();

    QTabWidget* pc;
    // General Settings
    QComboBox* cbSettings;
    QCheckBox* cbMultipleInstancesAllowed;
    QCheckBox* cbSaveMAT;
    QCheckBox* cbSaveProbeMic;
    QCheckBox* cbStartupInSitu;
    QCheckBox* cbFreeWindows;
    QComboBox* cbStyle;
    QLineEdit* edTemplatePath;
    QPushButton* sbtnTemplatePath;
    QCheckBox* cbAutoTemplatePath;
    QLineEdit* edResultPath;
    QPushButton* sbtnResultPath;
    QLineEdit* edPSTHBinSize;
    QLineEdit* edPreThreshold;
    QLineEdit* edPostThreshold;
    QLineEdit* edSpikeLength;
    QLineEdit* edSearchStimLength;
    QLineEdit* edSearchPreStimLength;
    QLineEdit* edSearchRepetitionPeriod;
    QLineEdit* edSearchRampLength;
    // Sound Settings
    QComboBox* cbDrivers;
    QLineEdit* edSampleRate;
    QComboBox* cbSamplerateDevider;
    QComboBox* cbTriggerOut;
    QComboBox* cbTriggerIn;
    QLineEdit* edLatency;
    QComboBox* cbMonitorOut;
    QPushButton* sbtnNoMonitor;
    QComboBox* cbMicIn;
    QPushButton* sbtnNoMicIn;
    QCheckBox* cbUseCalibrator;
    QPushButton* sbtnTriggerTest;
    QGroupBox* gbEqualisation;
    QRadioButton* rbSpectralEq;
    QRadioButton* rbImpulseResonse;
    QLabel* lblFFTLen;
    QLabel* lblOutput;  ///< "Sound Output", or "In-Situ Output/Input" in in-situ mode
    QComboBox* cobFFTLen;
    QTreeWidget* lvOutput;
    QTreeWidget* lvInSitu;
    QTreeWidget* lvInput;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QMenu* mnuOutputPopup;
    QAction* miCalibrate;
    QAction* miRemoveCalibration;
    QAction* miRawOutput;
    QAction* miSelectEqualisation;
    QAction* miRemoveEqualisation;
    QAction* miEditEqualisation;
    QAction* miSetOutputHighPass;
    QAction* miRemoveOutputHighPass;
    QMenu* mnuInSituPopup;
    QAction* miSelectInputInSitu;
    QAction* miRemoveInputInSitu;
    QAction* miRawOutputInSitu;
    QAction* miInSituCalibrate;
    QAction* miInSituRemoveCalibration;
    QAction* miSetInSituHighPass;
    QAction* miRemoveInSituHighPass;
    QMenu* mnuInputPopup;
    QAction* miSetInputBandPass;
    QAction* miRemoveInputBandPass;

private:
    QLineEdit* NumericField(bool integerOnly);
    void MarkChanged(QObject* control);
    bool Changed(QObject* control) const;
    void ListItemChecked(QTreeWidget* list, QTreeWidgetItem* item);
    void RoleChanged(QComboBox* box);
    void PaintItems();
    int RoleColumn(const QTreeWidget* list, int which) const;
    void SelectRole(QComboBox* box, int column);
    static int RoleIndex(const QComboBox* box);
    void FillOutputItem(QTreeWidgetItem* item, int column);
    bool RefuseField(QLineEdit* field, bool integerOnly);
    void ShowError(const std::string& text);
    QTreeWidgetItem* SelectedItem(QTreeWidget* list) const;
    int SelectedColumn(QTreeWidget* list) const;
    int ExecuteFFTEditor(QTreeWidget* list, int mode, int& column);
    double HalfSampleRate() const;

    IDialogHost& host_;
    SettingsDialogs dialogs_;
    windows::TformSetParameters* valueDialog_ = nullptr;
    std::map<QObject*, bool> changed_;
    std::map<QTreeWidget*, bool> headerChecked_;
    bool loading_ = false;
    std::vector<std::string> styles_;
};

}  // namespace vorlix::dialogs
