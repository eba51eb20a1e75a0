// The parameter selection, the channel check list and the wait window.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformSelect.h"
#include "windows/TformSelectChannels.h"
#include "windows/TformWait.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::windows {
namespace {

class SmallDialogsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the shared QApplication exists before mainWindow
    // is constructed.
    QApplication& app = platform::test::App();
    QWidget mainWindow;
};

TEST_F(SmallDialogsTest, SelectOkOnlyForTwoDifferentEntriesAndStartsDisabledWhenReopened) {
    TformSelect select(&mainWindow);
    const std::vector<std::string> names{"Level", "Frequency", "Duration"};
    std::vector<bool> oks;
    int yCount = 0;
    // The checks run inside the lambda because the lists are filled only once Execute runs; the
    // final click ends the modal dialog.
    test::WhileModal([&] {
        // With Execute called with true, lbY holds the three names plus "Response", so it has four
        // rows.
        yCount = select.lbY->count();
        oks.push_back(select.btnOk->isEnabled());
        // Ok stays disabled with only X chosen and with X and Y on the same row 1; it is enabled
        // only for the two different entries, row 1 and row 3.
        select.lbX->setCurrentRow(1);
        oks.push_back(select.btnOk->isEnabled());
        select.lbY->setCurrentRow(1);
        oks.push_back(select.btnOk->isEnabled());
        select.lbY->setCurrentRow(3);
        oks.push_back(select.btnOk->isEnabled());
        select.btnOk->click();
    });
    EXPECT_EQ(select.Execute(names, true), QDialog::Accepted);
    EXPECT_EQ(oks, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(yCount, 4);
    EXPECT_EQ(select.lbY->item(3)->text(), "Response");
    EXPECT_EQ(select.XIndex(), 1);
    EXPECT_EQ(select.YIndex(), 3);

    // Reopened without "Response": fresh lists, Ok disabled, Cancel is the result.
    bool okAtStart = true;
    // Reopening with false gives a three-row Y list and Ok disabled from the start, and after
    // Cancel XIndex is -1.
    test::WhileModal([&] {
        yCount = select.lbY->count();
        okAtStart = select.btnOk->isEnabled();
        select.btnCancel->click();
    });
    EXPECT_EQ(select.Execute(names, false), QDialog::Rejected);
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(yCount, 3);
    EXPECT_EQ(select.XIndex(), -1);
}

TEST_F(SmallDialogsTest, ChannelChecksAreReadAfterOk) {
    TformSelectChannels channels(&mainWindow);
    channels.AddChannel("In 1", true);
    channels.AddChannel("In 2", false);
    test::WhileModal([&] {
        // The check states are changed while the dialog is open, so Count and IsChecked must
        // reflect the list as it was at Ok.
        channels.clb->item(1)->setCheckState(Qt::Checked);
        channels.clb->item(0)->setCheckState(Qt::Unchecked);
        channels.btnOk->click();
    });
    EXPECT_EQ(channels.exec(), QDialog::Accepted);
    EXPECT_EQ(channels.Count(), 2);
    EXPECT_FALSE(channels.IsChecked(0));
    EXPECT_TRUE(channels.IsChecked(1));
    // An index past the two added channels reads as unchecked.
    EXPECT_FALSE(channels.IsChecked(2));
}

TEST_F(SmallDialogsTest, WaitWindowEscapeAndCloseSetAbortAndCloseOnlyWhenAllowed) {
    TformWait wait(&mainWindow);
    // Abort is set beforehand to show that ShowWait resets it; empty text gives the default label.
    wait.Abort = true;
    wait.ShowWait("");
    EXPECT_TRUE(wait.isVisible());
    EXPECT_FALSE(wait.Abort);
    EXPECT_EQ(wait.lb->text(), "Please wait ...");

    // Escape only requests an abort; the window stays open.
    test::Press(wait, Qt::Key_Escape);
    EXPECT_TRUE(wait.Abort);
    EXPECT_TRUE(wait.isVisible());

    wait.Abort = false;
    // Closing is refused while MayClose is false, yet the attempt still sets Abort.
    EXPECT_FALSE(wait.close());
    EXPECT_TRUE(wait.Abort);
    EXPECT_TRUE(wait.isVisible());

    wait.MayClose = true;
    EXPECT_TRUE(wait.close());
    EXPECT_FALSE(wait.isVisible());

    // Texts are shown as they are, never as markup; a second ShowWait while shown clears MayClose.
    wait.ShowWait("Loading <b>x.wav</b>");
    EXPECT_EQ(wait.lb->textFormat(), Qt::PlainText);
    EXPECT_EQ(wait.lb->text(), "Loading <b>x.wav</b>");
    wait.MayClose = true;
    wait.ShowWait("next");
    EXPECT_FALSE(wait.MayClose);
    // After the second ShowWait the close is refused again, so hide is used to remove the window.
    EXPECT_FALSE(wait.close());
    wait.hide();
}

}  // namespace
}  // namespace vorlix::windows
