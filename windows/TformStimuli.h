// The stimulus list: every stimulus of the set with its parameter values; a click plays a row during a search.
#pragma once

#include "windows/TformVXUI.h"

class QTableWidget;

namespace vorlix::windows {

class IAnalysisHost;

/// `TformStimuli` ("Stimuli"): columns "N", "Name" and one per stimulus parameter. Column widths live
/// under "Col_" + the percent-encoded caption in the window's section.
class TformStimuli : public TformVXUI {
    Q_OBJECT

public:
    /// The list with its two fixed columns.
    TformStimuli(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem);
    /// Saves the column widths.
    ~TformStimuli() override;

    /// Saves the column widths, then removes every row and every column after the first two.
    void Clear();
    /// Rebuilds the parameter columns and one row per stimulus, then loads the column widths.
    void Fill();
    /// Selects row n and scrolls it into view; nothing for the selected row or a row outside the list.
    /// A selection made here never plays.
    void SelectRow(int n);
    /// The selected row, -1 when none.
    int SelectedRow() const;

    /// The list.
    QTableWidget* lv;

protected:
    /// FormShow: the base, then the column widths are loaded.
    void showEvent(QShowEvent* event) override;

private:
    void lvSelectItem(int row);
    void SaveColumnWidths();
    void LoadColumnWidths();
    std::string WidthKey(int column) const;

    IAnalysisHost& host_;
    bool selecting_ = false;
};

}  // namespace vorlix::windows
