// The main window as the calibration, equalisation and settings dialogs see it.
#include "app/MainDialogHost.h"

#include <QWidget>

#include "app/TformQuandor.h"
#include "app/core/FormLayout.h"
#include "platform/core/IniFile.h"
#include "windows/FramePlacement.h"

namespace vorlix::app {

// Keeps a reference only; every method below forwards to the main window.
MainDialogHost::MainDialogHost(TformQuandor& main) : main_(main) {}

int MainDialogHost::State() const { return main_.GetState(); }
void MainDialogHost::SetState(int state) { main_.SetState(state); }
void MainDialogHost::CheckTriggerTest() const { main_.CheckTriggerTest(); }
void MainDialogHost::StartTriggerTest() { main_.StartTriggerTest(); }
void MainDialogHost::btnStopClick() { main_.btnStopClick(); }
common::TQDSpikes& MainDialogHost::Spikes() { return main_.GetSpikes(); }
engine::TQDEpoches& MainDialogHost::Epoches() { return main_.GetEpoches(); }
double MainDialogHost::SampleRate() const { return main_.StimulusSampleRate(); }
platform::IniFile& MainDialogHost::Ini() { return main_.GetIni(); }
engine::QDRNV& MainDialogHost::RNV() { return main_.GetEngine(); }
bool MainDialogHost::IsInSituMode() const { return main_.IsInSituMode(); }
common::TQDFilters& MainDialogHost::Filters() { return main_.Filters(); }
// Returns a copy, so later changes to the main window's root do not reach the caller.
std::string MainDialogHost::ResultPathRoot() const { return main_.ResultPathRoot; }
void MainDialogHost::SetResultPathRoot(const std::string& path) { main_.ResultPathRoot = path; }
void MainDialogHost::SetTemplatePath(const std::string& path) { main_.TemplatePath = path; }

// Without a section named formId nothing is read, and the window keeps its current geometry.
void MainDialogHost::LoadFormLayout(QWidget& window, const std::string& formId) {
    platform::IniFile& ini = main_.GetIni();
    if (!ini.SectionExists(formId)) {
        return;
    }
    // The stored left, top, width and height are placed as one rectangle.
    const FormGeometry geometry = ReadFormGeometry(ini, formId);
    windows::PlaceFrame(window, QRect(geometry.left, geometry.top, geometry.width, geometry.height));
}

void MainDialogHost::SaveFormLayout(QWidget& window, const std::string& formId) {
    // A dialog is a window of its own: its normal place is Qt's, not a tracked sub-window's.
    const QRect normal = windows::NormalFramePlace(window);
    LayoutSnapshot snapshot;
    snapshot.normal = FormGeometry{normal.x(), normal.y(), normal.width(), normal.height()};
    // true only when neither the minimized nor the maximized flag is set; a maximized dialog is
    // stored as not normal.
    snapshot.normalState = (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0;
    snapshot.visible = window.isVisible();
    // The widget's own height goes in as the client height.
    snapshot.clientHeight = window.height();
    // Qualified so that it calls the free function of the same name rather than this member.
    app::SaveFormLayout(main_.GetIni(), formId, snapshot);
}

void MainDialogHost::HideWait() { main_.HideWait(); }

}  // namespace vorlix::app
