// The stimulus list: every stimulus of the set with its parameter values; a click plays a row during a search.
#include "windows/TformStimuli.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/model/TQDStimuli.h"
#include "common/text/Numbers.h"
#include "platform/core/IniFile.h"
#include "windows/IAnalysisHost.h"
#include "windows/core/IniKeyText.h"

namespace vorlix::windows {

namespace {

// Builds a read-only, single-selection table of the host's stimuli: two fixed columns (number and
// name), then one column per stimulus parameter. Fill clears the table, adds the parameter
// columns, loads their widths from the ini and writes one row per stimulus. Clear and the
// destructor write the widths back, keyed by each column's caption. The selecting_ flag is raised
// around every change the code makes to rows or selection, so the currentCellChanged handler plays
// a row through the host only for a user's change of the current row, and only in the search
// state.
constexpr int kFixedColumns = 2;
constexpr int kDefaultWidth = 50;
// Host state in which a newly current row is played; in any other state a click only selects.
constexpr int kSearchState = 5;

// Makes a cell that can be selected but not edited; the table takes ownership once setItem places
// it.
QTableWidgetItem* Cell(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

TformStimuli::TformStimuli(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem)
    : TformVXUI(owner, placement, menuItem, "formStimuli"), host_(host) {
    setWindowTitle("Stimuli");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lv = new QTableWidget(0, kFixedColumns, this);
    lv->setObjectName("lv");
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setShowGrid(true);
    lv->setWordWrap(false);  // one line per stimulus
    lv->verticalHeader()->setVisible(false);
    lv->setHorizontalHeaderLabels({"N", "Name"});
    lv->setColumnWidth(0, 30);
    lv->setColumnWidth(1, 80);
    layout->addWidget(lv);
    // Only a change of row plays: moving to another column of the same row keeps previousRow equal
    // to row and is ignored.
    connect(lv, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow) {
                    lvSelectItem(row);
                }
            });
}

TformStimuli::~TformStimuli() { SaveColumnWidths(); }

// The key comes from the caption, not the column index, so a parameter keeps its width when a new
// set puts it at another position.
std::string TformStimuli::WidthKey(int column) const {
    const QTableWidgetItem* header = lv->horizontalHeaderItem(column);
    return "Col_" + IniKeyText::PercentEncode(header != nullptr ? header->text().toStdString() : std::string());
}

void TformStimuli::SaveColumnWidths() {
    platform::IniFile& ini = host_.GetIni();
    for (int c = 0; c < lv->columnCount(); ++c) {
        ini.WriteInteger(FormId(), WidthKey(c), lv->columnWidth(c));
    }
}

void TformStimuli::LoadColumnWidths() {
    const platform::IniFile& ini = host_.GetIni();
    const QHeaderView* header = lv->horizontalHeader();
    for (int c = 0; c < lv->columnCount(); ++c) {
        // Without a stored width a column is at least as wide as its caption under the font in use.
        const int captionWidth = lv->horizontalHeaderItem(c) != nullptr ? header->sectionSizeHint(c) : 0;
        // Example: with no stored width and a caption needing 72 pixels, the column gets max(50,
        // 72) = 72; a shorter caption gets 50.
        lv->setColumnWidth(c, ini.ReadInteger(FormId(), WidthKey(c), std::max(kDefaultWidth, captionWidth)));
    }
}

void TformStimuli::Clear() {
    // The widths go to the ini before their columns go.
    SaveColumnWidths();
    // Removing rows can move the current cell and fire currentCellChanged; with selecting_ set,
    // that does not play a stimulus.
    selecting_ = true;
    lv->setRowCount(0);
    // Dropping back to the two fixed columns discards the parameter columns and their header
    // items; Fill adds them again for the new set.
    lv->setColumnCount(kFixedColumns);
    selecting_ = false;
}

void TformStimuli::Fill() {
    Clear();
    const common::TQDStimuli& stimuli = host_.GetStimuli();
    const common::QDStimParameters& parameters = stimuli.Parameters;
    const int count = parameters.Count();
    lv->setColumnCount(kFixedColumns + count);
    for (int p = 0; p < count; ++p) {
        // The header items must exist before LoadColumnWidths, because the width keys and the
        // caption size hints are taken from them.
        lv->setHorizontalHeaderItem(kFixedColumns + p,
                                    new QTableWidgetItem(QString::fromStdString(parameters.Names[static_cast<std::size_t>(p)])));
    }
    LoadColumnWidths();
    selecting_ = true;
    lv->setRowCount(static_cast<int>(stimuli.Stimuli.size()));
    for (int row = 0; row < lv->rowCount(); ++row) {
        const common::TQDStimulus& stimulus = stimuli.Stimuli[static_cast<std::size_t>(row)];
        lv->setItem(row, 0, Cell(std::to_string(row + 1)));
        lv->setItem(row, 1, Cell(stimulus.Name));
        for (int p = 0; p < count; ++p) {
            const auto i = static_cast<std::size_t>(p);
            // A parameter is shown as text only when IsText marks it; a text or value list shorter
            // than the parameter count leaves the cell empty instead of reading past its end.
            const bool text = i < parameters.IsText.size() && parameters.IsText[i];
            std::string value;
            if (text && i < stimulus.Texts.size()) {
                value = stimulus.Texts[i];
            } else if (!text && i < stimulus.Values.size()) {
                value = common::DoubleToStr(stimulus.Values[i]);
            }
            lv->setItem(row, kFixedColumns + p, Cell(value));
        }
    }
    // A name is never cut: its column grows to the longest one.
    const int stored = lv->columnWidth(1);
    lv->resizeColumnToContents(1);
    // resizeColumnToContents can also shrink the column, so the wider of the loaded width and the
    // content width is kept.
    lv->setColumnWidth(1, std::max(stored, lv->columnWidth(1)));
    selecting_ = false;
}

int TformStimuli::SelectedRow() const {
    const QList<QTableWidgetItem*> selected = lv->selectedItems();
    // Rows are selected whole, so the first selected item's row is the selected row.
    return selected.isEmpty() ? -1 : selected.front()->row();
}

void TformStimuli::SelectRow(int n) {
    // Re-selecting the current row is skipped, so that row gets no selection change and no scroll.
    if (n < 0 || n >= lv->rowCount() || n == SelectedRow()) {
        return;
    }
    // setCurrentCell fires currentCellChanged; because selecting_ is set, lvSelectItem returns
    // before it plays anything.
    selecting_ = true;
    lv->setCurrentCell(n, 0);
    lv->selectRow(n);
    lv->scrollToItem(lv->item(n, 0));
    selecting_ = false;
}

void TformStimuli::lvSelectItem(int row) {
    // Row is -1 when the table has no current cell, for example after its rows are removed.
    if (selecting_ || row < 0 || host_.GetState() != kSearchState) {
        return;
    }
    host_.PlaySearchRow(row, true);
}

void TformStimuli::showEvent(QShowEvent* event) {
    TformVXUI::showEvent(event);
    // Widths are loaded again on every show, from the ini values for the columns present at that
    // moment.
    LoadColumnWidths();
}

}  // namespace vorlix::windows
