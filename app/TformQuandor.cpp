// The main window: construction, run state and enable rules, boxes, status line, settings, hand-over.
#include "app/TformQuandor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QToolBar>
#include <QToolButton>

#include <ctime>

#include "app/MainBatchRunner.h"
#include "app/QtIntervalTimer.h"
#include "app/TformBatch.h"
#include "app/core/ChangeMarker.h"
#include "app/core/ClusterColors.h"
#include "app/core/CommandLine.h"
#include "app/core/EnableRules.h"
#include "app/core/ExternalCallRule.h"
#include "app/core/IniMigration.h"
#include "common/levels/ProcessRandom.h"
#include "common/settings/SettingsProfile.h"
#include "common/text/IniNumbers.h"
#include "common/text/Numbers.h"
#include "platform/chart/Colors.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/HandoverClient.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"
#include "platform/qt/HandoverServer.h"

namespace vorlix::app {

namespace {

// Shown by closeEvent as an error box when the engine is started or a batch run is in progress;
// the close is then refused.
constexpr const char* kCloseRefused = "Please stop current measurement/search before quitting the programm";
// Looked up in the program folder by the constructor; when it is missing or unreadable the
// application keeps its default style sheet.
constexpr const char* kStyleSheetFile = "Vorlix.qss";

// QString::fromStdString reads the bytes as UTF-8, so every text passed to Qt here is taken as
// UTF-8.
QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The per-user hand-over socket; "" (no listening) when its folder cannot be used.
std::string DefaultHandoverSocket() {
    // A VxError from the path lookup is only logged and becomes an empty string, which the
    // constructor takes as "do not listen", so start-up goes on without a hand-over server.
    try {
        return platform::HandoverSocketPath();
    } catch (const platform::VxError& error) {
        platform::DebugOutput(std::string("TformQuandor: ") + error.what());
        return {};
    }
}

}  // namespace

// Engine receives the window itself for its three host interfaces and Epoches for its two; the
// engine is linked to Epoches and to this run host only after both members exist. StatusTimer may
// arrive empty from the options and is then replaced further down.
TformQuandor::TformQuandor(MainWindowOptions options)
    : Engine(*this, *this, *this), Epoches(*this, *this), StatusTimer(std::move(options.statusTimer)) {
    setObjectName("formQuandor");
    Engine.SetEpoches(&Epoches);
    Engine.SetRunHost(this);
    // Must run before EnableControls and before any Action() lookup, because it creates the tool
    // bar, the menus and the action map those use.
    BuildControls();
    // 2. Controls off until the settings are applied; the process random source from the time.
    EnableControls(false);
    // The seed is the current time cut to 32 bits, so two starts within the same second get the
    // same random sequence.
    common::SeedProcessRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    // 3. Caption, hand-over receiver.
    setWindowTitle("Vorlix");
    // An empty name, from the options or from a failed lookup, leaves handover_ unset and no
    // socket is opened.
    const std::string socket = options.handoverSocket.value_or(DefaultHandoverSocket());
    if (!socket.empty()) {
        handover_ = std::make_unique<platform::HandoverServer>();
        // When a modal dialog is open, that dialog is brought forward instead of the main window,
        // so a second start never hides a box that is still waiting for an answer.
        connect(handover_.get(), &platform::HandoverServer::activateRequested, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->raise();
                modal->activateWindow();
                return;
            }
            showNormal();
            raise();
            activateWindow();
        });
        // Queued, so OnAppMessage runs later from the event loop and not inside the server's own
        // signal emission.
        connect(
            handover_.get(), &platform::HandoverServer::externalCallReceived, this,
            [this](const std::string& profile, const std::vector<std::string>& arguments) {
                OnAppMessage(profile, arguments);
            },
            Qt::QueuedConnection);
        // A failed Listen is only logged; handover_ stays allocated but receives nothing.
        if (!handover_->Listen(socket)) {
            platform::DebugOutput("TformQuandor: hand-over socket '" + socket + "' is not available");
        }
    }
    // 4. Cluster colours.
    ClusterColors = DefaultClusterColors();
    // ClusterColors keeps the BGR integers; clusterQColors_ gets one converted QColor per entry in
    // the same order, so both can be indexed by the same cluster number.
    for (std::uint32_t bgr : ClusterColors) {
        clusterQColors_.push_back(platform::chart::fromBgr(bgr));
    }
    // 5. The ini files of the active profile.
    const std::string folder = common::SettingsDir();
    // All three files sit in the settings folder of the active profile; the filters object is also
    // handed *Ini, so Ini has to be created first.
    Ini = std::make_unique<platform::IniFile>(folder + common::kMainIniName);
    calibrationIni_ = std::make_unique<platform::IniFile>(folder + common::kCalibrationIniName);
    filters_ = std::make_unique<common::TQDFilters>(folder + common::kFiltersIniName, *Ini);
    // 6. Ini format.
    MigrateIniVersion(*Ini, *calibrationIni_);
    // 7. Window mode: an MDI area, or the scroll box for docked windows (also shown in free mode).
    MDIFrame = Ini->ReadBool("Settings", "MDI", true);
    FreeWindowMode = Ini->ReadBool("Settings", "FreeWindows", false);
    // One QMdiArea is the central widget in every mode; only the member that points at it changes,
    // mdi_ in MDI mode and scb otherwise, and the other member is not assigned here.
    auto* central = new QMdiArea(this);
    central->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    central->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(central);
    if (Mode() == WindowMode::MDI) {
        mdi_ = central;
        mdi_->setObjectName("mdi");
    } else {
        scb = central;
        scb->setObjectName("scb");
    }
    // 9. Style sheet beside the program and the style of the settings.
    QFile sheet(ToQt(platform::ProgramDir() + kStyleSheetFile));
    // An absent or unreadable file is skipped without a message; the contents are read as UTF-8.
    if (sheet.open(QIODevice::ReadOnly)) {
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    // An empty style name leaves the current style in place; ApplySettings reads and applies the
    // same key again through ReadProgramSettings.
    ApplyStyle(Ini->ReadString("Settings", "Style", ""));
    // 10. Level debugging, in-situ caption, profile name.
    levelDebug_ = Ini->ReadBool("Debug", "LevelDebug", false);
    // Forced, so the mode button gets its "Standard-Mode" text even though it already starts
    // unchecked.
    SetInSituMode(false, true);
    Engine.SettingsRead = false;
    // The profile name is written once here; it is not refreshed by later settings changes in this
    // file.
    sbProfile_->setText(ToQt(common::SettingsProfileName()));

    // Without a timer from the options a Qt interval timer is made; status_ gets it by reference,
    // so the timer has to stay alive as long as status_ does.
    if (!StatusTimer) {
        StatusTimer = std::make_unique<QtIntervalTimer>();
    }
    status_ = std::make_unique<StatusLine>(*StatusTimer);
    // Each status change is written into the message panel that BuildControls created.
    status_->onChange = [this](const std::string& text) { sbMessage_->setText(ToQt(text)); };

    // A 1 ms precise timer parented to the window, so Qt deletes it; it is only created and
    // connected here, nothing in this constructor starts it.
    EpocheTimer = new QTimer(this);
    EpocheTimer->setObjectName("EpocheTimer");
    EpocheTimer->setTimerType(Qt::PreciseTimer);
    EpocheTimer->setInterval(1);
    connect(EpocheTimer, &QTimer::timeout, this, [this] { EpocheTimerTimer(); });
    // These own commands are what DocumentCommands returns while no external commands are set.
    ownCommands_ = MakeOwnDocumentCommands(*this);
    BindProcedures(this);
    // These twelve actions go through RunAction, so an exception from their handlers becomes an
    // error box; the cluster, parameter, batch and in-situ buttons and the other menu items are
    // connected directly in BuildControls. Each name has to exist in the action map by this point,
    // since Action returns null for an unknown one.
    for (const char* name : {"btnLoadTemplate", "btnLoadResult", "btnAppend", "btnSave", "btnReloadEpoches",
                             "btnRescanSpikes", "miAdjustSpikeLength", "btnRun", "btnPause", "btnStop", "btnSearch",
                             "btnFreeSearch"}) {
        connect(Action(name), &QAction::triggered, this, [this, action = std::string(name)] { RunAction(action); });
    }
}

// The steps run in order: timers stop, the engine is unloaded, the layout is saved, then child
// windows, the hand-over server and the procedures are released.
TformQuandor::~TformQuandor() {
    // Timers off and the engine unloaded without holding Lock (the wrapper's lock comes first).
    EpocheTimer->stop();
    epocheTimerKeep_ = false;
    StatusTimer->Stop();
    Engine.UnloadEngine();
    // Saved under the same key that ApplySettings loads the layout from.
    SaveFormLayout(*this, "formQuandor");
    {
        // WindowsCreated is cleared under lock_ before FreeWindows, so code that checks
        // WindowsExist reports no windows while they are being destroyed.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        WindowsCreated.store(false);
    }
    FreeWindows();
    handover_.reset();
    UnbindProcedures(this);
}

void TformQuandor::RunAction(const std::string& name) {
    // The framework's exception box for the actions.
    try {
        // Built once on the first call. at() throws std::out_of_range for a name that is not
        // listed, and because that is a std::exception it also ends in the error box.
        static const std::map<std::string, void (TformQuandor::*)()> handlers = {
            {"btnLoadTemplate", &TformQuandor::btnLoadTemplateClick},
            {"btnLoadResult", &TformQuandor::btnLoadResultClick},
            {"btnAppend", &TformQuandor::btnAppendClick},
            {"btnSave", &TformQuandor::btnSaveClick},
            {"btnReloadEpoches", &TformQuandor::btnReloadEpochesClick},
            {"btnRescanSpikes", &TformQuandor::btnRescanSpikesClick},
            {"miAdjustSpikeLength", &TformQuandor::miAdjustSpikeLengthClick},
            {"btnRun", &TformQuandor::btnRunClick},
            {"btnPause", &TformQuandor::btnPauseClick},
            {"btnStop", &TformQuandor::btnStopClick},
            {"btnSearch", &TformQuandor::btnSearchClick},
            {"btnFreeSearch", &TformQuandor::btnFreeSearchClick},
        };
        (this->*handlers.at(name))();
    } catch (const std::exception& error) {
        // Only std::exception and its subclasses are caught here; any other exception type leaves
        // the handler.
        ShowError(error.what());
    }
}

// ---- controls ---------------------------------------------------------------------------------------

QAction* TformQuandor::AddAction(const std::string& name, const QString& text) {
    // The action is a child of the window. The map is keyed by name, so a second AddAction with
    // the same name replaces the map entry while the first action stays alive as a child.
    auto* action = new QAction(text, this);
    action->setObjectName(ToQt(name));
    actions_[name] = action;
    return action;
}

void TformQuandor::BuildControls() {
    tb = addToolBar("tb");
    tb->setObjectName("tb");
    // Icon buttons with their texts as tool tips: the desktop theme's icon where there is one, else the
    // style's; only the mode button shows its text, which names the mode.
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Button {
        const char* name;
        const char* hint;
        const char* themeIcon;
        QStyle::StandardPixmap styleIcon;
    };
    // The table order is the tool bar order; the in-situ button comes after it as the last entry.
    const Button buttons[] = {
        {"btnLoadTemplate", "Load measurement template", "document-open", QStyle::SP_DialogOpenButton},
        {"btnBatch", "Start batch mode", "view-list-details", QStyle::SP_FileDialogListView},
        {"btnLoadResult", "Load measurement result", "folder-open", QStyle::SP_DirOpenIcon},
        {"btnAppend", "Append data to loaded measurement result", "list-add", QStyle::SP_FileDialogNewFolder},
        {"btnSave", "Save result", "document-save", QStyle::SP_DialogSaveButton},
        {"btnCluster", "Create new cluster plot", "office-chart-scatter", QStyle::SP_FileDialogDetailedView},
        {"btnParam", "Create new parameter bubble plot", "office-chart-bar", QStyle::SP_FileDialogInfoView},
        {"btnRun", "Run measurement", "media-playback-start", QStyle::SP_MediaPlay},
        {"btnPause", "Pause measurement", "media-playback-pause", QStyle::SP_MediaPause},
        {"btnStop", "Stop measurement", "media-playback-stop", QStyle::SP_MediaStop},
        {"btnReloadEpoches", "Reload epoches", "view-refresh", QStyle::SP_BrowserReload},
        {"btnRescanSpikes", "Rescan spikes with fix threshold", "media-seek-forward", QStyle::SP_MediaSeekForward},
        {"btnSearch", "Run search", "edit-find", QStyle::SP_FileDialogContentsView},
        {"btnFreeSearch", "Run free search", "system-search", QStyle::SP_ComputerIcon},
    };
    for (const Button& button : buttons) {
        QAction* action = AddAction(button.name, button.hint);
        action->setToolTip(button.hint);
        // fromTheme falls back to the style's standard icon when the desktop theme has no icon of
        // that name.
        action->setIcon(QIcon::fromTheme(button.themeIcon, style()->standardIcon(button.styleIcon)));
        tb->addAction(action);
    }
    // Checkable; its text names the current mode, and SetInSituMode keeps the check state and the
    // text in step.
    btnInSitu = AddAction("btnInSitu", "Standard-Mode");
    btnInSitu->setCheckable(true);
    btnInSitu->setToolTip("Switch between in-situ and standard mode");
    tb->addAction(btnInSitu);
    // widgetForAction only returns a widget once the action is on the tool bar, so this has to
    // follow addAction; the cast skips the step if the widget is not a tool button.
    if (auto* modeButton = qobject_cast<QToolButton*>(tb->widgetForAction(btnInSitu))) {
        modeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // triggered passes the new check state, and force is set so the text and the settings flag are
    // refreshed on every click.
    connect(btnInSitu, &QAction::triggered, this, [this](bool down) { SetInSituMode(down, true); });
    connect(Action("btnCluster"), &QAction::triggered, this, [this] { btnClusterClick(); });
    connect(Action("btnParam"), &QAction::triggered, this, [this] { btnParamClick(); });
    connect(Action("btnBatch"), &QAction::triggered, this, [this] { btnBatchClick(); });

    // Menus; each item runs the tool button of the same action.
    QMenuBar* mnuMain = menuBar();
    mnuMain->setObjectName("mnuMain");
    // Every top menu is recorded so that EnableControls can switch the whole menu bar on or off.
    auto addMenu = [&](const char* title) {
        QMenu* menu = mnuMain->addMenu(title);
        topMenus_.push_back(menu);
        return menu;
    };
    // An item given a button name forwards to that tool button's action, so menu and tool bar
    // share one handler; with nullptr the caller connects the item itself.
    auto addItem = [&](QMenu* menu, const char* name, const char* text, const char* button) {
        QAction* item = AddAction(name, text);
        menu->addAction(item);
        if (button != nullptr) {
            QAction* target = Action(button);
            connect(item, &QAction::triggered, target, [target] { target->trigger(); });
        }
        return item;
    };
    QMenu* file = addMenu("File");
    addItem(file, "miLoadTemplate", "Load Measurement Template", "btnLoadTemplate");
    addItem(file, "miBatchRun", "Start Batch Mode", "btnBatch");
    addItem(file, "miLoadResult", "Load Measurement Result", "btnLoadResult");
    addItem(file, "miAppend", "Append To Measurement", "btnAppend");
    addItem(file, "miSave", "Save", "btnSave")->setShortcut(QKeySequence("Ctrl+S"));
    QMenu* windowsMenu = addMenu("Windows");
    // The window-toggle items have no tool button; they are checkable and hand themselves to
    // miFormToggleClick.
    for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"miStimuli", "Stimuli"}, {"miEpocheWindow", "Epoches"}, {"miSpikes", "Spikes"}, {"miPSTH", "PSTH"},
             {"miSignalPSTH", "Stimulus-PSTH"}}) {
        QAction* item = addItem(windowsMenu, name, text, nullptr);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { miFormToggleClick(item); });
    }
    addItem(windowsMenu, "miCluster", "Cluster", "btnCluster");
    addItem(windowsMenu, "miParameter", "Parameter", "btnParam");
    QMenu* tools = addMenu("Tools");
    // Settings, Help and About get their handlers connected just below; miAdjustSpikeLength gets
    // its handler through RunAction in the constructor.
    addItem(tools, "miSettings", "Settings", nullptr);
    addItem(tools, "miAdjustSpikeLength", "Adjust Spike-Length", nullptr);
    QMenu* help = addMenu("?");
    addItem(help, "miHelp", "Help", nullptr);
    addItem(help, "miAbout", "About", nullptr);
    connect(Action("miHelp"), &QAction::triggered, this, [this] { miHelpClick(); });
    connect(Action("miAbout"), &QAction::triggered, this, [this] { miAboutClick(); });
    connect(Action("miSettings"), &QAction::triggered, this, [this] { miSettingsClick(); });

    // Status bar: unsaved marker, profile, message (bold red), a free panel.
    QStatusBar* sb = statusBar();
    sb->setObjectName("sb");
    imFloppy = new QLabel(sb);
    imFloppy->setObjectName("imFloppy");
    imFloppy->setFixedWidth(30);
    // The icon side is the status bar's height hint minus 6, at least 1 so the scaled size is
    // never zero or negative; a 22 px hint gives a 16 px icon.
    const int side = std::max(1, sb->sizeHint().height() - 6);
    imFloppy->setPixmap(style()->standardPixmap(QStyle::SP_DialogSaveButton).scaled(side, side, Qt::KeepAspectRatio));
    // Hidden until SetModified shows it for an unsaved change.
    imFloppy->setVisible(false);
    sbProfile_ = new QLabel(sb);
    sbProfile_->setObjectName("sbProfile");
    sbProfile_->setFixedWidth(100);
    sbProfile_->setTextFormat(Qt::PlainText);
    sbMessage_ = new QLabel(sb);
    sbMessage_->setObjectName("sbMessage");
    sbMessage_->setTextFormat(Qt::PlainText);
    sbMessage_->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    sbMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sbPanel3_ = new QLabel(sb);
    sbPanel3_->setFixedWidth(100);
    sb->addWidget(imFloppy);
    sb->addWidget(sbProfile_);
    // Stretch 1 lets the message panel take all the width left over by the fixed 30, 100 and 100
    // px panels.
    sb->addWidget(sbMessage_, 1);
    sb->addWidget(sbPanel3_);
}

// Returns null for a name that AddAction never registered.
QAction* TformQuandor::Action(const std::string& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

// An empty name keeps the current style; an unknown name is only logged and also keeps it.
void TformQuandor::ApplyStyle(const std::string& name) {
    if (name.empty()) {
        return;
    }
    if (QStyle* style = QStyleFactory::create(ToQt(name))) {
        QApplication::setStyle(style);
    } else {
        platform::DebugOutput("Style '" + name + "' is not available");
    }
}

// ---- start-up and command line -------------------------------------------------------------------------

void TformQuandor::SetDocumentCommands(IDocumentCommands* commands) { documentCommands_ = commands; }

// Commands set through SetDocumentCommands take precedence; setting null falls back to the
// window's own commands.
IDocumentCommands* TformQuandor::DocumentCommands() const {
    return documentCommands_ != nullptr ? documentCommands_ : ownCommands_.get();
}

ChildWindowHooks& TformQuandor::Hooks() { return hooks_; }

// With fromCommandLine false, ExternalParams keeps what the caller stored there beforehand, as
// OnAppMessage does.
void TformQuandor::ExecuteParameters(bool fromCommandLine, const std::vector<std::string>& commandLine) {
    if (fromCommandLine) {
        ExternalParams = commandLine;
    }
    // On the first show, showEvent runs ApplySettings, so settings, engine and child windows are
    // ready before the command below runs.
    show();
    raise();
    activateWindow();
    // A non-empty "resultpath" argument replaces the FixResultPath read from the ini; an empty or
    // absent one keeps it.
    const std::string resultPath = ArgumentValue(ExternalParams, "resultpath");
    if (!resultPath.empty()) {
        FixResultPath = resultPath;
    }
    IDocumentCommands& target = *DocumentCommands();
    // When the command asks for an end, close() goes through closeEvent, so the running and
    // unsaved checks still apply.
    if (ExecuteCommand(ExternalParams, target)) {
        close();
    }
}

void TformQuandor::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shownOnce_ makes sure the settings are applied only on the first show, not when the window
    // is shown again later.
    if (!shownOnce_) {
        shownOnce_ = true;
        ApplySettings();
    }
}

// The order matters: the settings are read before the in-situ start mode is applied, the engine
// loads before the child windows are created, and SetState(-1) finally narrows the blanket enable
// to what the rules allow in the current state.
void TformQuandor::ApplySettings() {
    LoadFormLayout(*this, "formQuandor");
    ReadProgramSettings();
    if (StartupInSitu) {
        SetInSituMode(true, true);
    }
    // The three numbers are the values used when the ini has no such keys.
    Spikes.SetSpikeWindow(common::ReadIniDouble(*Ini, "Settings", "PreThreshold", 0.0005),
                          common::ReadIniDouble(*Ini, "Settings", "PostThreshold", 0),
                          common::ReadIniDouble(*Ini, "Settings", "SpikeLength", 0.0025));
    Engine.LoadEngine();
    CreateChildWindows();
    EnableControls(true);
    SetState(-1);
}

// Also called after the settings dialog, so paths and style edited there take effect without a
// restart.
void TformQuandor::ReadProgramSettings() {
    ApplyStyle(Ini->ReadString("Settings", "Style", ""));
    FixResultPath = Ini->ReadString("Settings", "FixResultPath", "");
    const std::string program = platform::ProgramDir();
    // The default is "../Results/" beside the program; the stored value is also made absolute, so
    // relative entries resolve from the working folder, and a trailing slash is always added.
    ResultPathRoot = platform::IncludeTrailingSlash(platform::AbsolutePath(
        Ini->ReadString("Settings", "ResultPathRoot", platform::AbsolutePath(program + "../Results/"))));
    const std::string templates = platform::IncludeTrailingSlash(platform::AbsolutePath(program + "../Templates/"));
    // With AutoTemplatePath set the fixed TemplatePath is used, otherwise the last used folder;
    // both fall back to "../Templates/" beside the program.
    TemplatePath = Ini->ReadBool("Settings", "AutoTemplatePath", false)
                       ? Ini->ReadString("Settings", "TemplatePath", templates)
                       : Ini->ReadString("Settings", "LastTemplatePath", templates);
    SaveMATFile = Ini->ReadBool("Settings", "SaveMATFile", false);
    StartupInSitu = Ini->ReadBool("Settings", "StartupInSitu", false);
}

// The rule gets the sender's and the own profile, the run state, whether a modal window is open
// and whether engine setup is running.
void TformQuandor::OnAppMessage(const std::string& profile, const std::vector<std::string>& arguments) {
    ExternalCallContext context;
    context.senderProfile = profile;
    context.ownProfile = common::SettingsProfileName();
    context.state = State;
    context.modalWindowOpen = QApplication::activeModalWidget() != nullptr;
    context.engineSetupRunning = setupRunning_;
    // A refused call only leaves a status message; the IPC section is kept in that case.
    if (!IsExternalCallAllowed(context)) {
        ShowStatus(kExternalCallRefused);
        return;
    }
    // The call is taken: what the second start wrote to the profile for it is removed, so that hand-overs
    // leave nothing behind.
    try {
        // A failure to erase is logged and the call is still carried out.
        Ini->EraseSection("IPC");
    } catch (const platform::VxError& error) {
        platform::DebugOutput(std::string("TformQuandor::OnAppMessage: ") + error.what());
    }
    // With no arguments the call ends after the erase; activating the window is handled by the
    // separate activateRequested signal.
    if (arguments.empty()) {
        return;
    }
    ExternalParams = arguments;
    ExecuteParameters(false);
}

void TformQuandor::SetSetupRunning(bool running) { setupRunning_ = running; }

// ---- run state ------------------------------------------------------------------------------------------

void TformQuandor::SetState(int state) {
    // -1 keeps the stored state and only recomputes the enable rules.
    if (state != -1) {
        State = state;
    }
    // Each control listed by RuleControls is enabled exactly when it is in the returned set; names
    // without an action are skipped.
    const std::set<std::string> enabled =
        EnabledControls({State, IsBatchActive(), EpochsUndone(), DocumentActive()});
    for (const std::string& name : RuleControls()) {
        if (QAction* action = Action(name)) {
            action->setEnabled(enabled.count(name) != 0);
        }
    }
    // false keeps the batch window from applying the main rules again, which would come straight
    // back here.
    if (BatchWindow != nullptr) {
        BatchWindow->UpdateButtons(false);
    }
}

int TformQuandor::GetState() const { return State; }

bool TformQuandor::IsRunning() const { return IsRunningState(State); }

// Only the top menus and the tool bar actions are switched; items inside the menus keep their own
// state.
void TformQuandor::EnableControls(bool on) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (QMenu* menu : topMenus_) {
        menu->menuAction()->setEnabled(on);
    }
    for (QAction* action : tb->actions()) {
        action->setEnabled(on);
    }
}

// Batch mode is active exactly while BatchWindow is set; EndBatch clears it.
bool TformQuandor::IsBatchActive() const { return BatchWindow != nullptr; }

void TformQuandor::btnBatchClick() {
    // A click while batch mode is already active does nothing, and so does a cancelled save
    // question.
    if (IsBatchActive() || AskSaveChanges() == platform::IDCANCEL) {
        return;
    }
    // Nothing of the replaced measurement stays to be saved or named in the caption.
    ClearDocument();
    // The runner is made on the first batch start and then reused by every later batch window.
    if (!batchRunner_) {
        batchRunner_ = std::make_unique<MainBatchRunner>(*this);
    }
    BatchWindow = new TformBatch(*this, *batchRunner_);  // owned by this window as its child
    // Only in MDI mode does the window show itself; docked and free, batch mode would have no window.
    ShowChildWindow(*BatchWindow, true, true);
    // Recomputes the enable rules, which now see batch mode as active.
    SetState(-1);
}

void TformQuandor::miHelpClick() {
    // When the manual is not found nothing happens and no message is shown.
    const std::string manual = platform::AbsolutePath(platform::ProgramDir() + "../manual/Manual.Vorlix.pdf");
    if (QFileInfo::exists(QString::fromStdString(manual))) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual)));
    }
}

void TformQuandor::miAboutClick() {
    if (hooks_.showAbout) {
        hooks_.showAbout();
    }
}

void TformQuandor::miSettingsClick() {
    // Without child windows the click is ignored; otherwise the engine reads its settings before
    // the dialog opens and the program settings are read again after it closes.
    if (!WindowsExist()) {
        return;
    }
    Engine.ReadSettings(false, true);
    if (hooks_.showSettings) {
        hooks_.showSettings();
    }
    ReadProgramSettings();
}

void TformQuandor::EndBatch(TformBatch& window) {
    // The pointer is cleared only when it belongs to this window, so a batch window that was
    // already replaced does not clear its successor.
    if (BatchWindow == &window) {
        BatchWindow = nullptr;
    }
    SetState(-1);
    // Released once the close handling that called us has returned.
    window.deleteLater();
}

bool TformQuandor::EpochsUndone() const {
    // External document commands answer when they are set; otherwise the window's own document is
    // asked.
    return documentCommands_ != nullptr ? documentCommands_->EpochsUndone() : OwnEpochsUndone();
}

bool TformQuandor::DocumentActive() const {
    return documentCommands_ != nullptr ? documentCommands_->DocumentActive() : OwnDocumentActive();
}

// ---- boxes, status, busy ----------------------------------------------------------------------------------

void TformQuandor::ShowError(const std::string& message, QWidget*) {
    // An open wait window is hidden first, so the error box is not shown behind it or alongside
    // it.
    if (hooks_.waitVisible && hooks_.waitVisible() && hooks_.hideWait) {
        hooks_.hideWait();
    }
    platform::CurrentPrompter().Error(message);
}

void TformQuandor::ShowError(const std::string& message) { ShowError(message, this); }

void TformQuandor::ShowMessage(const std::string& message) { platform::CurrentPrompter().Message(message); }

void TformQuandor::ShowStatus(const std::string& text) { status_->Show(text); }

std::string TformQuandor::StatusText() const { return status_->Text(); }

// Busy calls nest through a counter kept in the widget property "vorlixBusy". Example: two busy
// calls take depth 0 to 1 (enabled state saved, form disabled) and then to 2; the first release
// brings it to 1 and the form stays disabled; the second brings it to 0 and restores the saved
// state and the cursor.
void TformQuandor::SetBusy(bool busy, QWidget* form) {
    QWidget* target = form != nullptr ? form : this;
    // Disabling the form disables its controls without touching their own state, so leaving busy mode
    // gives every control back the state it had (a control disabled before stays disabled).
    if (busy) {
        if (target->property("vorlixBusy").toInt() == 0) {
            // WA_ForceDisabled tells whether the widget itself was disabled explicitly, so its own
            // earlier state is stored rather than the state inherited from its parent.
            target->setProperty("vorlixBusyEnabled", !target->testAttribute(Qt::WA_ForceDisabled));
            target->setEnabled(false);
        }
        target->setProperty("vorlixBusy", target->property("vorlixBusy").toInt() + 1);
        target->setCursor(Qt::WaitCursor);
    } else {
        const int depth = target->property("vorlixBusy").toInt();
        if (depth <= 0) {
            // A release with no busy call pending returns at once, without processing events or
            // recomputing the rules.
            return;
        }
        target->setProperty("vorlixBusy", depth - 1);
        if (depth == 1) {
            target->setEnabled(target->property("vorlixBusyEnabled").toBool());
            target->unsetCursor();
        }
    }
    // Processing events lets the cursor and enable changes show at once; on release the enable
    // rules are applied again.
    ProcessMessages();
    if (!busy) {
        SetState(-1);
    }
}

void TformQuandor::WarnHiPass() {
    if (!Ini->ReadBool("Settings", "ShowHiPassWarning", true)) {
        return;
    }
    platform::TaskRequest request;
    request.caption = "Warning";
    request.text =
        "Hi-Pass in operation\n\nYou have entered Hi-Pass frequencies for one or more output channel. Be sure that you "
        "don't use lower frequencies in your measurement!";
    // Checking the box in the dialog stores false, and the warning is not shown again for this
    // profile.
    if (platform::CurrentPrompter().ShowTask(request).checked) {
        Ini->WriteBool("Settings", "ShowHiPassWarning", false);
    }
}

bool TformQuandor::WarnRMSMissing() {
    platform::TaskRequest request;
    request.caption = "Warning";
    request.text =
        "RMS values missing\n\nYou have not specified an RMS value for one or more signals. The missing RMS values are "
        "calculated automatically. This may lead to unexpected levels.";
    // Returns the opposite of the dialog's check box: true when it is left unchecked.
    return !platform::CurrentPrompter().ShowTask(request).checked;
}

void TformQuandor::SetModified(bool modified, bool force) {
    // ChangeMarkerApplies decides from the run state, the new value and force; when it refuses,
    // the flag and the floppy marker stay as they are.
    if (!ChangeMarkerApplies(State, modified, force)) {
        return;
    }
    modified_ = modified;
    imFloppy->setVisible(modified);
    SetState(-1);
}

bool TformQuandor::IsModified() const { return modified_; }

bool TformQuandor::ResultDocumentPresent() const {
    if (documentCommands_ != nullptr) {
        return documentCommands_->DocumentActive();
    }
    // The XML has to hold both a Settings child and Result/Epoches under its root; pugixml returns
    // an empty node for a missing child, so a missing Result simply gives false.
    const pugi::xml_node root = xml.Root();
    return root.child("Settings") && root.child("Result").child("Epoches");
}

TformQuandor::SaveAnswer TformQuandor::AskSave(bool offerDeletion) {
    if (!modified_) {
        return SaveAnswer::Done;
    }
    // Without a result document no saving can work: the marker goes, nothing is asked.
    if (!ResultDocumentPresent()) {
        SetModified(false, true);
        return SaveAnswer::Done;
    }
    const int answer = platform::CurrentPrompter().Question(
        "The measurement was changed since last saving. Do you want to save changes?", true);
    if (answer == platform::IDYES) {
        IDocumentCommands& target = *DocumentCommands();
        // A save that returns false gives Failed, which closeEvent answers with a second question.
        return target.SaveResult(false) ? SaveAnswer::Done : SaveAnswer::Failed;
    }
    if (answer == platform::IDNO) {
        if (offerDeletion) {
            // Only with offerDeletion does No also remove the unsaved result from disk.
            DeleteUnsavedResult(true);
        }
        return SaveAnswer::No;
    }
    // Any answer other than yes or no counts as Cancel.
    return SaveAnswer::Cancel;
}

int TformQuandor::AskSaveChanges() {
    switch (AskSave(true)) {
        case SaveAnswer::Done:
            return platform::IDYES;
        case SaveAnswer::No:
            return platform::IDNO;
        // Failed and Cancel both become IDCANCEL here, so a batch start is abandoned when saving
        // fails.
        default:
            return platform::IDCANCEL;
    }
}

void TformQuandor::closeEvent(QCloseEvent* event) {
    // A close is refused while the engine is loaded and started, or while a batch runs in the
    // batch window or through the batchRunning hook.
    const bool engineRuns = Engine.IsLoaded() && Engine.IsStarted();
    const bool batchRuns = (BatchWindow != nullptr && BatchWindow->Running()) ||
                           (hooks_.batchRunning && hooks_.batchRunning());
    if (engineRuns || batchRuns) {
        ShowError(kCloseRefused, this);
        event->ignore();
        return;
    }
    SaveAnswer answer = AskSave(true);
    // A failed saving is asked about once more; then No or a second failure lets the program end, and
    // the result folder with its epoch file stays on disk.
    if (answer == SaveAnswer::Failed) {
        answer = AskSave(false);
    }
    if (answer == SaveAnswer::Cancel) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- thresholds, in-situ, measurement ------------------------------------------------------------------

void TformQuandor::SetThreshold(int channel, double value, bool store) {
    // The value always reaches Epoches; the windows show it only when they exist; with store it is
    // written as "Threshold_<channel>", for example "Threshold_2" for channel 2.
    Epoches.SetThreshold(channel, value);
    if (WindowsExist() && hooks_.showThreshold) {
        hooks_.showThreshold(channel, value);
    }
    if (store) {
        Ini->WriteString("Settings", "Threshold_" + std::to_string(channel), common::DoubleToStr(value));
    }
}

double TformQuandor::GetThreshold(int channel) const { return Epoches.GetThreshold(channel); }

// The button's check state is the only record of the mode.
bool TformQuandor::IsInSituMode() const { return btnInSitu->isChecked(); }

void TformQuandor::SetInSituMode(bool on, bool force) {
    // Without force, setting the mode that is already on does nothing.
    if (!force && btnInSitu->isChecked() == on) {
        return;
    }
    btnInSitu->setChecked(on);
    btnInSitu->setText(on ? "In-Situ-Mode" : "Standard-Mode");
    // Marks the engine's settings as not yet read after every mode change.
    Engine.SettingsRead = false;
}

void TformQuandor::ClearMeasurement() {
    // Each pass removes the front entry: null windows are erased here, and for real windows the
    // loop relies on CloseParamWindow removing their entry, otherwise it would never end.
    while (!ParamWindows.empty()) {
        QWidget* window = ParamWindows.front().window;
        if (window == nullptr) {
            ParamWindows.erase(ParamWindows.begin());
        } else {
            CloseParamWindow(*window);
        }
    }
    while (!ClusterWindows.empty()) {
        QWidget* window = ClusterWindows.front().window;
        if (window == nullptr) {
            ClusterWindows.erase(ClusterWindows.begin());
        } else {
            CloseClusterWindow(*window);
        }
    }
    Spikes.Clear();
    Epoches.Clear();
    // The stimulus set goes first, so that the windows cleared next show that nothing is loaded.
    stimuli_.Clear();
    if (WindowsExist() && hooks_.clearWindows) {
        hooks_.clearWindows();
    }
    // The state goes to idle before the stimulus sequence is emptied.
    SetState(rsIdle);
    stimSequence_.clear();
}

// ---- objects ---------------------------------------------------------------------------------------------

common::TQDSpikes& TformQuandor::GetSpikes() { return Spikes; }
engine::TQDEpoches& TformQuandor::GetEpoches() { return Epoches; }
common::TQDStimuli& TformQuandor::GetStimuli() { return stimuli_; }
engine::QDRNV& TformQuandor::GetEngine() { return Engine; }
platform::IniFile& TformQuandor::GetIni() { return *Ini; }
std::recursive_mutex& TformQuandor::GetLock() { return lock_; }
// An atomic load, so other threads can check this flag without taking lock_.
bool TformQuandor::WindowsExist() const { return WindowsCreated.load(std::memory_order_acquire); }

// ---- engine interfaces ---------------------------------------------------------------------------------

bool TformQuandor::IsOwnerThread() const { return QThread::currentThread() == thread(); }

void TformQuandor::ProcessMessages() {
    // processEvents works on the calling thread's events, so from any other thread the call does
    // nothing.
    if (IsOwnerThread()) {
        QCoreApplication::processEvents();
    }
}

platform::IniFile& TformQuandor::MainIni() { return *Ini; }
platform::IniFile& TformQuandor::CalibrationIni() { return *calibrationIni_; }

void TformQuandor::ClearRunModes() {
    TriggerTestMode.store(false);
    FreeSearchMode.store(false);
}

bool TformQuandor::IsFreeSearchMode() const { return FreeSearchMode.load(); }
int TformQuandor::StimulusCounter() const { return stimulusCounter_.load(); }

int TformQuandor::GetStimulusIndex(int epoch) const {
    // A forced stimulus of 0 or more wins for every epoch. Example: with sequence {3,1,2} and no
    // forced stimulus, epoch 1 gives 1 and epoch 3 gives -1.
    const int forced = ForcedStimulus.load();
    if (forced >= 0) {
        return forced;
    }
    return epoch >= 0 && static_cast<std::size_t>(epoch) < stimSequence_.size()
               ? stimSequence_[static_cast<std::size_t>(epoch)]
               : -1;
}

int TformQuandor::GetRepetitionIndex(int epoch) const {
    // An epoch outside the repetition sequence gives 0, not -1.
    return epoch >= 0 && static_cast<std::size_t>(epoch) < RepetitionSequence.size()
               ? RepetitionSequence[static_cast<std::size_t>(epoch)]
               : 0;
}

std::int64_t TformQuandor::FreeSearchPosition() const { return Engine.FreeSearchPosition.load(); }
double TformQuandor::SampleRateDivider() const { return Spikes.GetDivider(); }
double TformQuandor::StimulusSampleRate() const { return stimuli_.SampleRate; }
common::TQDStimuli& TformQuandor::Stimuli() { return stimuli_; }
common::TQDFilters& TformQuandor::Filters() { return *filters_; }
const std::vector<int>& TformQuandor::StimSequence() const { return stimSequence_; }
void TformQuandor::SetTriggerTestMode(bool value) { TriggerTestMode.store(value); }
void TformQuandor::SetFreeSearchMode(bool value) { FreeSearchMode.store(value); }
void TformQuandor::RaiseClip(bool freeSearchWindow) {
    if (hooks_.raiseClip) {
        hooks_.raiseClip(freeSearchWindow);
    }
}
bool TformQuandor::InSituCalibrationRequired() const {
    // Without a batch window no in-situ calibration is ever required.
    return BatchWindow != nullptr && BatchWindow->InSituCalibrationRequired();
}
int TformQuandor::ExecuteFFTEditor(int output, int mode) {
    // Returns 0 when no FFT editor hook is installed.
    return hooks_.executeFFTEditor ? hooks_.executeFFTEditor(output, mode) : 0;
}
void TformQuandor::SetNoiseParameters(double low, double high, int total) {
    if (hooks_.setNoiseParameters) {
        hooks_.setNoiseParameters(low, high, total);
    }
}
void TformQuandor::ShowWarning(const std::string& message) { platform::CurrentPrompter().Warning(message); }

void TformQuandor::ShowWait(const std::string& text) {
    // Without a hook, no wait window is shown.
    if (hooks_.showWait) {
        hooks_.showWait(text);
    }
}

void TformQuandor::HideWait() {
    if (hooks_.hideWait) {
        hooks_.hideWait();
    }
}

bool TformQuandor::LevelDebug() const { return levelDebug_; }

}  // namespace vorlix::app
