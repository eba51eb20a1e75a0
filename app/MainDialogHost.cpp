// The main window as the calibration, equalisation and settings dialogs see it.
#include "app/MainDialogHost.h"

#include "app/TformQuandor.h"

namespace vorlix::app {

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
std::string MainDialogHost::ResultPathRoot() const { return main_.ResultPathRoot; }
void MainDialogHost::SetResultPathRoot(const std::string& path) { main_.ResultPathRoot = path; }
void MainDialogHost::SetTemplatePath(const std::string& path) { main_.TemplatePath = path; }

}  // namespace vorlix::app
