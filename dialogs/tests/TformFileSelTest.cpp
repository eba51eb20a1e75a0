// The equalisation file selection and the channel pick list, offscreen with a scripted prompter.
#include <QListWidget>
#include <QPushButton>

#include <sndfile.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/TformFileSel.h"
#include "dialogs/TformSelectChannel.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/ScriptedPrompter.h"
#include "platform/qt/tests/QtTestApp.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

class FileSelTest : public ::testing::Test {
protected:
    // WriteWav writes 16 frames of 32-bit float WAV at the given rate and channel count, with the
    // first sample set to 1 and the rest zero. The buffer is interleaved, so a stereo file needs
    // 32 floats, and only the left sample of frame 0 is non-zero. ASSERT_NE inside a void helper
    // returns only from the helper, not from the calling test.
    void WriteWav(const std::string& name, int channels, int rate) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open((folder.Path() + name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> samples(static_cast<std::size_t>(16 * channels), 0.0f);
        samples[0] = 1.0f;
        sf_writef_float(file, samples.data(), 16);
        sf_close(file);
    }
    /// Lists the folder and selects the named item.
    void Select(const std::string& name) {
        dialog.SetDirectory(folder.Path());
        // The exact-match lookup must find the name once; front() on an empty list would be
        // undefined, so the assertion stops the helper first.
        const auto found = dialog.flb->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        found.front()->setSelected(true);
    }

    // Members are built in declaration order. The application exists before any widget, and the
    // scoped prompter is installed before the dialog is constructed. Teardown runs in reverse
    // order, so the dialog goes before the prompter is uninstalled.
    QApplication& app = platform::test::App();
    platform::test::TempFolder folder;
    std::shared_ptr<platform::ScriptedPrompter> prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scoped{prompter};
    TformFileSel dialog;
};

// notes.txt is written beside the two WAVs, but only the WAVs are listed. IR.WAV with its
// upper-case extension is listed and sorts first. A mono file at the device rate is accepted
// without any prompt, so AllMet holds with no expectations queued.
TEST_F(FileSelTest, ListsWavFilesWithoutRegardToCaseAndEnablesOkOnSelection) {
    WriteWav("IR.WAV", 1, 44100);
    WriteWav("b.wav", 1, 44100);
    std::ofstream(folder.Path() + "notes.txt") << "x";
    dialog.SetDirectory(folder.Path());
    ASSERT_EQ(dialog.flb->count(), 2);
    EXPECT_EQ(dialog.flb->item(0)->text(), "IR.WAV");
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.flb->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    // With the device rate equal to the file's 44100, the sample-rate question is never asked.
    dialog.DeviceSampleRate = 44100;
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedFile(), "IR.WAV");
    EXPECT_TRUE(prompter->AllMet());
}

TEST_F(FileSelTest, EmptyFolderKeepsOkDisabledAndCancelCloses) {
    dialog.SetDirectory(folder.Path());
    EXPECT_EQ(dialog.flb->count(), 0);
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.btnOkClick();  // nothing selected: nothing happens
    EXPECT_TRUE(prompter->Shown().empty());
    dialog.btnCancel->click();
    // Cancel rejects even though Ok could never be enabled.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(FileSelTest, StereoFileIsRefusedAndTheDialogStaysOpen) {
    WriteWav("stereo.wav", 2, 44100);
    Select("stereo.wav");
    dialog.DeviceSampleRate = 44100;
    prompter->Expect(PromptKind::Error, "stereo.wav' invalid: must have one audio channel");
    // -1 is a sentinel: if it survives the click, the dialog neither accepted nor rejected.
    dialog.setResult(-1);
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_TRUE(prompter->AllMet());
}

// A 48000 Hz file against a 44100 Hz device raises a warning quoting both rates. IDNO leaves the
// sentinel in place. The second expectation, answered IDYES, lets the same selection be accepted.
// Expectations are consumed in the order queued.
TEST_F(FileSelTest, OtherSampleRateAsksAndNoKeepsTheDialogOpen) {
    WriteWav("ir48.wav", 1, 48000);
    Select("ir48.wav");
    dialog.DeviceSampleRate = 44100;
    const std::string question =
        "has a different samplerate than device (device: 44100, equalisation: 48000). With current samplerate it "
        "will not be usable. Do you want to select it anyway?";
    prompter->ExpectButton(PromptKind::Warning, question, platform::IDNO);
    dialog.setResult(-1);
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), -1);
    prompter->ExpectButton(PromptKind::Warning, question, platform::IDYES);
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter->AllMet());
}

TEST_F(FileSelTest, UnreadableFileShowsTheReaderMessageAndSelectsNothing) {
    // The file has a .wav name but text content, so it is listed, and opening it fails with the
    // reader's own message.
    std::ofstream(folder.Path() + "broken.wav") << "not a sound file";
    Select("broken.wav");
    prompter->Expect(PromptKind::Error, "cannot open file");
    dialog.setResult(-1);
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_TRUE(prompter->AllMet());
}

TEST(SelectChannelTest, ClickBelowTheItemsKeepsOpenAndAClickOnAnItemClosesWithIt) {
    // Without a fixture, App() is called here so a QApplication exists before the widget is built.
    platform::test::App();
    TformSelectChannel dialog;
    dialog.SetNames({"Probe Left", "Probe Right"});
    dialog.setResult(-1);
    // The selection is cleared first so lbClick sees no selected item, like a click below the last
    // entry. The dialog must then stay open with an empty name. Emitting itemClicked for row 1
    // takes the item-click path, which accepts and reports that row's name.
    dialog.lb->clearSelection();
    dialog.lbClick();  // the empty area: no item selected
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_EQ(dialog.SelectedName(), "");
    dialog.lb->setCurrentRow(1);
    emit dialog.lb->itemClicked(dialog.lb->item(1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedName(), "Probe Right");
}

}  // namespace
}  // namespace vorlix::dialogs
