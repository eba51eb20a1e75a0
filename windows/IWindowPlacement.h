// What an analysis window asks of the window management: embedding, showing, layout and chart axes.
#pragma once

#include <string>

class QAction;
class QWidget;

namespace vorlix::platform::chart {
class ChartModel;
}

namespace vorlix::windows {

/// The window management as the analysis windows see it (the main window implements it). Every call
/// comes from the GUI thread. `window` is always the analysis window itself (a plain QWidget), never
/// the sub-window or container the management may have put around it; `formId` is the window's layout
/// identifier (common::GetFormId), which names its ini section. The management must outlive every
/// window placed through it, since a window saves its layout when it is destroyed.
class IWindowPlacement {
public:
    virtual ~IWindowPlacement() = default;

    /// Puts a new window into its container for the window mode: the scroll box when docked, a
    /// top-level window with the main window as parent (with minimise and maximise) in free mode;
    /// nothing more in MDI mode until the window is shown. Sets the window's title-bar buttons.
    virtual void EmbedChildWindow(QWidget& window) = 0;

    /// Shows or hides the window; nothing when its visibility already equals show. With allowMDI in
    /// MDI mode the window is shown as an MDI child in normal state and hidden by turning it back
    /// into a plain hidden window. Failures go to the debug output.
    virtual void ShowChildWindow(QWidget& window, bool show, bool allowMDI) = 0;

    /// Brings the window (or the sub-window around it) to the front of its siblings.
    virtual void RaiseChildWindow(QWidget& window) = 0;

    /// Applies "Left", "Top", "Height", "Width" of the window's section (else the [Defaults] of its
    /// prefix, else 0, 0, 400, 400).
    virtual void LoadFormLayout(QWidget& window, const std::string& formId) = 0;

    /// Writes the window's normal position and size and "Visible" into its section (nothing when the
    /// client height is 9 pixels or less; only "Visible" when it is minimised or maximised).
    virtual void SaveFormLayout(QWidget& window, const std::string& formId) = 0;

    /// Reads "Visible" (else the [Defaults] of its prefix, else true), shows or hides the window with
    /// allowMDI and gives the menu item (when not null) the matching check mark.
    virtual void LoadWindowVisibility(QWidget& window, const std::string& formId, QAction* menuItem) = 0;

    /// Writes "XMin"/"XMax" from the chart's bottom axis when x and "YMin"/"YMax" from its left axis
    /// when y into the window's section.
    virtual void SaveChartAxes(const std::string& formId, const platform::chart::ChartModel& chart, bool y,
                               bool x) = 0;

    /// Reads the axis pairs of the window's section; a pair is applied only when both values parse.
    virtual void LoadChartAxes(const std::string& formId, platform::chart::ChartModel& chart, bool y,
                               bool x) = 0;

    /// True when the main window shows its analysis windows as MDI children.
    virtual bool IsMDI() const = 0;

    /// True when the analysis windows are free top-level windows.
    virtual bool IsFreeWindowMode() const = 0;
};

}  // namespace vorlix::windows
