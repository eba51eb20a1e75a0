// The batch window: list mirror, tool buttons, drops, closing guards and the pause wait.
#include "app/TformBatch.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/TformQuandor.h"
#include "app/core/BatchListFile.h"
#include "app/core/EnableRules.h"
#include "platform/core/Paths.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"

namespace vorlix::app {

namespace {

// The filter is written as description, then "|", then pattern. Load and save both use it.
const char* const kListFilter = "Vorlix Batchfiles|*.vxb";

}  // namespace

// The batch controller batch_ is built with the runner and with this window, so it can call
// ItemsChanged and WaitWhilePaused on it.
TformBatch::TformBatch(TformQuandor& main, IBatchRunner& host)
    : TformVXUI(&main, main, nullptr, "formBatch", {}, 1), main_(main), host_(host), batch_(host, *this) {
    setWindowTitle("Batch-Mode");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tb = new QToolBar(this);
    tb->setObjectName("tb");
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tb);

    // Each button's caption is its name without the leading "btn", e.g. "btnLoad" shows "Load";
    // the tooltip carries the longer hint.
    connect(AddButton("btnLoad", "Load measurement tenplate list "), &QAction::triggered, this, [this] { btnLoadClick(); });
    connect(AddButton("btnSave", "Save measurement tenplate list "), &QAction::triggered, this, [this] { btnSaveClick(); });
    connect(AddButton("btnAdd", "Add measurement templates to batch"), &QAction::triggered, this, [this] { btnAddClick(); });
    connect(AddButton("btnDelete", "Remove measurement templates from batch"), &QAction::triggered, this,
            [this] { btnDeleteClick(); });
    connect(AddButton("btnUp", "Move measurement template up"), &QAction::triggered, this, [this] { btnUpClick(); });
    connect(AddButton("btnDown", "Move measurement template down"), &QAction::triggered, this, [this] { btnDownClick(); });
    connect(AddButton("btnRun", "Start batch run"), &QAction::triggered, this, [this] { btnRunClick(); });
    connect(AddButton("btnPause", "Pause/Resume batch run"), &QAction::triggered, this, [this] { btnPauseClick(); });
    // A checkable button; triggered carries its new checked state straight into the controller.
    QAction* stopBeforeNext = AddButton("btnStopBeforeNext", "Stop after current measurement is complete");
    stopBeforeNext->setCheckable(true);
    connect(stopBeforeNext, &QAction::triggered, this, [this](bool down) { batch_.SetStopBeforeNext(down); });
    connect(AddButton("btnStopRejectRepeat", "Stop current measurement, reject data and wait"), &QAction::triggered,
            this, [this] { btnStopRejectRepeatClick(); });
    connect(AddButton("btnStopSaveStep", "Stop current measurement, save data, move to next measurement and wait"),
            &QAction::triggered, this, [this] { btnStopSaveStepClick(); });
    QAction* inSitu = AddButton("btnInSituCalBeforeNext", "Repeat in-situ calibration before next measurement");
    inSitu->setCheckable(true);
    connect(inSitu, &QAction::triggered, this, [this](bool down) { batch_.SetInSituCheck(down); });

    lv = new QTreeWidget(this);
    lv->setObjectName("lv");
    // Column 0 has no header and is never filled by FillList; column 1 shows the status and column
    // 2 the path.
    lv->setColumnCount(3);
    lv->setHeaderLabels({"", "Status", "File"});
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first two columns keep their widths; "File" takes the rest of the list's width.
    QHeaderView* header = lv->header();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setMinimumSectionSize(20);
    header->resizeSection(0, 22);
    header->resizeSection(1, 65);
    // Drops land on the viewport, so the viewport both accepts them and is filtered. The list
    // itself is filtered as well, for the Delete key.
    lv->setAcceptDrops(true);
    lv->viewport()->setAcceptDrops(true);
    lv->viewport()->installEventFilter(this);
    lv->installEventFilter(this);
    layout->addWidget(lv);
    // FillList sets selections in code, and each change emits this signal. Without the filling_
    // guard, a half-filled list would be read back into the controller.
    connect(lv, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_) {
            ReadSelection();
            UpdateButtons(true);
        }
    });
    // At construction only this window's buttons are set; the main window's state is not touched.
    UpdateButtons(false);
    // Never so narrow that a button of the tool bar moves into its overflow menu.
    setMinimumWidth(tb->sizeHint().width());
}

TformBatch::~TformBatch() = default;

// The action belongs to this window and is recorded under its name, so Button can find it later.
QAction* TformBatch::AddButton(const char* name, const char* hint) {
    auto* action = new QAction(QString::fromUtf8(name).mid(3), this);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    tb->addAction(action);
    buttons_.emplace_back(name, action);
    return action;
}

// A linear search that returns null for an unknown name. UpdateButtons uses the result without
// checking, so every name it asks for must have been added in the constructor.
QAction* TformBatch::Button(const std::string& name) const {
    for (const auto& [key, action] : buttons_) {
        if (key == name) {
            return action;
        }
    }
    return nullptr;
}

// ---- list mirror -----------------------------------------------------------------------------------

void TformBatch::FillList() {
    // Rows are reused: extra rows are removed from the end and missing ones appended. With 5 rows
    // and 3 items, rows 4 and 3 are deleted; with 2 rows and 3 items, one row is made.
    filling_ = true;
    const auto& items = batch_.Items();
    while (lv->topLevelItemCount() > static_cast<int>(items.size())) {
        delete lv->takeTopLevelItem(lv->topLevelItemCount() - 1);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        QTreeWidgetItem* row = lv->topLevelItem(static_cast<int>(i));
        if (row == nullptr) {
            row = new QTreeWidgetItem(lv);
        }
        row->setText(1, BatchStatusText(items[i].status));
        row->setText(2, QString::fromStdString(items[i].path));
        // The list's selection mirrors each item's selected flag in the controller.
        row->setSelected(items[i].selected);
    }
    filling_ = false;
}

// Copies each row's selection into the controller by index, so it relies on FillList having kept
// the row count equal to the item count.
void TformBatch::ReadSelection() {
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        batch_.SetSelected(static_cast<std::size_t>(i), lv->topLevelItem(i)->isSelected());
    }
}

void TformBatch::UpdateButtons(bool alsoMain) {
    // The enabled states follow the main window's run, the batch run, the number of selected items
    // and whether any item is pending.
    const BatchButtons on =
        BatchButtonStates(main_.IsRunning(), batch_.Running(), batch_.SelectedCount(), batch_.AnyPending());
    const std::pair<const char*, bool> states[] = {
        {"btnLoad", on.load},     {"btnSave", on.save},
        {"btnAdd", on.add},       {"btnDelete", on.remove},
        {"btnUp", on.up},         {"btnDown", on.down},
        {"btnRun", on.run},       {"btnPause", on.pause},
        {"btnStopBeforeNext", on.stopBeforeNext}, {"btnStopRejectRepeat", on.stopRejectRepeat},
        {"btnStopSaveStep", on.stopSaveStep},
    };
    for (const auto& [name, enabled] : states) {
        // btnInSituCalBeforeNext is not in this table, so its enabled state is never changed here;
        // only its check mark below follows the controller.
        Button(name)->setEnabled(enabled);
    }
    Button("btnStopBeforeNext")->setChecked(batch_.StopBeforeNext());
    Button("btnInSituCalBeforeNext")->setChecked(batch_.InSituCheck());
    // The pause wait ends once the batch pause is released or the main window left its pause.
    if (pauseWait_ != nullptr && (!batch_.PauseMark() || main_.GetState() != rsPaused)) {
        pauseWait_->quit();
    }
    if (alsoMain) {
        // Only with alsoMain does the main window get SetState(-1).
        main_.SetState(-1);
    }
}

// ---- queries ----------------------------------------------------------------------------------------

bool TformBatch::InSituCalibrationRequired() const { return batch_.InSituCalibrationRequired(); }
bool TformBatch::ItemIsPending(std::size_t n) const { return batch_.ItemIsPending(n); }
bool TformBatch::AnyPending() const { return batch_.AnyPending(); }
bool TformBatch::Running() const { return batch_.Running(); }
bool TformBatch::ListSaved() const { return batch_.ListSaved(); }

// Refreshes the list only; the buttons are not updated here.
void TformBatch::AddItem(const std::string& path) {
    batch_.AddItem(path);
    FillList();
}

// The list is refilled only when the controller reports that the item moved.
void TformBatch::MoveItem(std::size_t item, bool up) {
    if (batch_.MoveItem(item, up)) {
        FillList();
    }
}

// ---- buttons ----------------------------------------------------------------------------------------

void TformBatch::btnLoadClick() {
    // The question is asked only for an unsaved list, and any answer other than Yes keeps the
    // current list.
    platform::Prompter& prompter = platform::CurrentPrompter();
    if (!batch_.ListSaved() &&
        prompter.Question("Current batch list was not saved. Do you want to load a new list and discard changes?") !=
            platform::IDYES) {
        return;
    }
    platform::FileRequest request;
    request.filter = kListFilter;
    request.folder = platform::AbsolutePath(main_.TemplatePath);
    // Only the first chosen file is read; an empty choice means the dialog was cancelled.
    const std::vector<std::string> chosen = prompter.OpenFiles(request);
    if (chosen.empty()) {
        return;
    }
    try {
        // When reading throws, LoadList is never reached, so the current list stays as it was and
        // the error is shown.
        batch_.LoadList(ReadBatchList(chosen.front()));
    } catch (const platform::VxError& error) {
        main_.ShowError(error.what());
        return;
    }
    FillList();
    UpdateButtons(true);
}

void TformBatch::btnSaveClick() {
    // An empty list opens no save dialog.
    if (batch_.Items().empty()) {
        return;
    }
    platform::FileRequest request;
    request.filter = kListFilter;
    request.defaultExtension = "vxb";
    const std::optional<std::string> chosen = platform::CurrentPrompter().SaveFile(request);
    if (!chosen) {
        return;
    }
    try {
        WriteBatchList(BatchListFileName(*chosen), batch_.Paths());
    } catch (const platform::VxError& error) {
        main_.ShowError(error.what());
        return;
    }
    // The list is marked saved only after the write succeeded.
    batch_.MarkSaved();
}

void TformBatch::btnAddClick() {
    platform::FileRequest request;
    request.filter = "XML-file|*.xml";
    request.folder = platform::AbsolutePath(main_.TemplatePath);
    request.multiSelect = true;
    // A cancelled dialog returns no files; the list and buttons are refreshed either way.
    for (const std::string& file : platform::CurrentPrompter().OpenFiles(request)) {
        batch_.AddItem(file);
    }
    FillList();
    UpdateButtons(true);
}

void TformBatch::btnDeleteClick() {
    // The list and buttons are refreshed only when the controller deleted something.
    if (batch_.DeleteSelected()) {
        FillList();
        UpdateButtons(true);
    }
}

// Only the first selected item moves. With items 2 and 4 selected, item 2 moves to place 1 and
// item 4 stays where it is.
void TformBatch::btnUpClick() {
    const auto& items = batch_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].selected) {
            MoveItem(i, true);
            break;
        }
    }
    UpdateButtons(true);
}

// The same as btnUpClick, but the first selected item moves one place down.
void TformBatch::btnDownClick() {
    const auto& items = batch_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].selected) {
            MoveItem(i, false);
            break;
        }
    }
    UpdateButtons(true);
}

void TformBatch::btnRunClick() { Run(); }

void TformBatch::Run() {
    // The list allows a single selection only for the duration of the controller's Run call, and
    // the extended selection is restored once it returns.
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    batch_.Run();
    lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FillList();
    UpdateButtons(true);
}

void TformBatch::btnPauseClick() {
    QAction* pause = Button("btnPause");
    // Pause stays disabled while the toggle runs. When TogglePause returns true, the main window
    // is put into rsPaused and the engine is stopped.
    pause->setEnabled(false);
    if (batch_.TogglePause()) {
        main_.SetState(rsPaused);
        main_.GetEngine().Stop();
    }
    UpdateButtons(true);
    // Re-enabled after UpdateButtons, so the button ends up enabled whatever UpdateButtons set for
    // it.
    pause->setEnabled(true);
}

void TformBatch::btnStopSaveStepClick() {
    if (platform::CurrentPrompter().Question(
            "Are you sure that you want to stop current measurement, save the status and step to next item?") ==
        platform::IDYES) {
        // The request is recorded in the controller before the stop, and the stop goes through the
        // runner's StopMeasurement.
        batch_.RequestStopSaveStep();
        host_.StopMeasurement();
        UpdateButtons(true);
    }
}

void TformBatch::btnStopRejectRepeatClick() {
    if (platform::CurrentPrompter().Question("Are you sure that you want to stop current measurement and repeat it?") ==
        platform::IDYES) {
        // Same order as in btnStopSaveStepClick: the reject-and-repeat request first, then the
        // stop.
        batch_.RequestStopRejectRepeat();
        host_.StopMeasurement();
        UpdateButtons(true);
    }
}

void TformBatch::DropFiles(const std::vector<std::string>& files) {
    // Drops follow the Load button's enabled state; while it is disabled, every dropped file is
    // ignored.
    if (!Button("btnLoad")->isEnabled()) {
        return;
    }
    for (const std::string& file : files) {
        batch_.AddItem(file);
    }
    FillList();
    UpdateButtons(true);
}

// ---- events -----------------------------------------------------------------------------------------

bool TformBatch::eventFilter(QObject* watched, QEvent* event) {
    if (lv != nullptr && watched == lv->viewport()) {
        // Only drags that carry URLs are accepted; other drags go on to the base filter.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> files;
            for (const QUrl& url : drop->mimeData()->urls()) {
                // URLs that are not local files are skipped. The drop is accepted even when
                // DropFiles ignores every file.
                if (url.isLocalFile()) {
                    files.push_back(url.toLocalFile().toStdString());
                }
            }
            DropFiles(files);
            drop->acceptProposedAction();
            return true;
        }
    } else if (watched == lv && event->type() == QEvent::KeyPress) {
        // Delete on the list acts like the Delete button; other keys go on to the base filter.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            btnDeleteClick();
            return true;
        }
    }
    return TformVXUI::eventFilter(watched, event);
}

bool TformBatch::CloseAllowed() {
    // Closing is always refused while the main window or the batch runs; otherwise a saved list
    // closes at once and an unsaved one needs a Yes.
    if (main_.IsRunning() || batch_.Running()) {
        return false;
    }
    return batch_.ListSaved() ||
           platform::CurrentPrompter().Question("Do you want to quit batch mode without saving the batch?") ==
               platform::IDYES;
}

void TformBatch::closeEvent(QCloseEvent* event) {
    if (!CloseAllowed()) {
        event->ignore();
        return;
    }
    // The base close runs first; only then is the main window told that batch mode ended.
    TformVXUI::closeEvent(event);
    main_.EndBatch(*this);
}

// ---- the batch window as the controller sees it ---------------------------------------------------------

bool TformBatch::WaitWhilePaused() {
    // A nested event loop blocks the caller while the window keeps handling events, and pauseWait_
    // lets UpdateButtons end it. If the user releases the pause, the loop quits, the state is no
    // longer rsPaused and the result is false.
    if (batch_.PauseMark() && main_.GetState() == rsPaused) {
        QEventLoop wait;
        pauseWait_ = &wait;
        wait.exec();
        pauseWait_ = nullptr;
    }
    return main_.GetState() == rsPaused;
}

// The controller's notice that its items changed: the list is refilled and the buttons updated,
// including the main window's state.
void TformBatch::ItemsChanged() {
    FillList();
    UpdateButtons(true);
}

}  // namespace vorlix::app
