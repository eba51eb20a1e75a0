// The stimulus list: rows and columns, stored column widths, row selection and playing during a search.
#include "windows/TformStimuli.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

// The three parameters give one numeric column with a unit, and one text column that the rows fill
// with tone or noise. The third column's name holds characters that need escaping both as markup
// and in ini keys.
class TformStimuliTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.show();
        common::QDStimParameters& p = host.stimuli.Parameters;
        p.RegisterParameter("Level_1", "dB", false, false);
        p.RegisterParameter("Kind", "", false, true);
        p.RegisterParameter("a=b <i>", "", false, false);
        for (int i = 0; i < 5; ++i) {
            // Stimulus i has level 40 + 0.5 i, kind noise when i is odd, and 0.1 i in the last
            // column.
            host.stimuli.Stimuli.emplace_back("stim" + std::to_string(i), "s.wav", 0,
                                              std::vector<double>{40.0 + 0.5 * i, 0.0, 0.1 * i},
                                              std::vector<std::string>{"", i % 2 ? "noise" : "tone", ""});
        }
    }

    std::unique_ptr<TformStimuli> Make() {
        auto window = std::make_unique<TformStimuli>(&owner, host, placement, &item);
        window->resize(600, 300);
        window->Fill();
        return window;
    }

    // A user's click on the row's first cell.
    void Click(TformStimuli& window, int row) {
        QWidget* viewport = window.lv->viewport();
        // The point is taken in viewport coordinates and the events go to the viewport, where the
        // table's own mouse handling runs. Press and release together make one full click.
        const QPoint at = window.lv->visualItemRect(window.lv->item(row, 0)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    QAction item{"Stimuli"};
};

TEST_F(TformStimuliTest, RowsShowNumberNameAndValuesAsPlainText) {
    auto window = Make();
    QTableWidget& lv = *window->lv;
    ASSERT_EQ(lv.rowCount(), 5);
    ASSERT_EQ(lv.columnCount(), 5);
    EXPECT_EQ(lv.horizontalHeaderItem(4)->text(), "a=b <i>");
    // Column 0 counts from 1, so row 3 shows 4. The name follows, then one column per parameter,
    // here 41.5, noise and 0.3.
    EXPECT_EQ(lv.item(3, 0)->text(), "4");
    EXPECT_EQ(lv.item(3, 1)->text(), "stim3");
    EXPECT_EQ(lv.item(3, 2)->text(), "41.5");
    EXPECT_EQ(lv.item(3, 3)->text(), "noise");
    EXPECT_EQ(lv.item(3, 4)->text(), "0.3");
    window->Clear();
    EXPECT_EQ(lv.rowCount(), 0);
    // Clear drops the rows and the parameter columns but keeps the number and name columns.
    EXPECT_EQ(lv.columnCount(), 2);
}

TEST_F(TformStimuliTest, ColumnWidthsSurviveARebuildAndARestartUnderEncodedKeys) {
    {
        auto window = Make();
        // Without a stored width: 50, or the caption's width under the font in use when wider.
        EXPECT_EQ(window->lv->columnWidth(2), std::max(50, window->lv->horizontalHeader()->sectionSizeHint(2)));
        window->lv->setColumnWidth(2, 77);
        window->lv->setColumnWidth(4, 91);
        // Refilling keeps the widths the user set.
        window->Fill();
        EXPECT_EQ(window->lv->columnWidth(2), 77);
        EXPECT_EQ(window->lv->columnWidth(4), 91);
        window->lv->setColumnWidth(2, 66);
    }
    EXPECT_EQ(host.GetIni().ReadInteger("formStimuli", "Col_Level_1", 0), 66);
    // Each width is stored under formStimuli as Col_ plus the percent-encoded parameter name: =
    // becomes %3D, a space %20, < %3C and > %3E.
    EXPECT_EQ(host.GetIni().ReadInteger("formStimuli", "Col_a%3Db%20%3Ci%3E", 0), 91);
    auto again = Make();
    EXPECT_EQ(again->lv->columnWidth(2), 66);
    EXPECT_EQ(again->lv->columnWidth(4), 91);
    // Kind was never resized, so the new window falls back to 50.
    EXPECT_EQ(again->lv->columnWidth(3), 50);
}

TEST_F(TformStimuliTest, SelectRowIsBoundedAndNeverPlays) {
    auto window = Make();
    host.state = 5;
    window->SelectRow(2);
    EXPECT_EQ(window->SelectedRow(), 2);
    // -1 and 5 lie outside the five rows 0 to 4 and leave the selection on 2. Choosing a row in
    // code never calls the host, even in state 5.
    for (const int row : {-1, 5, 2}) {
        window->SelectRow(row);
        EXPECT_EQ(window->SelectedRow(), 2) << row;
    }
    EXPECT_EQ(host.Count("PlaySearchRow 2"), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(TformStimuliTest, AClickPlaysItsRowOnceDuringASearchAndOnlySelectsOtherwise) {
    auto window = Make();
    Click(*window, 1);
    EXPECT_EQ(window->SelectedRow(), 1);
    EXPECT_TRUE(host.calls.empty());

    host.state = 5;
    // In state 5 a click plays its row through the host. A second click on the already selected
    // row plays nothing more.
    Click(*window, 3);
    EXPECT_EQ(window->SelectedRow(), 3);
    EXPECT_EQ(host.calls, std::vector<std::string>{"PlaySearchRow 3"});
    Click(*window, 3);
    EXPECT_EQ(host.calls.size(), 1u);
}

}  // namespace
}  // namespace vorlix::windows
