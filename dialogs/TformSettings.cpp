// The settings dialog: program options, default values, folders and the sound settings.
#include "dialogs/TformSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/model/TQDFilters.h"
#include "common/model/TQDSpikes.h"
#include "common/settings/SettingsProfile.h"
#include "common/text/Numbers.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSelectChannel.h"
#include "dialogs/TformTriggerTest.h"
#include "dialogs/core/SettingsRules.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"
#include "windows/TformSetParameters.h"

namespace vorlix::dialogs {

namespace {

// Section of the ini file that SaveSettings writes every value under.
constexpr const char* kSection = "Settings";
// Text that marks a raw channel in the in-situ list's probe-microphone column. IsRawItem compares
// a row's text with this exact string, and miRawOutputInSituClick writes it, so the two uses have
// to stay in step.
constexpr const char* kRawOutput = "raw output";
// Shown after a change that only takes effect at the next start: a new settings profile, or a
// click on the free-window option.
constexpr const char* kRestartNotice = "Change will be applied on next restart of Vorlix.";
// The FFT editor's modes that the channel lists open.
constexpr int kEditEqualisation = 0;
// Mode passed with the selected in-situ row by miInSituCalibrateClick; miEditEqualisationClick
// passes kEditEqualisation for the output list instead.
constexpr int kCalibrateProbeMicrophone = 1;
// Shown after every set or removal of a hi-pass, in output mode and in in-situ mode alike.
constexpr const char* kHiPassWarning = "Be sure to re-run the equalisation and calibration if you have changed the Hi-Pass!";

// Columns of the three lists after the check column.
enum OutputColumn { colCheck = 0, colChannel = 1, colIndex = 2, colCalibration = 3, colEqualisation = 4, colHiPass = 5 };
// The in-situ list shares the check, channel and index columns with the output list; only the
// columns from 3 on mean something else there.
enum InSituColumn { colInSituHiPass = 3, colProbeMic = 4, colCalibrated = 5 };
// The input list has one column after the index: the band-pass range.
enum InputColumn { colBandPass = 3 };

// Which role's item a list greys out in red.
enum Role { roleTriggerOut, roleMonitorOut, roleTriggerIn };

/// Digits, and in a decimal field one '.'; the whole text is checked, so pasting cannot bypass it.
class NumericFieldValidator : public QValidator {
public:
    // integerOnly decides whether one '.' is allowed. The validator is parented to its field, so
    // Qt deletes it with that field.
    NumericFieldValidator(bool integerOnly, QObject* parent) : QValidator(parent), integerOnly_(integerOnly) {}
    // Returns only Acceptable or Invalid, never Intermediate, so each keystroke or paste whose
    // resulting text fails the check is refused as a whole. The cursor position is not used.
    State validate(QString& input, int&) const override {
        return IsNumericFieldText(input.toStdString(), integerOnly_) ? Acceptable : Invalid;
    }

private:
    // Fixed at construction; NumericField also stores the same flag on the field as the
    // "integerOnly" property.
    bool integerOnly_;
};

// Builds one channel list. Column 0 holds only the check box and has an empty caption, so caption
// i lands in column i, which matches the column enums above. Items can't be edited in place, and
// several whole rows can be selected at once.
QTreeWidget* MakeList(const QStringList& captions, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels(QStringList{""} + captions);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFrameShape(QFrame::NoFrame);
    // Header clicks reach lvColumnClick; only a click on the check column's header has an effect
    // there.
    list->header()->setSectionsClickable(true);
    // Every caption shows whole under the font in use.
    QHeaderView* header = list->header();
    // Starts at 1 because the captions begin after the empty check column. Each column gets the
    // larger of the default width and the width its caption asks for.
    for (int i = 1; i <= captions.size(); ++i) {
        header->resizeSection(i, std::max(header->defaultSectionSize(), header->sectionSizeHint(i)));
    }
    return list;
}

// Every column as wide as its widest entry or its caption, so that no value is cut off.
void FitColumns(QTreeWidget* list) {
    // Column 0, which holds only the check box, keeps its width.
    for (int column = 1; column < list->columnCount(); ++column) {
        list->resizeColumnToContents(column);
    }
}

// The text of a line edit or the current entry of a combo box, as std::string, for the ini and
// engine calls.
std::string Text(const QLineEdit* field) { return field->text().toStdString(); }
std::string Text(const QComboBox* box) { return box->currentText().toStdString(); }

// Adds one '/' unless the path already ends with one. "C:/data" becomes "C:/data/", "C:/data/" is
// left as it is, and an empty path stays empty.
std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// Rounds towards minus infinity before printing, so 150.7 shows as "150" and -0.5 as "-1"; used
// for the hi-pass and band-pass column texts.
std::string FloorText(double value) { return std::to_string(static_cast<long long>(std::floor(value))); }

}  // namespace

// Builds both tabs, the three channel lists with their context menus, and all signal connections.
// It loads no stored values: those come from Prepare, which calls LoadSettings. The host gives
// access to the ini file, the engine, the filter store and the spike window; dialogs_ holds the
// sub-dialogs that the menu actions open.
TformSettings::TformSettings(IDialogHost& host, SettingsDialogs dialogs, QWidget* mainWindow)
    : QDialog(mainWindow), host_(host), dialogs_(dialogs) {
    setObjectName("formSettings");
    setWindowTitle("Settings");
    pc = new QTabWidget(this);

    // General Settings
    auto* general = new QWidget;
    // The General tab: program switches, the two folders, and the default values for the PSTH
    // window, spikes and free search.
    auto* generalLayout = new QVBoxLayout(general);
    auto* program = new QGroupBox("Program settings");
    auto* programLayout = new QFormLayout(program);
    cbSettings = new QComboBox;
    programLayout->addRow("Settings subdirectory:", cbSettings);
    cbMultipleInstancesAllowed = new QCheckBox("Allow Multiple Vorlix Instances");
    cbSaveMAT = new QCheckBox("Always save additional MAT file");
    cbSaveProbeMic = new QCheckBox("Save probe microphone audio data (in-situ)");
    cbStartupInSitu = new QCheckBox("Start in In-Situ-Mode");
    cbFreeWindows = new QCheckBox("Free subwindow positions");
    // Each switch gets a full-width row of its own in the form.
    for (QCheckBox* box : {cbMultipleInstancesAllowed, cbSaveMAT, cbSaveProbeMic, cbStartupInSitu, cbFreeWindows}) {
        programLayout->addRow(box);
    }
    cbStyle = new QComboBox;
    programLayout->addRow("Style:", cbStyle);
    generalLayout->addWidget(program);

    auto* directories = new QGroupBox("Directories");
    auto* directoriesLayout = new QFormLayout(directories);
    // Makes a read-only path field with a "..." button. The field can only change through the
    // folder chooser in sbtnPathClick, and each change marks it for SaveSettings. Captures
    // directoriesLayout by reference, so it is only called inside this constructor.
    auto pathRow = [&](const char* caption, QLineEdit*& field, QPushButton*& button) {
        field = new QLineEdit;
        field->setReadOnly(true);
        button = new QPushButton("...");
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(button);
        directoriesLayout->addRow(caption, row);
        // Captures the pointer value f, not the reference parameter, because field refers to the
        // member the caller passed in and the slot runs long after this lambda has returned.
        connect(field, &QLineEdit::textChanged, this, [this, f = field] { MarkChanged(f); });
        connect(button, &QPushButton::clicked, this, [this, f = field] { sbtnPathClick(f); });
    };
    pathRow("Templatepath:", edTemplatePath, sbtnTemplatePath);
    cbAutoTemplatePath = new QCheckBox("Auto");
    directoriesLayout->addRow(cbAutoTemplatePath);
    pathRow("Resultpath:", edResultPath, sbtnResultPath);
    generalLayout->addWidget(directories);

    auto* defaults = new QGroupBox("PSTH-Window / Spikes / Free Search Mode");
    auto* defaultsLayout = new QFormLayout(defaults);
    // true gives an integer-only field. The three spike-window fields and the trigger offset take
    // decimals.
    edPSTHBinSize = NumericField(true);
    defaultsLayout->addRow("Default binsize: (ms)", edPSTHBinSize);
    edPreThreshold = NumericField(false);
    defaultsLayout->addRow("Pre-Threshold (default): (ms)", edPreThreshold);
    edPostThreshold = NumericField(false);
    defaultsLayout->addRow("Post-Threshold (default): (ms)", edPostThreshold);
    edSpikeLength = NumericField(false);
    defaultsLayout->addRow("Spike-Length (default): (ms)", edSpikeLength);
    edSearchStimLength = NumericField(true);
    defaultsLayout->addRow("Stimulus Length: (ms)", edSearchStimLength);
    edSearchPreStimLength = NumericField(true);
    defaultsLayout->addRow("Pre-Stimulus Length: (ms)", edSearchPreStimLength);
    edSearchRepetitionPeriod = NumericField(true);
    defaultsLayout->addRow("Repetition Period (ms)", edSearchRepetitionPeriod);
    edSearchRampLength = NumericField(true);
    defaultsLayout->addRow("Ramp Length: (ms)", edSearchRampLength);
    generalLayout->addWidget(defaults);
    generalLayout->addStretch();
    pc->addTab(general, "General Settings");

    // Sound Settings
    auto* sound = new QWidget;
    // The Sound tab: the driver and sample rate, the special role channels, the equalisation
    // method, and the three channel lists.
    auto* soundLayout = new QVBoxLayout(sound);
    auto* system = new QGroupBox("System");
    auto* systemLayout = new QFormLayout(system);
    cbDrivers = new QComboBox;
    systemLayout->addRow("Driver:", cbDrivers);
    edSampleRate = NumericField(true);
    systemLayout->addRow("Samplerate (default): (Hz)", edSampleRate);
    cbSamplerateDevider = new QComboBox;
    // The downsampling and FFT-length choices are fixed lists taken from the settings rules, not
    // from the driver.
    for (const std::string& choice : DividerChoices()) {
        cbSamplerateDevider->addItem(QString::fromStdString(choice));
    }
    systemLayout->addRow("Downsampling (default):", cbSamplerateDevider);
    soundLayout->addWidget(system);

    auto* special = new QGroupBox("Special Audio Channels");
    auto* specialLayout = new QFormLayout(special);
    cbTriggerOut = new QComboBox;
    specialLayout->addRow("Trigger Output:", cbTriggerOut);
    cbTriggerIn = new QComboBox;
    specialLayout->addRow("Trigger Input:", cbTriggerIn);
    edLatency = NumericField(false);
    specialLayout->addRow("Trigger Offset: (ms)", edLatency);
    cbMonitorOut = new QComboBox;
    sbtnNoMonitor = new QPushButton("X");
    auto* monitorRow = new QHBoxLayout;
    monitorRow->addWidget(cbMonitorOut);
    monitorRow->addWidget(sbtnNoMonitor);
    specialLayout->addRow("Monitor Output:", monitorRow);
    cbMicIn = new QComboBox;
    sbtnNoMicIn = new QPushButton("X");
    auto* micRow = new QHBoxLayout;
    micRow->addWidget(cbMicIn);
    micRow->addWidget(sbtnNoMicIn);
    specialLayout->addRow("Reference Microphone:", micRow);
    cbUseCalibrator = new QCheckBox("Use acoustic calibrator and reference microphone for level calibration");
    specialLayout->addRow(cbUseCalibrator);
    sbtnTriggerTest = new QPushButton("Trigger Test");
    specialLayout->addRow(sbtnTriggerTest);
    soundLayout->addWidget(special);

    // A group is used as a single change marker: rbEqClick marks gbEqualisation, and step 8 of
    // SaveSettings writes the method and FFT length only when it is marked.
    gbEqualisation = new QGroupBox("Equalisation Method");
    auto* eqLayout = new QHBoxLayout(gbEqualisation);
    rbSpectralEq = new QRadioButton("Spectral Equalisation");
    rbImpulseResonse = new QRadioButton("Impulse Resonse");
    lblFFTLen = new QLabel("FFT-Length:");
    cobFFTLen = new QComboBox;
    for (const std::string& choice : FFTLengthChoices()) {
        cobFFTLen->addItem(QString::fromStdString(choice));
    }
    eqLayout->addWidget(rbSpectralEq);
    eqLayout->addWidget(rbImpulseResonse);
    eqLayout->addWidget(lblFFTLen);
    eqLayout->addWidget(cobFFTLen);
    eqLayout->addWidget(new QLabel("Samples"));
    soundLayout->addWidget(gbEqualisation);

    // lvOutput and lvInSitu sit in the same place, and only one of them is visible at a time;
    // Prepare picks it by the host's mode, and OutputList returns the same one.
    lvOutput = MakeList({"Channel", "Index", "Calibration", "Equalisation", "Hi-Pass"}, sound);
    lvInSitu = MakeList({"Channel", "Index", "Hi-Pass", "Probe-Microphone", "Calibrated"}, sound);
    lvInput = MakeList({"Channel", "Index", "Band-Pass"}, sound);
    lblOutput = new QLabel("Sound Output");
    soundLayout->addWidget(lblOutput);
    soundLayout->addWidget(lvOutput);
    soundLayout->addWidget(lvInSitu);
    soundLayout->addWidget(new QLabel("Electrode Input"));
    soundLayout->addWidget(lvInput);
    pc->addTab(sound, "Sound Settings");

    btnOk = new QPushButton("Ok");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Cancel");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(pc);
    layout->addLayout(buttons);
    resize(710, 732);

    // Profiles: plain folder names under the settings root, sorted; the active one selected.
    std::vector<std::string> profiles;
    // Passing an error_code makes the directory iteration report errors instead of throwing, so an
    // unreadable settings root leaves the profile list empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(common::SettingsRoot(), error)) {
        const std::string name = entry.path().filename().string();
        // Leaves out symlinks and any name IsValidProfileName refuses, so every offered name would
        // also pass WriteProfileName.
        if (entry.is_directory(error) && !entry.is_symlink(error) && common::IsValidProfileName(name)) {
            profiles.push_back(name);
        }
    }
    // Sorted by plain string order, so the list doesn't depend on the order the file system
    // returns.
    std::sort(profiles.begin(), profiles.end());
    for (const std::string& name : profiles) {
        cbSettings->addItem(QString::fromStdString(name));
    }
    // Set before the change signal is connected, so choosing the active profile here doesn't
    // trigger cbSettingsChange and writes nothing.
    cbSettings->setCurrentText(QString::fromStdString(common::SettingsProfileName()));
    connect(cbSettings, &QComboBox::currentTextChanged, this, &TformSettings::cbSettingsChange);

    // "Windows" is always offered, even when the style factory doesn't list it. The sorted order
    // is copied into styles_, which LoadGeneralSettings receives, so the two lists match entry for
    // entry.
    QStringList styles = QStyleFactory::keys();
    if (!styles.contains("Windows")) {
        styles << "Windows";
    }
    styles.sort();
    for (const QString& style : styles) {
        styles_.push_back(style.toStdString());
        cbStyle->addItem(style);
    }

    connect(cbStyle, &QComboBox::currentTextChanged, this, [this] { MarkChanged(cbStyle); });
    // With Auto on, the template path field and its button are disabled. LoadSettings sets the
    // same pair from the stored flag while loading_ keeps this from marking a change.
    connect(cbAutoTemplatePath, &QCheckBox::toggled, this, [this](bool checked) {
        edTemplatePath->setEnabled(!checked);
        sbtnTemplatePath->setEnabled(!checked);
        MarkChanged(cbAutoTemplatePath);
    });
    // Uses clicked rather than toggled, so setChecked in LoadSettings doesn't show the notice;
    // only a user's click does.
    connect(cbFreeWindows, &QCheckBox::clicked, this, [] {
        platform::CurrentPrompter().ShowMessage(
            {"Info", kRestartNotice, platform::PromptIcon::Information, platform::PromptButtons::Ok});
    });
    // The two radio buttons and the FFT length all go to rbEqClick, which saves at once instead of
    // waiting for Ok.
    connect(rbSpectralEq, &QRadioButton::clicked, this, &TformSettings::rbEqClick);
    connect(rbImpulseResonse, &QRadioButton::clicked, this, &TformSettings::rbEqClick);
    connect(cobFFTLen, &QComboBox::activated, this, &TformSettings::rbEqClick);
    // activated fires only on a user's choice, never on the changes LoadSettings makes. The engine
    // gets the driver and its stored roles first, because FillChannelLists and ShowChannelRoles
    // both read the engine's channels.
    connect(cbDrivers, &QComboBox::activated, this, [this] {
        // Each driver comes back with the roles stored for it.
        host_.RNV().SetDriver(Text(cbDrivers));
        // Restores the roles stored for the driver just set, so switching back to a driver brings
        // its earlier role choices with it.
        host_.RNV().RestoreDriverRoles();
        FillChannelLists();
        ShowChannelRoles();
    });
    // The microphone input is left out here: it neither unchecks a row nor is painted, so choosing
    // it needs no reaction.
    for (QComboBox* box : {cbTriggerOut, cbTriggerIn, cbMonitorOut}) {
        connect(box, &QComboBox::activated, this, [this, box] { RoleChanged(box); });
    }
    // Clearing the monitor output repaints, so the row it had marked red goes back to its check
    // colour. Clearing the microphone needs no repaint because PaintItems ignores that role.
    connect(sbtnNoMonitor, &QPushButton::clicked, this, [this] { cbMonitorOut->setCurrentIndex(-1); PaintItems(); });
    connect(sbtnNoMicIn, &QPushButton::clicked, this, [this] { cbMicIn->setCurrentIndex(-1); });
    connect(sbtnTriggerTest, &QPushButton::clicked, this, &TformSettings::sbtnTriggerTestClick);
    for (QTreeWidget* list : {lvOutput, lvInSitu, lvInput}) {
        // itemChanged fires for every column and for colour changes too, so only check-column
        // changes are passed on; ListItemChecked also ignores them while loading_ is set.
        connect(list, &QTreeWidget::itemChanged, this, [this, list](QTreeWidgetItem* item, int column) {
            if (column == colCheck) {
                ListItemChecked(list, item);
            }
        });
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, list](int column) { lvColumnClick(list, column); });
    }
    // Adds a menu entry bound to a member slot and returns it, so UpdateMenus can enable, hide or
    // check it later.
    auto addItem = [this](QMenu* menu, const char* caption, void (TformSettings::*action)()) {
        QAction* item = menu->addAction(caption);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    // The output menu; UpdateMenus switches its entries by selection, raw state and equalisation
    // method.
    mnuOutputPopup = new QMenu(this);
    miCalibrate = addItem(mnuOutputPopup, "Calibrate", &TformSettings::miCalibrateClick);
    miRemoveCalibration = addItem(mnuOutputPopup, "Remove Calibration Value", &TformSettings::miRemoveCalibrationClick);
    miRawOutput = addItem(mnuOutputPopup, "Raw Output", &TformSettings::miRawOutputClick);
    miRawOutput->setCheckable(true);
    miSelectEqualisation = addItem(mnuOutputPopup, "Select Impulse Response", &TformSettings::miSelectEqualisationClick);
    miRemoveEqualisation = addItem(mnuOutputPopup, "Remove Impulse Response", &TformSettings::miRemoveEqualisationClick);
    miEditEqualisation = addItem(mnuOutputPopup, "Edit Spectral Equalisation", &TformSettings::miEditEqualisationClick);
    miSetOutputHighPass = addItem(mnuOutputPopup, "Set Hi-Pass", &TformSettings::miSetOutputHighPassClick);
    miRemoveOutputHighPass = addItem(mnuOutputPopup, "Remove Hi-Pass", &TformSettings::miRemoveOutputHighPassClick);
    mnuInSituPopup = new QMenu(this);
    miSelectInputInSitu = addItem(mnuInSituPopup, "Select Input Channel", &TformSettings::miSelectInputInSituClick);
    miRemoveInputInSitu = addItem(mnuInSituPopup, "Remove Input Channel", &TformSettings::miRemoveInputInSituClick);
    miRawOutputInSitu = addItem(mnuInSituPopup, "Raw Output", &TformSettings::miRawOutputInSituClick);
    miRawOutputInSitu->setCheckable(true);
    miInSituCalibrate = addItem(mnuInSituPopup, "Calibrate Microphone", &TformSettings::miInSituCalibrateClick);
    miInSituRemoveCalibration =
        addItem(mnuInSituPopup, "Remove Calibration ", &TformSettings::miInSituRemoveCalibrationClick);
    // The in-situ hi-pass entries share the output handlers. Those act on OutputList(), which is
    // lvInSitu in in-situ mode, and write the in-situ hi-pass column there.
    miSetInSituHighPass = addItem(mnuInSituPopup, "Set Hi-Pass", &TformSettings::miSetOutputHighPassClick);
    miRemoveInSituHighPass = addItem(mnuInSituPopup, "Remove Hi-Pass", &TformSettings::miRemoveOutputHighPassClick);
    mnuInputPopup = new QMenu(this);
    miSetInputBandPass = addItem(mnuInputPopup, "Set Band-Pass", &TformSettings::miSetInputBandPassClick);
    miRemoveInputBandPass = addItem(mnuInputPopup, "Remove Band-Pass", &TformSettings::miRemoveInputBandPassClick);
    const std::pair<QTreeWidget*, QMenu*> popups[] = {
        {lvOutput, mnuOutputPopup}, {lvInSitu, mnuInSituPopup}, {lvInput, mnuInputPopup}};
    // Each list shows its own menu at the click point, mapped from viewport coordinates. Entry
    // states are refreshed from the current selection right before each popup.
    for (const auto& [list, menu] : popups) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list, menu](const QPoint& point) {
            UpdateMenus();
            menu->popup(list->viewport()->mapToGlobal(point));
        });
    }

    // Ok goes through checks and a save and can leave the dialog open; Cancel rejects without
    // writing anything not already saved by an immediate action.
    connect(btnOk, &QPushButton::clicked, this, &TformSettings::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TformSettings::~TformSettings() = default;

// Each numeric field gets its own validator and marks itself changed on every edit. The
// integerOnly property keeps the mode on the widget itself.
QLineEdit* TformSettings::NumericField(bool integerOnly) {
    auto* field = new QLineEdit;
    field->setValidator(new NumericFieldValidator(integerOnly, field));
    field->setProperty("integerOnly", integerOnly);
    connect(field, &QLineEdit::textChanged, this, [this, field] { MarkChanged(field); });
    return field;
}

// Records a user edit of control for SaveSettings. Values that code sets while loading_ is on are
// not recorded, which is what keeps a reload from looking like an edit.
void TformSettings::MarkChanged(QObject* control) {
    if (!loading_) {
        changed_[control] = true;
    }
}

// A control that was never marked counts as unchanged. Using find instead of operator[] avoids
// inserting an entry in this const method.
bool TformSettings::Changed(QObject* control) const {
    const auto found = changed_.find(control);
    return found != changed_.end() && found->second;
}

// Each error of this dialog goes through the current prompter's error box.
void TformSettings::ShowError(const std::string& text) { platform::CurrentPrompter().Error(text); }

// Shows the list for the host's mode (the equalisation group only outside in-situ) and renames the
// output label, then reloads every value. This has to run before the dialog is shown, since the
// constructor loads nothing.
void TformSettings::Prepare() {
    const bool inSitu = host_.IsInSituMode();
    gbEqualisation->setVisible(!inSitu);
    lvOutput->setVisible(!inSitu);
    lvInSitu->setVisible(inSitu);
    lblOutput->setText(inSitu ? "In-Situ Output/Input" : "Sound Output");
    LoadSettings();
}

// The list that the role combos, the check boxes and the output actions work on. It always matches
// the one Prepare made visible.
QTreeWidget* TformSettings::OutputList() const { return host_.IsInSituMode() ? lvInSitu : lvOutput; }

// Fills every control from the stored settings and the engine with loading_ set, so no change is
// recorded and no check handler reacts. At the end changed_ is cleared, so a later SaveSettings
// writes only fields the user edits after this. Menu actions call it again after changing engine
// state, to rebuild the lists.
void TformSettings::LoadSettings() {
    loading_ = true;
    const GeneralSettingsText s = LoadGeneralSettings(host_.Ini(), platform::ProgramDir(), styles_);
    cbMultipleInstancesAllowed->setChecked(s.multipleInstancesAllowed);
    cbSaveMAT->setChecked(s.saveMAT);
    cbSaveProbeMic->setChecked(s.saveProbeMic);
    cbStartupInSitu->setChecked(s.startupInSitu);
    cbFreeWindows->setChecked(s.freeWindows);
    cbUseCalibrator->setChecked(s.useCalibrator);
    edSampleRate->setText(QString::fromStdString(s.sampleRate));
    cbSamplerateDevider->setCurrentText(QString::fromStdString(s.divider));
    edSearchStimLength->setText(QString::fromStdString(s.searchStimLength));
    edSearchPreStimLength->setText(QString::fromStdString(s.searchPreStimLength));
    edSearchRepetitionPeriod->setText(QString::fromStdString(s.searchRepetitionPeriod));
    edSearchRampLength->setText(QString::fromStdString(s.searchRampLength));
    edPreThreshold->setText(QString::fromStdString(s.preThreshold));
    edPostThreshold->setText(QString::fromStdString(s.postThreshold));
    edSpikeLength->setText(QString::fromStdString(s.spikeLength));
    edPSTHBinSize->setText(QString::fromStdString(s.psthBinSize));
    cbAutoTemplatePath->setChecked(s.autoTemplatePath);
    edTemplatePath->setEnabled(!s.autoTemplatePath);
    sbtnTemplatePath->setEnabled(!s.autoTemplatePath);
    edTemplatePath->setText(QString::fromStdString(s.templatePath));
    edResultPath->setText(QString::fromStdString(host_.ResultPathRoot()));
    cbStyle->setCurrentText(QString::fromStdString(s.style));
    edLatency->setText(QString::fromStdString(s.triggerOffset));

    engine::QDRNV& rnv = host_.RNV();
    rbSpectralEq->setChecked(s.spectralEqualisation);
    rbImpulseResonse->setChecked(!s.spectralEqualisation);
    // The engine's method is 1 for spectral and 0 for impulse response, the same mapping rbEqClick
    // and SaveSettings use.
    rnv.EqualisationMethod = s.spectralEqualisation ? 1 : 0;
    cobFFTLen->setCurrentText(QString::fromStdString(s.fftLength));
    UpdateEqualisationControls();

    // Clearing and refilling the driver combo selects its first entry by itself; the steps below
    // set the selection explicitly.
    cbDrivers->clear();
    for (const std::string& driver : rnv.DriverList) {
        cbDrivers->addItem(QString::fromStdString(driver));
    }
    const std::string driver = rnv.GetDriver();
    // A driver counts as known only if it is non-empty and listed by the engine. Empty: first
    // message. Not listed: second message. In both cases the channel lists are not refilled here.
    // Otherwise the driver is selected and the lists and roles are filled.
    const bool known = !driver.empty() && cbDrivers->findText(QString::fromStdString(driver)) >= 0;
    if (!known) {
        // The list selected its first driver when it was filled: a missing driver leaves none selected.
        cbDrivers->setCurrentIndex(-1);
    }
    if (driver.empty()) {
        ShowError("Please select a valid sound driver");
    } else if (!known) {
        ShowError("Driver from settings not found: please select a valid sound driver");
    } else {
        cbDrivers->setCurrentText(QString::fromStdString(driver));
        FillChannelLists();
        ShowChannelRoles();
    }
    // Drops any marks made during loading, so every control starts as unchanged.
    changed_.clear();
    loading_ = false;
}

// Copies the engine's channel roles into the check boxes and role combos, taking row i of each
// list as channel i. It saves and restores loading_, so it can run inside LoadSettings and on its
// own alike.
void TformSettings::ShowChannelRoles() {
    const bool wasLoading = loading_;
    loading_ = true;
    const engine::QDRNVHWChannels& channels = host_.RNV().HWChannels;
    QTreeWidget* outputs = OutputList();
    for (int i = 0; i < outputs->topLevelItemCount(); ++i) {
        outputs->topLevelItem(i)->setCheckState(colCheck, channels.IsOutput(i) ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < lvInput->topLevelItemCount(); ++i) {
        lvInput->topLevelItem(i)->setCheckState(colCheck, channels.IsElectrode(i) ? Qt::Checked : Qt::Unchecked);
    }
    // SelectRole turns -1 or any index beyond the combo's entries into no selection.
    SelectRole(cbTriggerIn, channels.GetTriggerChannel(engine::RowInputs));
    SelectRole(cbTriggerOut, channels.GetTriggerChannel(engine::RowOutputs));
    SelectRole(cbMonitorOut, channels.GetMonitorChannel());
    SelectRole(cbMicIn, channels.GetReferenceMicChannel());
    // Renumbers the index column and repaints, so role rows show red and unchecked rows grey.
    NumberCheckedItems();
    loading_ = wasLoading;
}

// Shows the role's channel or nothing. With 4 entries, column 2 selects the third entry, while
// column 5 or -1 clears the selection.
void TformSettings::SelectRole(QComboBox* box, int column) {
    box->setCurrentIndex(column >= 0 && column < box->count() ? column : -1);
}

// The combos hold channel names in the same order as the list rows, so a combo's position is the
// row and channel number; -1 means no channel.
int TformSettings::RoleIndex(const QComboBox* box) { return box->currentIndex(); }

// Fills the extra columns of one output row from the engine and the filter store, looked up by the
// row's channel name. Output mode gets calibration, equalisation (text by method) and hi-pass.
// In-situ mode gets hi-pass, the probe-mic input and the calibrated flag.
void TformSettings::FillOutputItem(QTreeWidgetItem* item, int column) {
    engine::QDRNV& rnv = host_.RNV();
    const std::string name = rnv.HWChannels.GetChannelName(column, engine::RowOutputs);
    const bool raw = rnv.HWChannels.IsRaw(column);
    // Branches on the visible list, not on the list the item belongs to, so callers pass items of
    // OutputList().
    if (OutputList() == lvOutput) {
        item->setText(colCalibration, QString::fromStdString(CalibrationColumnText(raw, rnv.GetCalibrationValue(name))));
        item->setText(colEqualisation, QString::fromStdString(
                                           EqualisationColumnText(rnv.EqualisationMethod != 0, rnv.GetEqualisation(name))));
        item->setText(colHiPass, QString::fromStdString(HiPassColumnText(host_.Filters().ReadHiPass(name))));
    } else {
        const std::string input = rnv.GetInSituInput(name);
        item->setText(colInSituHiPass, QString::fromStdString(HiPassColumnText(host_.Filters().ReadHiPass(name))));
        item->setText(colProbeMic, QString::fromStdString(ProbeMicColumnText(raw, input)));
        // Counts as calibrated only when an input is set and the filter store's ini has the
        // probe-mic section for that output.
        const bool exists = !input.empty() && host_.Filters().Ini().SectionExists(rnv.GetProbeMicSection(name));
        item->setText(colCalibrated, QString::fromStdString(CalibratedColumnText(raw, input, exists)));
    }
    FitColumns(OutputList());
}

// Rebuilds the lists and role combos from the selected driver's channels; with no driver selected
// they all stay empty. Only the list OutputList returns is cleared and filled, so the other output
// list keeps its rows. loading_ is saved and restored around the work.
void TformSettings::FillChannelLists() {
    const bool wasLoading = loading_;
    loading_ = true;
    QTreeWidget* outputs = OutputList();
    outputs->clear();
    lvInput->clear();
    for (QComboBox* box : {cbTriggerOut, cbTriggerIn, cbMonitorOut, cbMicIn}) {
        box->clear();
    }
    if (cbDrivers->currentIndex() >= 0) {
        engine::QDRNV& rnv = host_.RNV();
        std::vector<std::string> inputs;
        std::vector<std::string> outputNames;
        // If GetChannels fails, the lists and combos stay empty, as cleared above.
        if (rnv.GetChannels(Text(cbDrivers), &inputs, &outputNames)) {
            for (const std::string& name : inputs) {
                cbTriggerIn->addItem(QString::fromStdString(name));
                cbMicIn->addItem(QString::fromStdString(name));
                auto* item = new QTreeWidgetItem(QStringList{"", QString::fromStdString(name)});
                item->setCheckState(colCheck, Qt::Unchecked);
                // Both bounds start at 0 in case ReadBandPass leaves them unset;
                // BandPassColumnText turns the pair into the column text.
                item->setText(colBandPass, [&] {
                    double lower = 0;
                    double upper = 0;
                    host_.Filters().ReadBandPass(name, lower, upper);
                    return QString::fromStdString(BandPassColumnText(lower, upper));
                }());
                lvInput->addTopLevelItem(item);
            }
            for (std::size_t i = 0; i < outputNames.size(); ++i) {
                cbTriggerOut->addItem(QString::fromStdString(outputNames[i]));
                cbMonitorOut->addItem(QString::fromStdString(outputNames[i]));
                auto* item = new QTreeWidgetItem(QStringList{"", QString::fromStdString(outputNames[i])});
                item->setCheckState(colCheck, Qt::Unchecked);
                outputs->addTopLevelItem(item);
                // Rows beyond the engine's count of output channels get only their name and check
                // box, with no values looked up.
                if (static_cast<int>(i) < rnv.HWChannels.GetCount(engine::RowOutputs)) {
                    FillOutputItem(item, static_cast<int>(i));
                }
            }
        }
        // Adding to an empty combo selects its first entry, so every role is reset to none here;
        // only ShowChannelRoles or the user choose roles afterwards.
        for (QComboBox* box : {cbTriggerOut, cbTriggerIn, cbMonitorOut, cbMicIn}) {
            box->setCurrentIndex(-1);
        }
    }
    FitColumns(outputs);
    FitColumns(lvInput);
    NumberCheckedItems();
    loading_ = wasLoading;
}

// Writes each list's index column from its check states through IndexColumn, one flag per row,
// then repaints. It runs over all three lists, the hidden one too. loading_ is on while setting
// the texts, so itemChanged doesn't reach ListItemChecked.
void TformSettings::NumberCheckedItems() {
    const bool wasLoading = loading_;
    loading_ = true;
    for (QTreeWidget* list : {lvOutput, lvInSitu, lvInput}) {
        std::vector<bool> checked;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            checked.push_back(list->topLevelItem(i)->checkState(colCheck) == Qt::Checked);
        }
        // Indexed by row below, so the result needs at least one entry per row.
        const std::vector<std::string> index = IndexColumn(checked);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            list->topLevelItem(i)->setText(colIndex, QString::fromStdString(index[static_cast<std::size_t>(i)]));
        }
    }
    loading_ = wasLoading;
    PaintItems();
}

// The row that a role marks in list, or -1. Trigger out and monitor out mark rows in both output
// lists; trigger in marks rows only in the input list. With trigger out at 2, row 2 of lvOutput
// and lvInSitu is marked and lvInput gets -1.
int TformSettings::RoleColumn(const QTreeWidget* list, int which) const {
    switch (which) {
    case roleTriggerOut:
        return list == lvInput ? -1 : RoleIndex(cbTriggerOut);
    case roleMonitorOut:
        return list == lvInput ? -1 : RoleIndex(cbMonitorOut);
    default:
        return list == lvInput ? RoleIndex(cbTriggerIn) : -1;
    }
}

// Colours each row: black when checked, the palette's disabled-text grey when not, and light red
// for a role row whatever its check state.
void TformSettings::PaintItems() {
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (QTreeWidget* list : {lvOutput, lvInSitu, lvInput}) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            // The red test below runs after this, so a role's colour always wins over the check
            // colour.
            QColor colour = item->checkState(colCheck) == Qt::Checked ? QColor(Qt::black) : grey;
            for (int role : {roleTriggerOut, roleMonitorOut, roleTriggerIn}) {
                if (RoleColumn(list, role) == i) {
                    colour = QColor(255, 128, 128);
                }
            }
            // setForeground emits itemChanged for column 0 too, which would run ListItemChecked;
            // loading_ blocks that and is restored afterwards.
            const bool wasLoading = loading_;
            loading_ = true;
            for (int c = 0; c < list->columnCount(); ++c) {
                item->setForeground(c, colour);
            }
            loading_ = wasLoading;
        }
    }
}

// Reacts to a user's check toggle. A role row that gets checked is unchecked again, since a role
// channel is never also a plain channel. The index column is then renumbered.
void TformSettings::ListItemChecked(QTreeWidget* list, QTreeWidgetItem* item) {
    if (loading_) {
        return;
    }
    const int column = list->indexOfTopLevelItem(item);
    for (int role : {roleTriggerOut, roleMonitorOut, roleTriggerIn}) {
        // The uncheck runs with loading_ set, so the itemChanged it emits doesn't call this method
        // again.
        if (RoleColumn(list, role) == column && item->checkState(colCheck) == Qt::Checked) {
            loading_ = true;
            item->setCheckState(colCheck, Qt::Unchecked);
            loading_ = false;
        }
    }
    NumberCheckedItems();
}

// A channel picked for a role loses its check. Trigger out and monitor out never share a channel:
// if they match, the combo that wasn't just chosen is cleared. With trigger out at 3 and monitor
// out then chosen as 3, trigger out becomes none.
void TformSettings::RoleChanged(QComboBox* box) {
    // Trigger in marks input rows; the two output roles mark rows of the visible output list.
    QTreeWidget* list = box == cbTriggerIn ? lvInput : OutputList();
    const int column = RoleIndex(box);
    if (column >= 0 && column < list->topLevelItemCount()) {
        loading_ = true;
        list->topLevelItem(column)->setCheckState(colCheck, Qt::Unchecked);
        loading_ = false;
    }
    if (box != cbTriggerIn && RoleIndex(cbTriggerOut) >= 0 && RoleIndex(cbTriggerOut) == RoleIndex(cbMonitorOut)) {
        (box == cbTriggerOut ? cbMonitorOut : cbTriggerOut)->setCurrentIndex(-1);
    }
    NumberCheckedItems();
}

// Acts only on the check column's header. headerChecked_ is per list and starts false through
// operator[], so the first click checks every row and the next unchecks them.
void TformSettings::lvColumnClick(QTreeWidget* list, int column) {
    if (column != colCheck) {
        return;
    }
    bool& checked = headerChecked_[list];
    checked = !checked;
    // Each setCheckState here goes through ListItemChecked, which unchecks role rows again and
    // renumbers the list.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        list->topLevelItem(i)->setCheckState(colCheck, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns 1 when SettingsCheckMessage finds nothing, 2 when a problem stands, and 5 when the user
// chose to ignore it with Ok. Without offerIgnoring, any problem gives an error and 2.
int TformSettings::CheckSettings(bool offerIgnoring) {
    SoundSelection selection;
    selection.driver = cbDrivers->currentIndex() >= 0;
    selection.triggerIn = RoleIndex(cbTriggerIn) >= 0;
    selection.triggerOut = RoleIndex(cbTriggerOut) >= 0;
    auto anyChecked = [](const QTreeWidget* list) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->checkState(colCheck) == Qt::Checked) {
                return true;
            }
        }
        return false;
    };
    // Only the visible output list counts towards having an output.
    selection.anyOutput = anyChecked(OutputList());
    selection.anyInput = anyChecked(lvInput);
    const std::string message = SettingsCheckMessage(selection);
    if (message.empty()) {
        return 1;
    }
    // The host's wait indicator is hidden before any message box.
    host_.HideWait();
    if (!offerIgnoring) {
        ShowError(message);
        return 2;
    }
    const int answer = platform::CurrentPrompter().ShowMessage(
        {"Error", message + kIgnoreOffer, platform::PromptIcon::Error, platform::PromptButtons::OkCancel});
    return answer == platform::IDOK ? 5 : 2;
}

// Returns true after showing an error and focusing the field when its text fails the numeric check
// or is empty. The validator lets a field be emptied, so emptiness is checked here.
bool TformSettings::RefuseField(QLineEdit* field, bool integerOnly) {
    if (IsNumericFieldText(Text(field), integerOnly) && !field->text().isEmpty()) {
        return false;
    }
    ShowError(integerOnly ? "'" + Text(field) + "' is not a valid integer value" : "not a double");
    field->setFocus();
    return true;
}

// Writes the settings in numbered steps and returns false at the first refused field, with the
// earlier steps already written. ignoreChannelErrors returns true before step 10. Otherwise the
// engine's channel settings are written and read back, and that read's result is returned;
// strictRead is passed through to it.
bool TformSettings::SaveSettings(bool ignoreChannelErrors, bool strictRead) {
    platform::IniFile& ini = host_.Ini();
    // The sample rate is checked before anything, so a bad rate writes nothing at all.
    const std::string rateError = CheckSampleRateText(Text(edSampleRate));
    if (!rateError.empty()) {
        ShowError(rateError);
        edSampleRate->setFocus();
        return false;
    }
    // 1. Always.
    ini.WriteBool(kSection, "MulipleInstanceAllowed", cbMultipleInstancesAllowed->isChecked());
    // Step 1 writes these switches and defaults every time, changed or not.
    ini.WriteBool(kSection, "SaveMATFile", cbSaveMAT->isChecked());
    ini.WriteBool(kSection, "SaveProbeMic", cbSaveProbeMic->isChecked());
    ini.WriteBool(kSection, "StartupInSitu", cbStartupInSitu->isChecked());
    ini.WriteBool(kSection, "FreeWindows", cbFreeWindows->isChecked());
    ini.WriteBool(kSection, "UseCalibrator", cbUseCalibrator->isChecked());
    ini.WriteString(kSection, "SampleRateDefault", Text(edSampleRate));
    ini.WriteString(kSection, "SampleRateDeviderDefault", Text(cbSamplerateDevider));
    // 2. Free search.
    const std::pair<QLineEdit*, const char*> search[] = {{edSearchStimLength, "FreeSearchStimLengthMs"},
                                                         {edSearchPreStimLength, "FreeSearchPreStimLengthMs"},
                                                         {edSearchRepetitionPeriod, "FreeSearchRepetitionPeriodMs"},
                                                         {edSearchRampLength, "FreeSearchRampLengthMs"}};
    // Only changed fields are checked and written, so an unchanged field is neither refused nor
    // stored again.
    for (const auto& [field, key] : search) {
        if (Changed(field)) {
            if (RefuseField(field, true)) {
                return false;
            }
            ini.WriteString(kSection, key, Text(field));
        }
    }
    // 3. Spike window.
    if (Changed(edPreThreshold) || Changed(edPostThreshold) || Changed(edSpikeLength)) {
        // All three are checked and written together when any one of them changed, because
        // SetSpikeWindow takes all three.
        for (QLineEdit* field : {edPreThreshold, edPostThreshold, edSpikeLength}) {
            if (RefuseField(field, false)) {
                return false;
            }
        }
        // The fields hold milliseconds, while the engine and ini take seconds: "2" becomes 0.002.
        const double pre = common::StrToDouble(Text(edPreThreshold)) / 1000;
        const double post = common::StrToDouble(Text(edPostThreshold)) / 1000;
        const double length = common::StrToDouble(Text(edSpikeLength)) / 1000;
        host_.Spikes().SetSpikeWindow(pre, post, length);
        ini.WriteString(kSection, "PreThreshold", common::DoubleToStr(pre));
        ini.WriteString(kSection, "PostThreshold", common::DoubleToStr(post));
        ini.WriteString(kSection, "SpikeLength", common::DoubleToStr(length));
    }
    // 4. Bin size.
    if (Changed(edPSTHBinSize)) {
        // TryStrToInt is a second gate after RefuseField: text it cannot convert also stops the
        // save.
        int binSize = 0;
        if (RefuseField(edPSTHBinSize, true) || !common::TryStrToInt(Text(edPSTHBinSize), binSize)) {
            return false;
        }
        ini.WriteInteger(kSection, "PSTHBinSize", binSize);
    }
    // 5. Trigger offset.
    if (Changed(edLatency)) {
        if (RefuseField(edLatency, false)) {
            return false;
        }
        // Stored in seconds, the same way as the spike window: "1.5" ms is written as 0.0015.
        ini.WriteString(kSection, "TriggerLatency", common::DoubleToStr(common::StrToDouble(Text(edLatency)) / 1000));
    }
    // 6., 7. Folders.
    if (Changed(cbAutoTemplatePath)) {
        // Only the Auto flag is written here; the path itself goes in the next step.
        ini.WriteBool(kSection, "AutoTemplatePath", cbAutoTemplatePath->isChecked());
    }
    if (Changed(edTemplatePath)) {
        const std::string path = WithTrailingSlash(Text(edTemplatePath));
        host_.SetTemplatePath(path);
        ini.WriteString(kSection, "TemplatePath", path);
    }
    if (Changed(edResultPath)) {
        const std::string path = WithTrailingSlash(Text(edResultPath));
        host_.SetResultPathRoot(path);
        ini.WriteString(kSection, "ResultPathRoot", path);
    }
    // 8. Equalisation.
    if (Changed(gbEqualisation)) {
        // 1 for spectral and 0 for impulse response, as in LoadSettings.
        ini.WriteInteger(kSection, "EqualisationMethod", rbSpectralEq->isChecked() ? 1 : 0);
        ini.WriteString(kSection, "FFTLen", Text(cobFFTLen));
    }
    // 9. Style: a new style needs a new dialog, so the dialog closes.
    if (Changed(cbStyle) && cbStyle->currentIndex() >= 0) {
        // A new style closes the dialog with Rejected, so the caller can build a new one; the
        // method still goes on with the steps after this.
        ini.WriteString(kSection, "Style", Text(cbStyle));
        setResult(QDialog::Rejected);
        done(QDialog::Rejected);
    }
    if (ignoreChannelErrors) {
        return true;
    }
    // 10. Sound settings.
    engine::QDRNV& rnv = host_.RNV();
    // Step 10 builds the engine's channel settings from the visible output list and the input
    // list.
    const bool inSitu = host_.IsInSituMode();
    QTreeWidget* outputs = OutputList();
    std::vector<int> checkedOutputs;
    std::vector<bool> raw;
    std::vector<std::pair<std::string, std::string>> inSituInputs;
    for (int i = 0; i < outputs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = outputs->topLevelItem(i);
        raw.push_back(IsRawItem(item));
        if (item->checkState(colCheck) == Qt::Checked) {
            checkedOutputs.push_back(i);
        }
        if (inSitu) {
            // In in-situ mode each row gives its channel name and probe-mic input, with an empty
            // input for raw rows, so raw rows have no input.
            inSituInputs.emplace_back(item->text(colChannel).toStdString(),
                                      raw.back() ? std::string() : item->text(colProbeMic).toStdString());
        }
    }
    std::vector<int> checkedInputs;
    for (int i = 0; i < lvInput->topLevelItemCount(); ++i) {
        if (lvInput->topLevelItem(i)->checkState(colCheck) == Qt::Checked) {
            checkedInputs.push_back(i);
        }
    }
    const std::string driver = Text(cbDrivers);
    // The selections go into the engine's fields; RoleIndex gives -1 for each role left empty.
    rnv.DriverName = driver;
    rnv.ChannelsOut = checkedOutputs;
    rnv.ChannelsIn = checkedInputs;
    rnv.TriggerIn = RoleIndex(cbTriggerIn);
    rnv.TriggerOut = RoleIndex(cbTriggerOut);
    rnv.MonitorOut = RoleIndex(cbMonitorOut);
    rnv.MicIn = RoleIndex(cbMicIn);
    // The in-situ pairs are applied before and after SetDriver, in this order.
    for (const auto& [output, input] : inSituInputs) {
        rnv.SetInSituInput(output, input);
    }
    rnv.SetDriver(driver);
    for (const auto& [output, input] : inSituInputs) {
        rnv.SetInSituInput(output, input);
    }
    engine::QDRNVHWChannels& channels = rnv.HWChannels;
    // raw has one flag per row, and checkedOutputs holds row numbers from the same loop, so each
    // index is in range.
    for (int column : checkedOutputs) {
        channels.SetChannelType(column, 1, engine::RowOutputs);
        channels.SetRaw(column, raw[static_cast<std::size_t>(column)]);
    }
    for (int column : checkedInputs) {
        channels.SetChannelType(column, 4, engine::RowInputs);
    }
    // Roles are set after the plain channel types, through the same RoleIndex values written to
    // the fields above.
    channels.SetTriggerChannel(RoleIndex(cbTriggerIn), engine::RowInputs);
    channels.SetTriggerChannel(RoleIndex(cbTriggerOut), engine::RowOutputs);
    channels.SetMonitorChannel(RoleIndex(cbMonitorOut));
    channels.SetReferenceMicChannel(RoleIndex(cbMicIn));
    // Writes the engine settings and then reads them back.
    rnv.WriteSettings();
    return rnv.ReadSettings(strictRead, true);
}

// A check result of 2 leaves the dialog open. A result of 5 saves while skipping the channel step.
// The dialog closes as Accepted only when the save succeeds.
void TformSettings::btnOkClick() {
    const int check = CheckSettings(true);
    if (check == 2) {
        return;
    }
    if (SaveSettings(check == 5, true)) {
        done(QDialog::Accepted);
    }
}

// In-situ rows are raw when the probe-mic column holds kRawOutput. Output rows are raw when the
// calibration text doesn't parse as a number, since CalibrationColumnText is given the raw flag.
bool TformSettings::IsRawItem(const QTreeWidgetItem* item) const {
    if (item->treeWidget() == lvInSitu) {
        return item->text(colProbeMic) == kRawOutput;
    }
    double value = 0;
    return !common::TryStrToDouble(item->text(colCalibration).toStdString(), value);
}

// Checks the name with the same rule as the profile list, then writes it under Global/Settings in
// the profile file. An exception from the ini write is shown and gives false.
bool TformSettings::WriteProfileName(const std::string& name) {
    if (!common::IsValidProfileName(name)) {
        ShowError("'" + name + "' is not a valid settings profile name");
        return false;
    }
    try {
        platform::IniFile(common::ProfileFileName()).WriteString("Global", "Settings", name);
    } catch (const std::exception& error) {
        ShowError(error.what());
        return false;
    }
    return true;
}

// Ignores an empty name and the active profile, so nothing is written unless the selection really
// names a different profile.
void TformSettings::cbSettingsChange() {
    const std::string name = Text(cbSettings);
    if (name.empty() || name == common::SettingsProfileName()) {
        return;
    }
    if (WriteProfileName(name)) {
        platform::CurrentPrompter().ShowMessage(
            {"Info", kRestartNotice, platform::PromptIcon::Information, platform::PromptButtons::Ok});
    }
}

// The FFT length only applies to spectral equalisation; the caption of the equalisation column
// follows the method as well.
void TformSettings::UpdateEqualisationControls() {
    const bool spectral = rbSpectralEq->isChecked();
    cobFFTLen->setEnabled(spectral);
    lblFFTLen->setEnabled(spectral);
    lvOutput->headerItem()->setText(colEqualisation, spectral ? "Equalisation" : "Impulse Response");
}

// Also reached from the FFT-length combo. Saves at once, with the channel step and a strict read,
// and ignores the result. It then refreshes the equalisation texts of rows within the engine's
// output count, in output mode only.
void TformSettings::rbEqClick() {
    MarkChanged(gbEqualisation);
    UpdateEqualisationControls();
    host_.RNV().EqualisationMethod = rbSpectralEq->isChecked() ? 1 : 0;
    SaveSettings(false, true);
    if (!host_.IsInSituMode()) {
        for (int i = 0; i < lvOutput->topLevelItemCount() && i < host_.RNV().HWChannels.GetCount(engine::RowOutputs); ++i) {
            FillOutputItem(lvOutput->topLevelItem(i), i);
        }
    }
}

// Starts at the field's current path. Cancelling leaves the field unchanged; a chosen folder is
// set as the text, which marks the field through textChanged.
void TformSettings::sbtnPathClick(QLineEdit* field) {
    const auto folder = platform::CurrentPrompter().SelectFolder({"Select Path", Text(field)});
    if (folder) {
        field->setText(QString::fromStdString(*folder));
    }
}

// Runs only when the check passes outright (no offer to ignore) and the save succeeds, so the test
// uses the role channels as saved.
void TformSettings::sbtnTriggerTestClick() {
    if (CheckSettings(false) != 1 || !SaveSettings(false, true)) {
        return;
    }
    // A refused or failed test is shown here: an exception must not unwind through Qt's delivery of the click.
    try {
        // The test receives the channel names shown in the two trigger combos; empty names are
        // possible only if a combo has no selection.
        dialogs_.triggerTest.Execute(Text(cbTriggerOut), Text(cbTriggerIn));
    } catch (const std::exception& error) {
        platform::ShowExceptionBox(&error);
    }
}

// Exactly one selected row, or nullptr for none or several, so every single-row action does
// nothing when several rows are selected.
QTreeWidgetItem* TformSettings::SelectedItem(QTreeWidget* list) const {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.size() == 1 ? selected.front() : nullptr;
}

// The selected row's position, which is also its channel number; -1 when not exactly one row is
// selected.
int TformSettings::SelectedColumn(QTreeWidget* list) const {
    QTreeWidgetItem* item = SelectedItem(list);
    return item == nullptr ? -1 : list->indexOfTopLevelItem(item);
}

// Uses the host's rate when it is non-zero and the engine's otherwise, then halves it: 48000 gives
// 24000, the upper limit passed to the filter checks.
double TformSettings::HalfSampleRate() const {
    const double rate = host_.SampleRate() != 0 ? host_.SampleRate() : host_.RNV().SampleRate;
    return rate / 2;
}

// Created on first use, parented to this dialog so Qt deletes it with it, and reused by every
// filter entry afterwards.
windows::TformSetParameters& TformSettings::ValueDialog() {
    if (valueDialog_ == nullptr) {
        valueDialog_ = new windows::TformSetParameters(this);
    }
    return *valueDialog_;
}

// Starts from the stored hi-pass and repeats the value dialog until the entry passes
// CheckHiPassEntry or is cancelled; a cancel writes nothing.
void TformSettings::miSetOutputHighPassClick() {
    QTreeWidget* list = OutputList();
    QTreeWidgetItem* item = SelectedItem(list);
    if (item == nullptr) {
        return;
    }
    const std::string name = item->text(colChannel).toStdString();
    auto value = static_cast<float>(host_.Filters().ReadHiPass(name));
    for (;;) {
        if (!ValueDialog().EditValueFloat("Frequency", "Hz", value, this)) {
            return;
        }
        const std::string error = CheckHiPassEntry(value, HalfSampleRate());
        if (error.empty()) {
            break;
        }
        ShowError(error);
    }
    host_.Filters().WriteHiPass(name, value);
    // The hi-pass column differs by list: column 5 in lvOutput, column 3 in lvInSitu.
    item->setText(list == lvInSitu ? int{colInSituHiPass} : int{colHiPass}, QString::fromStdString(FloorText(value)));
    platform::CurrentPrompter().Warning(kHiPassWarning);
}

void TformSettings::miRemoveOutputHighPassClick() {
    QTreeWidget* list = OutputList();
    QTreeWidgetItem* item = SelectedItem(list);
    if (item == nullptr) {
        return;
    }
    host_.Filters().DeleteHiPass(item->text(colChannel).toStdString());
    item->setText(list == lvInSitu ? int{colInSituHiPass} : int{colHiPass}, "");
    platform::CurrentPrompter().Warning(kHiPassWarning);
}

// Starts from the stored band-pass range and repeats the entry until CheckBandPassEntry accepts
// both bounds or the user cancels.
void TformSettings::miSetInputBandPassClick() {
    QTreeWidgetItem* item = SelectedItem(lvInput);
    if (item == nullptr) {
        return;
    }
    const std::string name = item->text(colChannel).toStdString();
    double lowerValue = 0;
    double upperValue = 0;
    host_.Filters().ReadBandPass(name, lowerValue, upperValue);
    auto lower = static_cast<float>(lowerValue);
    auto upper = static_cast<float>(upperValue);
    for (;;) {
        if (!ValueDialog().EditRangeFloat("Lower frequency", "Hz", lower, "Upper frequency", "Hz", upper, this)) {
            return;
        }
        const std::string error = CheckBandPassEntry(lower, upper, HalfSampleRate());
        if (error.empty()) {
            break;
        }
        ShowError(error);
    }
    host_.Filters().WriteBandPass(name, lower, upper);
    // Shown as floored bounds: 300.9 and 3000 give "300 - 3000".
    item->setText(colBandPass, QString::fromStdString(FloorText(lower) + " - " + FloorText(upper)));
}

void TformSettings::miRemoveInputBandPassClick() {
    QTreeWidgetItem* item = SelectedItem(lvInput);
    if (item == nullptr) {
        return;
    }
    host_.Filters().DeleteBandPass(item->text(colChannel).toStdString());
    item->setText(colBandPass, "");
}

// Toggles the engine's raw flag for the row, shows it, saves without a strict read, and reloads.
// The reload rebuilds the rows and drops the selection, so the same row is selected again
// afterwards.
void TformSettings::miRawOutputClick() {
    QTreeWidgetItem* item = SelectedItem(OutputList());
    if (item == nullptr) {
        return;
    }
    const int column = OutputList()->indexOfTopLevelItem(item);
    engine::QDRNVHWChannels& channels = host_.RNV().HWChannels;
    channels.SetRaw(column, !channels.IsRaw(column));
    FillOutputItem(item, column);
    SaveSettings(false, false);
    LoadSettings();
    SelectOutputItem(column);
}

// A calibration value of 0 clears the row's calibration; the reload shows the new text.
void TformSettings::miRemoveCalibrationClick() {
    const int column = SelectedColumn(lvOutput);
    if (column < 0) {
        return;
    }
    host_.RNV().SetCalibrationValue(column, 0);
    LoadSettings();
    SelectOutputItem(column);
}

// Sets enabled and visible for every entry of the three menus from the selection, through the rule
// functions. Each rule gets the number of selected rows and whether a single selected row is
// checked and raw. Both output menus are updated whichever list is visible.
void TformSettings::UpdateMenus() {
    auto apply = [](QAction* item, const MenuItemState& state) {
        item->setEnabled(state.enabled);
        item->setVisible(state.visible);
    };
    auto selection = [this](QTreeWidget* list, bool& checked, bool& raw) {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        checked = selected.size() == 1 && selected.front()->checkState(colCheck) == Qt::Checked;
        raw = selected.size() == 1 && IsRawItem(selected.front());
        return static_cast<int>(selected.size());
    };
    bool checked = false;
    bool raw = false;
    int count = selection(lvOutput, checked, raw);
    const OutputMenuStates output = OutputMenu(count, checked, raw, rbSpectralEq->isChecked());
    apply(miCalibrate, output.calibrate);
    apply(miRemoveCalibration, output.removeCalibration);
    apply(miRawOutput, output.rawOutput);
    miRawOutput->setChecked(raw);
    apply(miSelectEqualisation, output.selectImpulse);
    apply(miRemoveEqualisation, output.removeImpulse);
    apply(miEditEqualisation, output.editSpectral);
    apply(miSetOutputHighPass, output.setHiPass);
    apply(miRemoveOutputHighPass, output.removeHiPass);

    count = selection(lvInSitu, checked, raw);
    QTreeWidgetItem* item = SelectedItem(lvInSitu);
    // An input counts only for a single selected row that is not raw and has a non-empty probe-mic
    // column.
    const bool hasInput = item != nullptr && !raw && !item->text(colProbeMic).isEmpty();
    const InSituMenuStates inSitu = InSituMenu(count, checked, raw, hasInput);
    apply(miSelectInputInSitu, inSitu.selectInput);
    apply(miRemoveInputInSitu, inSitu.removeInput);
    apply(miRawOutputInSitu, inSitu.rawOutput);
    miRawOutputInSitu->setChecked(raw);
    apply(miInSituCalibrate, inSitu.calibrateMicrophone);
    apply(miInSituRemoveCalibration, inSitu.removeCalibration);
    apply(miSetInSituHighPass, inSitu.setHiPass);
    apply(miRemoveInSituHighPass, inSitu.removeHiPass);

    // Both band-pass entries share one state taken from the number of selected input rows.
    const MenuItemState input = InputMenuItem(static_cast<int>(lvInput->selectedItems().size()));
    apply(miSetInputBandPass, input);
    apply(miRemoveInputBandPass, input);
}

// Rows rebuilt by LoadSettings lose their selection; this selects one row again and scrolls to it.
// An index out of range is ignored.
void TformSettings::SelectOutputItem(int index) {
    QTreeWidget* list = OutputList();
    if (index < 0 || index >= list->topLevelItemCount()) {
        return;
    }
    list->clearSelection();
    list->topLevelItem(index)->setSelected(true);
    list->scrollToItem(list->topLevelItem(index));
}

// Saves first and stops if that fails. The calibrator box chooses which calibration dialog runs, a
// value is stored only when that dialog is accepted, and the lists reload only when
// InitCalibration succeeds.
void TformSettings::miCalibrateClick() {
    const int column = SelectedColumn(lvOutput);
    if (column < 0 || !SaveSettings(false, true)) {
        return;
    }
    const bool withCalibrator = cbUseCalibrator->isChecked();
    engine::QDRNV& rnv = host_.RNV();
    if (rnv.InitCalibration(column, withCalibrator)) {
        if (withCalibrator) {
            if (dialogs_.calibrator.Execute(nullptr, true) == QDialog::Accepted) {
                rnv.SetCalibrationValue(column, dialogs_.calibrator.CalibrationValue);
            }
        } else if (dialogs_.calibration.Execute(nullptr, true) == QDialog::Accepted) {
            rnv.SetCalibrationValue(column, dialogs_.calibration.CalibrationValue);
        }
        LoadSettings();
    }
    SelectOutputItem(column);
}

void TformSettings::miSelectEqualisationClick() {
    const int column = SelectedColumn(lvOutput);
    if (column < 0) {
        return;
    }
    double rate = 0;
    // Reads the rate from the field as typed, not the saved value, and hands it to the file
    // selection as the device rate.
    if (!common::TryStrToDouble(Text(edSampleRate), rate)) {
        ShowError("not a double");
        return;
    }
    TformFileSel& selection = dialogs_.fileSel;
    selection.SetDirectory(platform::ProgramDir() + "../equalisations/");
    selection.DeviceSampleRate = rate;
    if (selection.exec() == QDialog::Accepted) {
        // An accepted dialog with no file chosen stores nothing, but the lists still reload.
        if (!selection.SelectedFile().empty()) {
            host_.RNV().SetEqualisation(column, selection.SelectedFile());
        }
        LoadSettings();
    }
    SelectOutputItem(column);
}

void TformSettings::miRemoveEqualisationClick() {
    const int column = SelectedColumn(lvOutput);
    if (column < 0) {
        return;
    }
    // An empty file name removes the row's impulse response.
    host_.RNV().SetEqualisation(column, "");
    LoadSettings();
    SelectOutputItem(column);
}

// Returns -1 when not exactly one row is selected or the save fails. Otherwise returns the FFT
// editor's result. column is set either way, so callers can select the row again.
int TformSettings::ExecuteFFTEditor(QTreeWidget* list, int mode, int& column) {
    column = SelectedColumn(list);
    if (column < 0 || !SaveSettings(false, true)) {
        return -1;
    }
    return dialogs_.fftEdit.Execute(column, mode);
}

void TformSettings::miEditEqualisationClick() {
    int column = -1;
    const int result = ExecuteFFTEditor(lvOutput, kEditEqualisation, column);
    if (result < 0) {
        return;
    }
    // A result of 1 leads to a reminder to recalibrate.
    if (result == 1) {
        platform::CurrentPrompter().Warning("Be sure to re-run the calibration if you have changed the equalisation!");
    }
    LoadSettings();
    SelectOutputItem(column);
}

void TformSettings::miInSituCalibrateClick() {
    int column = -1;
    const int result = ExecuteFFTEditor(lvInSitu, kCalibrateProbeMicrophone, column);
    if (result < 0) {
        return;
    }
    // Only a result of 1 reloads the lists; any other result leaves them as they were.
    if (result == 1) {
        LoadSettings();
    }
    SelectOutputItem(column);
}

// Offers the engine's input names in the one-click list. A chosen name goes into the probe-mic
// column, from which SaveSettings takes the row's in-situ input; the reload then shows the stored
// state.
void TformSettings::miSelectInputInSituClick() {
    QTreeWidgetItem* item = SelectedItem(lvInSitu);
    if (item == nullptr) {
        return;
    }
    const int column = lvInSitu->indexOfTopLevelItem(item);
    TformSelectChannel selection(this);
    selection.SetNames(host_.RNV().InputNames);
    if (selection.exec() == QDialog::Accepted && !selection.SelectedName().empty()) {
        item->setText(colProbeMic, QString::fromStdString(selection.SelectedName()));
        SaveSettings(false, false);
        LoadSettings();
    }
    SelectOutputItem(column);
}

void TformSettings::miRemoveInputInSituClick() {
    QTreeWidgetItem* item = SelectedItem(lvInSitu);
    if (item == nullptr) {
        return;
    }
    const int column = lvInSitu->indexOfTopLevelItem(item);
    // An emptied column is saved as no input for this output.
    item->setText(colProbeMic, "");
    SaveSettings(false, false);
    LoadSettings();
    SelectOutputItem(column);
}

void TformSettings::miRawOutputInSituClick() {
    QTreeWidgetItem* item = SelectedItem(lvInSitu);
    if (item == nullptr) {
        return;
    }
    const int column = lvInSitu->indexOfTopLevelItem(item);
    engine::QDRNVHWChannels& channels = host_.RNV().HWChannels;
    // The column text is written along with the flag, because SaveSettings reads raw rows back
    // from that text through IsRawItem.
    const bool raw = !channels.IsRaw(column);
    channels.SetRaw(column, raw);
    item->setText(colProbeMic, raw ? kRawOutput : "");
    SaveSettings(false, false);
    LoadSettings();
    SelectOutputItem(column);
}

void TformSettings::miInSituRemoveCalibrationClick() {
    QTreeWidgetItem* item = SelectedItem(lvInSitu);
    if (item == nullptr) {
        return;
    }
    const int column = lvInSitu->indexOfTopLevelItem(item);
    // Deletes the row's probe-mic section from the filter store and refills only this row, with no
    // save.
    host_.Filters().DeleteSection(host_.RNV().GetProbeMicSection(item->text(colChannel).toStdString()));
    FillOutputItem(item, column);
    SelectOutputItem(column);
}

}  // namespace vorlix::dialogs
