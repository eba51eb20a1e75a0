// A window management for tests: records every call and shows or hides the plain window itself.
#pragma once

#include <QAction>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "windows/IWindowPlacement.h"

namespace vorlix::windows::test {

/// Records calls as "Embed", "Show 1 1", "Raise", "Load <id>", "Save <id>", "Visibility <id>",
/// "SaveAxes <id>", "LoadAxes <id>". Visibility comes from `visible` (true when missing).
class RecordingPlacement : public IWindowPlacement {
public:
    std::vector<std::string> calls;     ///< the calls in order
    std::map<std::string, bool> visible;  ///< saved "Visible" per layout identifier
    bool mdi = true;                     ///< IsMDI
    bool free = false;                   ///< IsFreeWindowMode

    void EmbedChildWindow(QWidget&) override { calls.push_back("Embed"); }
    void ShowChildWindow(QWidget& window, bool show, bool allowMDI) override {
        calls.push_back("Show " + std::to_string(show) + " " + std::to_string(allowMDI));
        window.setVisible(show);
    }
    void RaiseChildWindow(QWidget& window) override {
        calls.push_back("Raise");
        window.raise();
    }
    void LoadFormLayout(QWidget&, const std::string& formId) override { calls.push_back("Load " + formId); }
    void SaveFormLayout(QWidget&, const std::string& formId) override { calls.push_back("Save " + formId); }
    void LoadWindowVisibility(QWidget& window, const std::string& formId, QAction* menuItem) override {
        calls.push_back("Visibility " + formId);
        const auto found = visible.find(formId);
        const bool show = found == visible.end() || found->second;
        window.setVisible(show);
        if (menuItem) {
            menuItem->setChecked(show);
        }
    }
    void SaveChartAxes(const std::string& formId, const platform::chart::ChartModel&, bool, bool) override {
        calls.push_back("SaveAxes " + formId);
    }
    void LoadChartAxes(const std::string& formId, platform::chart::ChartModel&, bool, bool) override {
        calls.push_back("LoadAxes " + formId);
    }
    bool IsMDI() const override { return mdi; }
    bool IsFreeWindowMode() const override { return free; }
};

}  // namespace vorlix::windows::test
