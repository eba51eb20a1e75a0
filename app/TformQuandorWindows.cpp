// The main window's window management: the three window modes, layout and axis persistence, the
// Windows menu, on-demand cluster and parameter windows and the operations between analysis windows.
#include "app/TformQuandor.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "app/core/ClusterAxes.h"
#include "app/core/ClusterColors.h"
#include "app/core/FormLayout.h"
#include "common/model/QDSpikeParameters.h"
#include "common/text/Numbers.h"
#include "platform/chart/AxisRangeStore.h"
#include "platform/chart/Colors.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"
#include "windows/FramePlacement.h"
#include "windows/TformSelect.h"
#include "windows/TformSetParameters.h"
#include "windows/core/BusyCount.h"

namespace vorlix::app {

namespace {

// Shown by CreateClusterWindow each time the chosen pair matches an open cluster window; the
// parameter dialog then opens again.
constexpr const char* kClusterExists = "A Cluster window with this parameter combination already exists";
constexpr const char* kParamExists = "A Parameter window with this parameter combination already exists";
constexpr const char* kBadParamIndices = "invalid param indices passed for creating param window";

// FormGeometry and QRect carry the same four values, so both conversions are lossless in either
// direction.
QRect ToRect(const FormGeometry& g) { return QRect(g.left, g.top, g.width, g.height); }

FormGeometry ToGeometry(const QRect& r) { return FormGeometry{r.x(), r.y(), r.width(), r.height()}; }

// True only when the frame is neither minimized nor maximized, so a geometry read in this state is
// the window's own restorable place.
bool InNormalState(const QWidget& frame) {
    return (frame.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0;
}

}  // namespace

// Free mode wins over everything else; otherwise an existing MDI frame means MDI, and without one
// the windows are docked.
TformQuandor::WindowMode TformQuandor::Mode() const {
    if (FreeWindowMode) {
        return WindowMode::Free;
    }
    return MDIFrame ? WindowMode::MDI : WindowMode::Docked;
}

// Agrees with Mode() == WindowMode::MDI, because free mode overrides the MDI frame.
bool TformQuandor::IsMDI() const { return MDIFrame && !FreeWindowMode; }

bool TformQuandor::IsFreeWindowMode() const { return FreeWindowMode; }

// Child windows go into mdi_ when it exists and into scb otherwise; LoadFormLayout measures
// default placement against this area's viewport.
QMdiArea* TformQuandor::ChildArea() const { return mdi_ != nullptr ? mdi_ : scb; }

// Creates the placement record on first use, so every window that is shown, laid out or embedded
// ends up in placements_ with its window pointer set.
TformQuandor::Placement& TformQuandor::PlacementOf(QWidget& window) {
    auto found = placements_.find(&window);
    if (found != placements_.end()) {
        return found->second;
    }
    Placement& placement = placements_[&window];
    placement.window = &window;
    // The key is captured as a bare pointer and only used for lookup, because the widget is
    // already being destroyed when this runs.
    connect(&window, &QObject::destroyed, this, [this, key = &window] {
        auto entry = placements_.find(key);
        if (entry == placements_.end()) {
            return;
        }
        // The sub-window only framed the destroyed widget and would otherwise stay behind empty;
        // it is removed on the next event-loop pass.
        if (entry->second.sub != nullptr) {
            entry->second.sub->deleteLater();
        }
        placements_.erase(entry);
    });
    return placement;
}

// The frame is what the user moves and resizes: the MDI sub-window when there is one, else the
// widget itself.
QWidget* TformQuandor::FrameOf(QWidget& window) const {
    const auto found = placements_.find(&window);
    if (found != placements_.end() && found->second.sub != nullptr) {
        return found->second.sub;
    }
    return &window;
}

QMdiSubWindow* TformQuandor::MakeSubWindow(Placement& placement, QMdiArea* area) {
    QWidget& window = *placement.window;
    // Sub-windows get title, system menu and close button but no min/max buttons.
    auto* sub = area->addSubWindow(&window, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowCloseButtonHint);
    // Closing the sub-window must not delete it, since the same sub stays attached to the
    // placement and is shown again by ShowChildWindow.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(window.windowTitle());
    connect(&window, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    // A window that was placed before reopens at its last normal geometry instead of where the MDI
    // area would put it.
    if (placement.haveNormal) {
        sub->setGeometry(placement.normal);
    }
    // Makes eventFilter see the frame's moves and resizes so the placement's normal geometry stays
    // current.
    sub->installEventFilter(this);
    placement.sub = sub;
    return sub;
}

// Records, for whichever placement's frame is being watched, its geometry after each move or
// resize, but only while in normal state, so maximizing or minimizing leaves the last normal place
// intact for saving and restoring; the event is never consumed.
bool TformQuandor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        for (auto& [window, placement] : placements_) {
            QWidget* frame = placement.sub != nullptr ? static_cast<QWidget*>(placement.sub) : window;
            if (frame == watched && InNormalState(*frame)) {
                placement.normal = windows::NormalFramePlace(*frame);
                placement.haveNormal = true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Prepares a window once for the current mode; every branch leaves it hidden, and ShowChildWindow
// decides later whether it appears.
void TformQuandor::EmbedChildWindow(QWidget& window) {
    Placement& placement = PlacementOf(window);
    switch (Mode()) {
        case WindowMode::Docked:
            window.hide();
            // In docked mode the sub-window is created up front in scb and hidden together with
            // its content.
            MakeSubWindow(placement, scb)->hide();
            break;
        case WindowMode::Free:
            // In free mode the window becomes its own top-level frame with min/max buttons, so the
            // event filter goes on the window itself.
            window.setParent(this, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
            window.installEventFilter(this);
            window.hide();
            break;
        case WindowMode::MDI:
            // A plain hidden child until it is shown as an MDI child.
            window.setParent(this);
            window.hide();
            break;
    }
}

// Keeps placement.shown in step with what was asked and returns early when nothing would change;
// exceptions are logged and swallowed so a failing window cannot break the caller's menu or close
// handling.
void TformQuandor::ShowChildWindow(QWidget& window, bool show, bool allowMDI) {
    try {
        Placement& placement = PlacementOf(window);
        if (placement.shown == show) {
            return;
        }
        // allowMDI false keeps a window out of the MDI area even in MDI mode; it is then shown as
        // a separate top-level window.
        const bool mdiHandling = allowMDI && IsMDI();
        if (!show) {
            if (!placement.formId.empty()) {
                // A window shown again takes its saved place, so hiding it saves the place it has now.
                SaveFormLayout(window, placement.formId);
            }
            if (placement.sub != nullptr) {
                placement.sub->hide();
            }
            window.hide();
            placement.shown = false;
            return;
        }
        // In MDI mode the sub-window is made lazily on the first show and reused afterwards.
        if (mdiHandling && placement.sub == nullptr) {
            MakeSubWindow(placement, mdi_);
        } else if (!mdiHandling && placement.sub == nullptr && Mode() == WindowMode::MDI) {
            // A window that is not to go into the MDI area is turned into a top-level window and
            // put back at its last normal place.
            window.setParent(this, Qt::Window);
            if (placement.haveNormal) {
                windows::PlaceFrame(window, placement.normal);
            }
        }
        window.show();
        if (placement.sub != nullptr) {
            // showNormal undoes a minimized or maximized state left from before; the saved normal
            // geometry is applied after it so the sub reappears where it was.
            placement.sub->showNormal();
            if (placement.haveNormal) {
                placement.sub->setGeometry(placement.normal);
            }
        }
        placement.shown = true;
    } catch (const std::exception& error) {
        platform::DebugOutput(std::string("ShowChildWindow: ") + error.what());
    }
}

// Raises the frame; an MDI sub-window is made the active one of its area, any other frame gets
// keyboard focus through activateWindow.
void TformQuandor::RaiseChildWindow(QWidget& window) {
    QWidget* frame = FrameOf(window);
    frame->raise();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (QMdiArea* area = sub->mdiArea()) {
            area->setActiveSubWindow(sub);
        }
    } else {
        window.activateWindow();
    }
}

// Sets the saved place of the main window or of a child window and records it as the child's
// normal geometry under formId.
void TformQuandor::LoadFormLayout(QWidget& window, const std::string& formId) {
    // Where neither the window's section nor [Defaults] tells, the main window fills the screen's
    // available area and the others open at the top-left corner of theirs.
    const QRect screenArea = ScreenArea();
    if (&window == this) {
        windows::PlaceFrame(*this, ToRect(ReadFormGeometry(*Ini, formId, ToGeometry(screenArea))));
        // The normal geometry is placed first so that un-maximizing later returns to it.
        if (ReadFormMaximized(*Ini, formId)) {
            showMaximized();
        }
        return;
    }
    // Sub-windows are positioned in their area's coordinates, so the default rectangle starts at
    // the viewport's origin; free windows use screen coordinates.
    const QRect area = Mode() == WindowMode::Free ? screenArea : QRect(QPoint(0, 0), ChildArea()->viewport()->size());
    // Without a saved geometry the default is 400 by 400 at the area's top-left corner.
    FormGeometry place = ReadFormGeometry(*Ini, formId, FormGeometry{area.left(), area.top(), 400, 400});
    if (!HasOwnPosition(*Ini, formId)) {
        // A window placed by the defaults never opens on the spot of another.
        std::vector<FormGeometry> taken;
        for (const auto& [other, placement] : placements_) {
            if (other != &window && placement.haveNormal) {
                taken.push_back(ToGeometry(placement.normal));
            }
        }
        // Free windows share the screen with the main window, so its frame also counts as
        // occupied.
        if (Mode() == WindowMode::Free) {
            taken.push_back(ToGeometry(windows::NormalFramePlace(*this)));
        }
        place = FreeSpot(place, taken, ToGeometry(area));
    }
    Placement& placement = PlacementOf(window);
    placement.formId = formId;
    placement.normal = ToRect(place);
    placement.haveNormal = true;
    windows::PlaceFrame(*FrameOf(window), placement.normal);
}

// Falls back to the primary screen when the window is on none yet, and to a 400 by 400 rectangle
// when there is no screen at all.
QRect TformQuandor::ScreenArea() const {
    const QScreen* display = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return display != nullptr ? display->availableGeometry() : QRect(0, 0, 400, 400);
}

void TformQuandor::SaveFormLayout(QWidget& window, const std::string& formId) {
    LayoutSnapshot snapshot;
    // The height stored is the content widget's, not that of its frame.
    snapshot.clientHeight = window.height();
    if (&window == this) {
        snapshot.isMainWindow = true;
        snapshot.maximized = isMaximized();
        snapshot.normalState = InNormalState(*this);
        snapshot.normal = ToGeometry(windows::NormalFramePlace(*this));
        snapshot.visible = isVisible();
    } else {
        Placement& placement = PlacementOf(window);
        QWidget* frame = FrameOf(window);
        snapshot.normalState = InNormalState(*frame);
        // The recorded normal geometry is preferred over the current frame, so a maximized window
        // saves the place it will restore to.
        snapshot.normal = ToGeometry(placement.haveNormal ? placement.normal : windows::NormalFramePlace(*frame));
        // Visibility is taken from the placement's shown flag, the state ShowChildWindow set,
        // rather than from the widget.
        snapshot.visible = placement.shown;
    }
    app::SaveFormLayout(*Ini, formId, snapshot);
}

// Binds formId and the menu item to the window so hiding saves its layout and miFormToggleClick
// can find it, then applies the saved visibility to both window and check mark.
void TformQuandor::LoadWindowVisibility(QWidget& window, const std::string& formId, QAction* menuItem) {
    const bool visible = ReadFormVisible(*Ini, formId);
    Placement& placement = PlacementOf(window);
    placement.formId = formId;
    placement.menuItem = menuItem;
    ShowChildWindow(window, visible, true);
    if (menuItem != nullptr) {
        menuItem->setChecked(visible);
    }
}

// y and x select which axes are written under formId; values go through DoubleToStr.
void TformQuandor::SaveChartAxes(const std::string& formId, const platform::chart::ChartModel& chart, bool y, bool x) {
    platform::chart::AxisRangeStore::saveToIni(chart, *Ini, formId, y, x,
                                               [](double value) { return common::DoubleToStr(value); });
}

void TformQuandor::LoadChartAxes(const std::string& formId, platform::chart::ChartModel& chart, bool y, bool x) {
    platform::chart::AxisRangeStore::loadFromIni(chart, *Ini, formId, y, x,
                                                 [](std::string_view text) -> std::optional<double> {
                                                     double value = 0;
                                                     if (common::TryStrToDouble(std::string(text), value)) {
                                                         return value;
                                                     }
                                                     return std::nullopt;
                                                 });
}

// Runs at most once: WindowsExist short-circuits later calls; hooks registered beforehand take
// precedence over the built-in selection dialog.
void TformQuandor::CreateChildWindows() {
    if (WindowsExist()) {
        return;
    }
    SetParametersDialog = new windows::TformSetParameters(this);
    AdoptFixedWindow(SetParametersDialog);
    SelectDialog = new windows::TformSelect(this);
    AdoptFixedWindow(SelectDialog);
    if (!hooks_.selectParameters) {
        // The default selection returns the dialog's X and Y indices, or nothing when the dialog
        // is cancelled or missing.
        hooks_.selectParameters = [this](const std::vector<std::string>& names,
                                         bool withResponse) -> std::optional<std::pair<int, int>> {
            if (SelectDialog == nullptr || SelectDialog->Execute(names, withResponse) != QDialog::Accepted) {
                return std::nullopt;
            }
            return std::make_pair(SelectDialog->XIndex(), SelectDialog->YIndex());
        };
    }
    for (const auto& create : hooks_.createFixedWindows) {
        create(*this);
    }
    // The created flag is set last, under the lock, after the dialogs and all fixed windows exist.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    WindowsCreated.store(true, std::memory_order_release);
}

windows::TformSetParameters* TformQuandor::GetSetParametersDialog() { return SetParametersDialog; }

windows::TformSelect* TformQuandor::GetSelectDialog() { return SelectDialog; }

// Held through QPointer, so a window deleted elsewhere becomes null here and its later delete does
// nothing.
void TformQuandor::AdoptFixedWindow(QWidget* window) { fixedWindows_.emplace_back(window); }

void TformQuandor::FreeWindows() {
    for (QPointer<QWidget>& window : fixedWindows_) {
        try {
            delete window.data();
        } catch (...) {
            platform::DebugOutput("TformQuandor: a window's destructor failed");
        }
    }
    fixedWindows_.clear();
    for (auto* list : {&ClusterWindows, &ParamWindows}) {
        for (OnDemandWindow& entry : *list) {
            delete entry.window.data();
        }
        list->clear();
    }
    // Windows placed here but owned elsewhere still save their layout through us: free them now.
    while (!placements_.empty()) {
        QPointer<QWidget> window = placements_.begin()->second.window;
        placements_.erase(placements_.begin());
        delete window.data();
    }
}

// Finds the window bound to the menu item by LoadWindowVisibility and shows or hides it according
// to the item's check state.
void TformQuandor::miFormToggleClick(QAction* item) {
    for (auto& [window, placement] : placements_) {
        if (placement.menuItem == item) {
            const bool show = item->isChecked();
            ShowChildWindow(*window, show, true);
            if (show) {
                RaiseChildWindow(*window);
                // Showing the spikes window also refreshes the analysis windows.
                if (item->objectName() == "miSpikes") {
                    UpdateAnalysisWindows();
                }
            }
            return;
        }
    }
}

// ---- on-demand windows -------------------------------------------------------------------------------------

void TformQuandor::btnClusterClick() { CreateClusterWindow(-1, -1, Spikes.GetChannelCount()); }

// y equal to -1 means the user picks the pair; a pair that an open cluster window already uses is
// refused with an error and the dialog asked again until a new pair is chosen or the user cancels.
void TformQuandor::CreateClusterWindow(int x, int y, int channels) {
    if (!WindowsExist() || !hooks_.createClusterWindow) {
        return;
    }
    if (y == -1) {
        if (!hooks_.selectParameters) {
            return;
        }
        const common::QDSpikeParameters parameters;
        for (;;) {
            const auto chosen = hooks_.selectParameters(parameters.Captions, false);
            if (!chosen) {
                return;
            }
            const bool exists = std::any_of(ClusterWindows.begin(), ClusterWindows.end(), [&](const OnDemandWindow& w) {
                return w.window != nullptr && w.x == chosen->first && w.y == chosen->second;
            });
            if (!exists) {
                x = chosen->first;
                y = chosen->second;
                break;
            }
            ShowError(kClusterExists, this);
        }
    }
    QWidget* window = hooks_.createClusterWindow(*this, x, y, channels);
    if (window == nullptr) {
        return;
    }
    // Entered into ClusterWindows before SetClusterAxes, which ignores windows it cannot find in
    // that list.
    ClusterWindows.push_back({window, x, y});
    if (hooks_.clusterShowChannel) {
        hooks_.clusterShowChannel(*window, EvaluationChannel());
    }
    SetClusterAxes(*window);
    ShowChildWindow(*window, true, true);
}

// Windows not in the list are left alone; a known one leaves the list, is hidden so its layout is
// saved, and is deleted later.
void TformQuandor::ReleaseOnDemand(std::vector<OnDemandWindow>& list, QWidget& window) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const OnDemandWindow& entry) { return entry.window == &window; });
    if (found == list.end()) {
        return;
    }
    list.erase(found);
    ShowChildWindow(window, false, true);
    // Released once the close handling that called us has returned.
    window.deleteLater();
}

void TformQuandor::CloseClusterWindow(QWidget& window) { ReleaseOnDemand(ClusterWindows, window); }

void TformQuandor::CloseParamWindow(QWidget& window) { ReleaseOnDemand(ParamWindows, window); }

void TformQuandor::btnParamClick() { NewParamWindow(); }

// Asks for a pair from the stimulus parameter names; repeats with an error while an open parameter
// window has the same pair, and stops on cancel.
void TformQuandor::NewParamWindow() {
    if (!WindowsExist() || !hooks_.selectParameters) {
        return;
    }
    for (;;) {
        const auto chosen = hooks_.selectParameters(stimuli_.Parameters.Names, true);
        if (!chosen) {
            return;
        }
        const bool exists = std::any_of(ParamWindows.begin(), ParamWindows.end(), [&](const OnDemandWindow& w) {
            return w.window != nullptr && w.x == chosen->first && w.y == chosen->second;
        });
        if (!exists) {
            CreateParamWindow(chosen->first, chosen->second);
            return;
        }
        ShowError(kParamExists, this);
    }
}

void TformQuandor::CreateParamWindow(int x, int y) {
    if (!WindowsExist()) {
        return;
    }
    const int n = stimuli_.Parameters.Count();
    // x must name a parameter, while y may also be n, one past the last; with n = 3, x runs from 0
    // to 2 and y from 0 to 3. Anything else throws.
    if (x < 0 || y < 0 || x >= n || y > n) {
        throw platform::VxError(kBadParamIndices);
    }
    if (!hooks_.createParamWindow) {
        return;
    }
    QWidget* window = hooks_.createParamWindow(*this, x, y);
    if (window == nullptr) {
        return;
    }
    ParamWindows.push_back({window, x, y});
    // Pending events are processed before the new window receives its first data.
    ProcessMessages();
    if (hooks_.paramUpdateBubbles && window != nullptr) {
        hooks_.paramUpdateBubbles(*window, EvaluationChannel());
    }
}

// Entries of windows destroyed elsewhere come back as null, so callers must check each pointer.
std::vector<QWidget*> TformQuandor::ClusterWindowList() const {
    std::vector<QWidget*> windows;
    for (const OnDemandWindow& entry : ClusterWindows) {
        windows.push_back(entry.window);
    }
    return windows;
}

std::vector<QWidget*> TformQuandor::ParamWindowList() const {
    std::vector<QWidget*> windows;
    for (const OnDemandWindow& entry : ParamWindows) {
        windows.push_back(entry.window);
    }
    return windows;
}

// ---- operations between the analysis windows -------------------------------------------------------------

void TformQuandor::SetEvaluationChannel(int channel) {
    if (!WindowsExist()) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        evaluationChannel_ = channel;
    }
    UpdateAnalysisAndClusterWindows();
}

int TformQuandor::EvaluationChannel() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return evaluationChannel_;
}

// Each cluster window is told whether it is the given one, so at most one is marked active.
void TformQuandor::SetActiveClusterWindow(QWidget& clusterWindow) {
    if (!hooks_.clusterSetActive) {
        return;
    }
    for (const OnDemandWindow& entry : ClusterWindows) {
        if (entry.window != nullptr) {
            hooks_.clusterSetActive(*entry.window, entry.window == &clusterWindow);
        }
    }
}

// Refreshes every cluster window when all axes are to be adjusted or channel is negative;
// otherwise only those whose own channel equals channel.
void TformQuandor::UpdateClusterAxes(int channel) {
    const bool all = hooks_.adjustAllAxes && hooks_.adjustAllAxes();
    for (const OnDemandWindow& entry : ClusterWindows) {
        if (entry.window == nullptr) {
            continue;
        }
        const int own = hooks_.clusterChannel ? hooks_.clusterChannel(*entry.window) : -1;
        if (all || channel < 0 || channel == own) {
            SetClusterAxes(*entry.window);
        }
    }
}

// Each axis spans the strip range of the window's channel for the parameter index saved at
// creation; windows outside ClusterWindows or channels without a range are skipped.
void TformQuandor::SetClusterAxes(QWidget& clusterWindow) {
    if (!hooks_.stripRange || !hooks_.clusterSetAxes) {
        return;
    }
    const auto found = std::find_if(ClusterWindows.begin(), ClusterWindows.end(),
                                    [&](const OnDemandWindow& entry) { return entry.window == &clusterWindow; });
    if (found == ClusterWindows.end()) {
        return;
    }
    // Without a channel hook every cluster window is scaled for the evaluation channel.
    const int channel = hooks_.clusterChannel ? hooks_.clusterChannel(clusterWindow) : EvaluationChannel();
    const auto range = hooks_.stripRange(channel);
    if (!range) {
        return;
    }
    hooks_.clusterSetAxes(clusterWindow, ClusterAxisRange(found->x, range->first, range->second),
                          ClusterAxisRange(found->y, range->first, range->second));
}

// Cluster windows are recoloured first, then the analysis windows pick up the new colours.
void TformQuandor::UpdateClusterColors() {
    if (hooks_.clusterRecolor) {
        for (const OnDemandWindow& entry : ClusterWindows) {
            if (entry.window != nullptr) {
                hooks_.clusterRecolor(*entry.window);
            }
        }
    }
    UpdateAnalysisWindows();
}

// Indices below zero from ClusterColorIndex map to the no-cluster colour.
QColor TformQuandor::GetClusterColor(int cluster) const {
    const int index = ClusterColorIndex(cluster, clusterQColors_.size());
    return index < 0 ? platform::chart::fromBgr(kNoClusterColor) : clusterQColors_[static_cast<std::size_t>(index)];
}

// Returns true only when a channel is being monitored; stopping to listen sets the monitor to -1,
// and nothing happens unless the engine is loaded and initialized.
bool TformQuandor::UpdateMonitor(int channel, bool listening) {
    if (!Engine.IsLoaded() || !Engine.IsInitialized()) {
        return false;
    }
    if (!listening) {
        Engine.SetMonitor(-1);
        return false;
    }
    Engine.SetMonitor(channel);
    if (WindowsExist() && hooks_.onlyListening) {
        hooks_.onlyListening(channel);
    }
    return true;
}

void TformQuandor::ShowEpoche(int index) {
    if (WindowsExist() && hooks_.showEpoche) {
        hooks_.showEpoche(index);
    }
}

void TformQuandor::UpdateAnalysisWindows() {
    if (!WindowsExist()) {
        return;
    }
    // While refreshes are deferred the call only marks one as pending;
    // UpdateAnalysisAndClusterWindows performs it afterwards.
    if (analysisRefreshDeferred_ > 0) {
        analysisRefreshPending_ = true;
        return;
    }
    if (hooks_.showAnalysisChannel) {
        hooks_.showAnalysisChannel(EvaluationChannel());
    }
    UpdateParamWindows();
}

void TformQuandor::UpdateParamWindows() {
    if (!hooks_.paramUpdateBubbles) {
        return;
    }
    const int channel = EvaluationChannel();
    for (const OnDemandWindow& entry : ParamWindows) {
        if (entry.window != nullptr) {
            hooks_.paramUpdateBubbles(*entry.window, channel);
        }
    }
}

void TformQuandor::UpdateClusterWindows() {
    if (!hooks_.clusterShowChannel) {
        return;
    }
    const int channel = EvaluationChannel();
    for (const OnDemandWindow& entry : ClusterWindows) {
        if (entry.window != nullptr) {
            hooks_.clusterShowChannel(*entry.window, channel);
        }
    }
}

void TformQuandor::UpdateAnalysisAndClusterWindows() {
    // The active cluster window's rectangles renumber the spikes and ask for a refresh of the analysis
    // windows; they are refreshed once, with the numbers applied.
    {
        // Pending is set ahead so the analysis windows are refreshed once after the cluster update
        // even when no cluster window asks for it.
        const windows::BusyCount deferred(analysisRefreshDeferred_);
        analysisRefreshPending_ = true;
        UpdateClusterWindows();
    }
    // In a nested call the outer deferral is still active, so the pending refresh is left for it
    // to run.
    if (analysisRefreshDeferred_ == 0 && analysisRefreshPending_) {
        analysisRefreshPending_ = false;
        UpdateAnalysisWindows();
    }
}

}  // namespace vorlix::app
