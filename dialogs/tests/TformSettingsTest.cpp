// The settings dialog against the real engine's Simulation driver: loading, checking, saving and the
// channel lists, offscreen with a scripted prompter.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>

#include <sndfile.h>

#include <deque>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "SettingsDialogFixture.h"
#include "common/model/TQDFilters.h"
#include "common/settings/SettingsProfile.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "engine/tests/RunFixture.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

class SettingsTest : public test::SettingsDialogFixture {
protected:
    void SetUp() override {
        // After the base setup, a second profile folder "other" is created next to "default".
        // "default" is made the active profile name, and "/results/" becomes the host's result
        // root that the defaults test reads back.
        RunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directories(tree.root.Path() + "settings/other");
        common::SetSettingsProfileName("default");
        dialogHost.resultPathRoot = "/results/";
        MakeDialog();
    }
    /// Loads the dialog; every prompt must have been expected.
    void Show() {
        // Prepare loads the dialog. Any prompt the test did not queue shows up in Failures.
        dialog->Prepare();
        EXPECT_TRUE(prompter->Failures().empty()) << ::testing::PrintToString(prompter->Failures());
    }
    static void Check(QTreeWidget* list, int row, bool checked) {
        // The check box lives in column 0 of each row.
        list->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    static std::vector<std::string> Column(QTreeWidget* list, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            texts.push_back(list->topLevelItem(i)->text(column).toStdString());
        }
        return texts;
    }
    static std::vector<bool> Checks(QTreeWidget* list) {
        std::vector<bool> checks;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            checks.push_back(list->topLevelItem(i)->checkState(0) == Qt::Checked);
        }
        return checks;
    }
    /// Answers the value dialog each time it shows, from the queue: texts for its edits (empty second
    /// text for the one-value dialog), or Cancel for nothing.
    void AnswerValueDialog(std::deque<std::pair<std::string, std::string>> answers) {
        // The answers are kept in a member so the timer's lambda can reach them on each tick. The
        // timer is parented to the dialog and is deleted with it.
        answers_ = std::move(answers);
        auto* timer = new QTimer(dialog.get());
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            windows::TformSetParameters& entry = dialog->ValueDialog();
            // Every 5 ms a visible value dialog takes the next answer. Its first edit is filled,
            // the second only when the answer has a second text, and then Ok is clicked. If Ok is
            // disabled, the click does nothing and the same dialog takes the next answer. The
            // timer stops only once the queue is empty.
            if (!entry.isVisible() || answers_.empty()) {
                if (answers_.empty()) {
                    timer->stop();
                }
                return;
            }
            auto [first, second] = answers_.front();
            answers_.pop_front();
            entry.led1->setText(QString::fromStdString(first));
            if (!second.empty()) {
                entry.led2->setText(QString::fromStdString(second));
            }
            entry.btnOk->click();
        });
        timer->start(5);
    }

    std::deque<std::pair<std::string, std::string>> answers_;
};

TEST_F(SettingsTest, EmptyMainIniShowsTheDefaults) {
    // With the Settings section erased, each field falls back to its default. The template path is
    // built from the tree root plus "Templates/", and the result path comes from the host's result
    // root.
    settings.main.EraseSection("Settings");
    Show();
    EXPECT_EQ(dialog->edSampleRate->text(), "44100");
    EXPECT_EQ(dialog->cbSamplerateDevider->currentText(), "1");
    EXPECT_EQ(dialog->edSearchStimLength->text(), "150");
    EXPECT_EQ(dialog->edSearchPreStimLength->text(), "20");
    EXPECT_EQ(dialog->edSearchRepetitionPeriod->text(), "350");
    EXPECT_EQ(dialog->edSearchRampLength->text(), "5");
    EXPECT_EQ(dialog->edPreThreshold->text(), "0.5");
    EXPECT_EQ(dialog->edPostThreshold->text(), "0");
    EXPECT_EQ(dialog->edSpikeLength->text(), "2.5");
    EXPECT_EQ(dialog->edPSTHBinSize->text(), "1");
    EXPECT_EQ(dialog->edTemplatePath->text().toStdString(), tree.root.Path() + "Templates/");
    EXPECT_EQ(dialog->edResultPath->text(), "/results/");
    EXPECT_EQ(dialog->cbStyle->currentText(), "Windows");
    EXPECT_EQ(dialog->edLatency->text(), "0");
    EXPECT_TRUE(dialog->rbSpectralEq->isChecked());
    EXPECT_EQ(dialog->cobFFTLen->currentText(), "2048");
    EXPECT_EQ(dialog->cbSettings->currentText(), "default");
    EXPECT_EQ(dialog->cbDrivers->currentText(), "Simulation");
}

TEST_F(SettingsTest, UnknownValuesSelectTheirDefaults) {
    // Each stored value is outside its choice list: FFT length 1000, divider 3, method 2, and an
    // unknown style. Each one selects its default instead. Column 4's header reads "Equalisation",
    // the spectral method's title.
    settings.main.WriteString("Settings", "FFTLen", "1000");
    settings.main.WriteString("Settings", "SampleRateDeviderDefault", "3");
    settings.main.WriteString("Settings", "EqualisationMethod", "2");
    settings.main.WriteString("Settings", "Style", "NoSuchStyle");
    Show();
    EXPECT_EQ(dialog->cobFFTLen->currentText(), "2048");
    EXPECT_EQ(dialog->cbSamplerateDevider->currentText(), "1");
    EXPECT_TRUE(dialog->rbSpectralEq->isChecked());
    EXPECT_EQ(dialog->lvOutput->headerItem()->text(4), "Equalisation");
    EXPECT_EQ(dialog->cbStyle->currentText(), "Windows");
}

TEST_F(SettingsTest, NumericFieldsTakeOnlyDigitsAndOneDecimalPoint) {
    Show();
    dialog->edPreThreshold->clear();
    // Typing goes through the validator one character at a time. In "0.2.5" the second '.' is
    // refused, giving "0.25". The sample-rate field refuses '.' entirely, so "441.00" becomes
    // "44100".
    for (QChar c : QString("0.2.5")) {
        windows::test::Type(*dialog->edPreThreshold, c);
    }
    EXPECT_EQ(dialog->edPreThreshold->text(), "0.25");  // the second '.' was dropped
    dialog->edSampleRate->clear();
    for (QChar c : QString("441.00")) {
        windows::test::Type(*dialog->edSampleRate, c);
    }
    EXPECT_EQ(dialog->edSampleRate->text(), "44100");
    // Pasted text is refused as a whole: an exponent, "nan", a sign, or a leading space.
    for (const char* pasted : {"1e999", "nan", "-1", " 1"}) {
        QString text(pasted);
        int position = 0;
        EXPECT_EQ(dialog->edPreThreshold->validator()->validate(text, position), QValidator::Invalid) << pasted;
    }
    ASSERT_TRUE(dialog->SaveSettings(true, true));
    // The field shows 0.25 but the stored value is 0.00025, a factor of 1000 between what is shown
    // and what is written.
    EXPECT_EQ(settings.main.ReadString("Settings", "PreThreshold", ""), "0.00025");
}

TEST_F(SettingsTest, RefusedSampleRateWritesNothing) {
    settings.main.EraseSection("Settings");
    Show();
    // Each refused rate makes SaveSettings return false. Because the section was erased before
    // loading, its absence proves nothing at all was written.
    for (const char* rate : {"0", ""}) {
        dialog->edSampleRate->setText(rate);
        prompter->Expect(PromptKind::Error, "");
        EXPECT_FALSE(dialog->SaveSettings(false, true));
        EXPECT_FALSE(settings.main.SectionExists("Settings")) << rate;
    }
    EXPECT_TRUE(prompter->AllMet());
}

TEST_F(SettingsTest, CheckSettingsReportsTheFirstMissingItem) {
    struct Case {
        const char* missing;
        std::string message;
    };
    const Case cases[] = {{"driver", "Please select a driver."},
                          {"triggerIn", "Please select a trigger input channel."},
                          {"triggerOut", "Please select a trigger output channel."},
                          {"output", "Please select at least one output channel."},
                          {"input", "Please select at least one input channel."}};
    // Show runs again for each case, so every case starts from the loaded settings with only its
    // own item missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        Show();
        const std::string missing = c.missing;
        if (missing == "driver") {
            dialog->cbDrivers->setCurrentIndex(-1);
        } else if (missing == "triggerIn") {
            dialog->cbTriggerIn->setCurrentIndex(-1);
        } else if (missing == "triggerOut") {
            dialog->cbTriggerOut->setCurrentIndex(-1);
        } else {
            QTreeWidget* list = missing == "output" ? dialog->lvOutput : dialog->lvInput;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                Check(list, i, false);
            }
        }
        // Without prompting, an incomplete check returns 2. With prompting, IDOK ignores the gap
        // and returns 5, and IDCANCEL returns 2.
        EXPECT_EQ(dialog->CheckSettings(false), 2) << "complete is " << 1;
        prompter->ExpectButton(PromptKind::Error, c.message + " Press 'OK' to ignore", platform::IDOK);
        EXPECT_EQ(dialog->CheckSettings(true), 5);
        prompter->ExpectButton(PromptKind::Error, c.message + " Press 'OK' to ignore", platform::IDCANCEL);
        EXPECT_EQ(dialog->CheckSettings(true), 2);
        // The third-last record holds the bare message without the " Press 'OK' to ignore" suffix.
        const std::vector<platform::PromptRecord> shown = prompter->Shown();
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[shown.size() - 3].text, c.message);
        // A fresh prompter for each case empties the records and expectations before the next
        // case.
        prompter = std::make_shared<test::QueryRecordingPrompter>();
        platform::SetCurrentPrompter(prompter);
    }
}

TEST_F(SettingsTest, IgnoredIncompleteSettingsStoreTheGeneralPageOnly) {
    Show();
    const std::vector<std::string> before = settings.main.ReadSectionValues("SoundSettings");
    // All outputs are unchecked, so the check fails on the output list. Answering IDOK ignores
    // that: the dialog accepts and the general page is saved, while SoundSettings keeps exactly
    // its earlier values.
    for (int i = 0; i < dialog->lvOutput->topLevelItemCount(); ++i) {
        Check(dialog->lvOutput, i, false);
    }
    dialog->cbSaveMAT->setChecked(true);
    dialog->setResult(-1);
    prompter->ExpectButton(PromptKind::Error, "Please select at least one output channel.", platform::IDOK);
    dialog->btnOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(settings.main.ReadBool("Settings", "SaveMATFile", false));
    EXPECT_EQ(settings.main.ReadSectionValues("SoundSettings"), before);
    EXPECT_TRUE(prompter->AllMet());
}

TEST_F(SettingsTest, StyleChangeClosesTheDialogWhenTheMethodIsStored) {
    Show();
    // The new style is only set in the combo box. Clicking the impulse-response radio stores the
    // method and the style together, and closes the dialog. Method 0 relabels column 4 "Impulse
    // Response".
    dialog->cbStyle->setCurrentText("Fusion");
    dialog->setResult(-1);
    dialog->rbImpulseResonse->click();
    EXPECT_NE(dialog->result(), -1);
    EXPECT_EQ(settings.main.ReadString("Settings", "Style", ""), "Fusion");
    EXPECT_EQ(settings.main.ReadInteger("Settings", "EqualisationMethod", 1), 0);
    EXPECT_EQ(dialog->lvOutput->headerItem()->text(4), "Impulse Response");
}

TEST_F(SettingsTest, ProfileChoiceAndFreeWindowsNotices) {
    Show();
    const std::string profileFile = common::ProfileFileName();
    // Choosing the already active profile writes no profile file. Choosing "other" shows the
    // restart notice and writes it under Global/Settings.
    dialog->cbSettings->setCurrentText("default");  // the active profile: nothing
    EXPECT_FALSE(std::filesystem::exists(profileFile));
    prompter->Expect(PromptKind::Message, "Change will be applied on next restart of Vorlix.");
    dialog->cbSettings->setCurrentText("other");
    EXPECT_EQ(platform::IniFile(profileFile).ReadString("Global", "Settings", ""), "other");
    prompter->Expect(PromptKind::Message, "Change will be applied on next restart of Vorlix.");
    dialog->cbFreeWindows->click();
    // FreeWindows is then set in the ini and reloaded. The box follows it, and loading adds no
    // prompt beyond the two notices already queued.
    settings.main.WriteBool("Settings", "FreeWindows", true);
    dialog->LoadSettings();  // loading shows nothing
    EXPECT_TRUE(dialog->cbFreeWindows->isChecked());
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
}

TEST_F(SettingsTest, SoundSettingsRoundTripOnTheSimulation) {
    settings.main.EraseSection("SoundSettings");
    rnv.SetDriver("Simulation");
    Show();
    ASSERT_EQ(Column(dialog->lvOutput, 1),
              (std::vector<std::string>{"Speaker Left", "Speaker Right", "Trigger Out", "Monitor"}));
    Check(dialog->lvOutput, 0, true);
    Check(dialog->lvOutput, 1, true);
    // Input rows 1 to 4 are checked, and their indices are stored as "1,2,3,4". The four combo
    // indices are stored as plain numbers. ReadSettings must then accept what was written.
    for (int i = 1; i <= 4; ++i) {
        Check(dialog->lvInput, i, true);
    }
    dialog->cbTriggerOut->setCurrentIndex(2);
    dialog->cbMonitorOut->setCurrentIndex(3);
    dialog->cbTriggerIn->setCurrentIndex(0);
    dialog->cbMicIn->setCurrentIndex(5);
    dialog->btnOkClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::pair<const char*, const char*> expected[] = {{"Driver", "Simulation"}, {"ChannelsOut", "0,1"},
                                                            {"ChannelsIn", "1,2,3,4"}, {"TriggerOut", "2"},
                                                            {"MonitorOut", "3"},       {"TriggerIn", "0"},
                                                            {"MicIn", "5"}};
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(settings.main.ReadString("SoundSettings", key, ""), value) << key;
    }
    EXPECT_TRUE(rnv.ReadSettings(true, true)) << ::testing::PrintToString(window.errors);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
}

TEST_F(SettingsTest, ChannelListsNumberColourAndToggle) {
    Show();
    QTreeWidget* outputs = dialog->lvOutput;
    // After loading, the first two outputs are checked.
    EXPECT_EQ(Checks(outputs), (std::vector<bool>{true, true, false, false}));
    // The trigger output is unchecked and stays so.
    dialog->cbTriggerOut->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // dialog's handler.
    emit dialog->cbTriggerOut->activated(0);
    EXPECT_FALSE(Checks(outputs)[0]);
    // Once output 0 is the trigger, checking it again is undone, and its name is drawn in
    // (255,128,128).
    Check(outputs, 0, true);
    EXPECT_FALSE(Checks(outputs)[0]);
    EXPECT_EQ(outputs->topLevelItem(0)->foreground(1).color(), QColor(255, 128, 128));
    // Outputs 2, 3 and 4 (1-based 1, 3, 4 of the free ones) numbered in order.
    dialog->cbTriggerOut->setCurrentIndex(-1);
    emit dialog->cbTriggerOut->activated(-1);
    dialog->cbMonitorOut->setCurrentIndex(-1);
    Check(outputs, 0, true);
    Check(outputs, 1, false);
    Check(outputs, 2, true);
    Check(outputs, 3, true);
    // Column 2 numbers only checked rows, in row order. Rows 0, 2 and 3 are checked, giving 1,
    // blank, 2, 3.
    EXPECT_EQ(Column(outputs, 2), (std::vector<std::string>{"1", "", "2", "3"}));
    // The check column's header: all, then none.
    dialog->lvColumnClick(outputs, 0);
    EXPECT_EQ(Checks(outputs), (std::vector<bool>{true, true, true, true}));
    dialog->lvColumnClick(outputs, 0);
    EXPECT_EQ(Checks(outputs), (std::vector<bool>{false, false, false, false}));
    dialog->lvColumnClick(outputs, 2);  // other headers do nothing
    EXPECT_EQ(Checks(outputs), (std::vector<bool>{false, false, false, false}));
}

TEST_F(SettingsTest, HiPassIsCheckedAgainstHalfTheSampleRate) {
    Show();
    dialog->lvOutput->topLevelItem(0)->setSelected(true);
    const std::string message = "Please enter a frequency > 0 and below half of samplerate";
    // 0 and 22050 are both refused, because 22050 is exactly half of 44100, not below it. 100.7 is
    // accepted and shown as "100", followed by the re-run warning.
    prompter->Expect(PromptKind::Error, message).Expect(PromptKind::Error, message);
    prompter->Expect(PromptKind::Warning, "Be sure to re-run the equalisation and calibration");
    AnswerValueDialog({{"0", ""}, {"22050", ""}, {"100.7", ""}});
    dialog->miSetOutputHighPassClick();
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_EQ(dialog->lvOutput->topLevelItem(0)->text(5), "100");
    platform::IniFile filterIni(tree.profile + "filters.ini");
    // The section is named after the output plus " - HIPASS". The expected values at keys 49, 50
    // and 100 fix what the written filter holds there.
    EXPECT_EQ(filterIni.ReadString("Speaker Left - HIPASS", "Lin", ""), "1");
    EXPECT_EQ(filterIni.ReadString("Speaker Left - HIPASS", "HiPass", ""), "100");
    EXPECT_EQ(filterIni.ReadString("Speaker Left - HIPASS", "49", ""), "0");
    EXPECT_EQ(filterIni.ReadString("Speaker Left - HIPASS", "50", ""), "0.251188643150958");
    EXPECT_EQ(filterIni.ReadString("Speaker Left - HIPASS", "100", ""), "1");
}

TEST_F(SettingsTest, BandPassNeedsLowerBelowUpper) {
    Show();
    dialog->lvInput->topLevelItem(1)->setSelected(true);
    prompter->Expect(PromptKind::Error, "Please enter a frequencies > 0 and below half of samplerate (lower < upper)!");
    // 8000 / 500 keeps the entry's Ok disabled, so the same entry takes the next answer.
    AnswerValueDialog({{"8000", "500"}, {"0", "8000"}, {"500", "8000"}});
    dialog->miSetInputBandPassClick();
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_EQ(dialog->lvInput->topLevelItem(1)->text(3), "500 - 8000");
}

TEST_F(SettingsTest, TriggerTestButtonSavesCompleteSettingsAndTestsTheChosenChannels) {
    Show();
    dialog->cbSaveMAT->setChecked(true);
    dialog->cbTriggerOut->setCurrentIndex(1);
    emit dialog->cbTriggerOut->activated(1);
    dialog->cbTriggerIn->setCurrentIndex(4);
    emit dialog->cbTriggerIn->activated(4);
    // The host hook sets state 5 when the trigger test starts. The modal action records that the
    // test dialog was visible and confirms it.
    dialogHost.startTriggerTest = [this] { dialogHost.SetState(5); };
    bool shown = false;
    windows::test::WhileModal([&] {
        shown = triggerTest.isVisible();
        triggerTest.btnOk->click();
    });
    dialog->sbtnTriggerTest->click();
    EXPECT_TRUE(shown);
    // The test rows show the chosen channels by name. Clicking the button first saved the complete
    // settings, including ChannelsIn "1,2,3".
    EXPECT_EQ(triggerTest.RowValue(0), "Speaker Right");
    EXPECT_EQ(triggerTest.RowValue(1), "Electrode 4");
    EXPECT_EQ(dialogHost.calls.front(), "StartTriggerTest");
    EXPECT_TRUE(settings.main.ReadBool("Settings", "SaveMATFile", false));
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "TriggerOut", ""), "1");
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "TriggerIn", ""), "4");
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "ChannelsIn", ""), "1,2,3");
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());

    // Incomplete settings: the message, nothing saved, no test.
    dialogHost.calls.clear();
    // With the trigger input cleared, the same button shows the message, makes no host call and
    // leaves the stored TriggerIn at 4.
    dialog->cbTriggerIn->setCurrentIndex(-1);
    prompter->Expect(PromptKind::Error, "Please select a trigger input channel.");
    dialog->sbtnTriggerTest->click();
    EXPECT_TRUE(dialogHost.calls.empty());
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "TriggerIn", ""), "4");
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
}

TEST_F(SettingsTest, ChosenFoldersAreStoredWithATrailingSlash) {
    Show();
    // The first folder prompt returns "/data/templates". It is stored with a trailing slash in the
    // ini and passed to the host. The second prompt has no answer, so the result field keeps
    // "/results/" and ResultPathRoot is never written.
    platform::ScriptedAnswer chosen;
    chosen.text = "/data/templates";
    prompter->Expect(PromptKind::SelectFolder, "", chosen);
    prompter->Expect(PromptKind::SelectFolder, "/results/");  // cancelled: the field keeps its text
    dialog->sbtnTemplatePath->click();
    dialog->sbtnResultPath->click();
    ASSERT_TRUE(dialog->SaveSettings(true, true));
    EXPECT_EQ(settings.main.ReadString("Settings", "TemplatePath", ""), "/data/templates/");
    EXPECT_EQ(dialogHost.templatePath, "/data/templates/");
    EXPECT_FALSE(settings.main.ValueExists("Settings", "ResultPathRoot"));
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
}

TEST_F(SettingsTest, MenusFollowTheSelection) {
    Show();
    struct Row {
        int item;  // -1 none
        bool spectral;
        bool calibrate, rawOutput, selectImpulseVisible, editSpectralVisible, setHiPass, bandPass;
    };
    // Each row sets the method, then selects the same row index in both lists, or nothing. For
    // example, unchecked output row 2 disables calibrate, raw output and high pass, but input row
    // 2 still enables band pass. The impulse-response method shows the select item and hides the
    // edit item.
    const Row rows[] = {
        {-1, true, false, false, false, true, false, false},  // nothing selected
        {0, true, true, true, false, true, true, true},       // checked output, spectral
        {2, true, false, false, false, true, false, true},     // unchecked output
        {1, false, true, true, true, false, true, true},      // checked output, impulse responses
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        dialog->rbSpectralEq->setChecked(row.spectral);
        dialog->rbImpulseResonse->setChecked(!row.spectral);
        dialog->lvOutput->clearSelection();
        dialog->lvInput->clearSelection();
        if (row.item >= 0) {
            dialog->lvOutput->topLevelItem(row.item)->setSelected(true);
            dialog->lvInput->topLevelItem(row.item)->setSelected(true);
        }
        dialog->UpdateMenus();
        EXPECT_EQ(dialog->miCalibrate->isEnabled(), row.calibrate);
        EXPECT_EQ(dialog->miRawOutput->isEnabled(), row.rawOutput);
        EXPECT_EQ(dialog->miSelectEqualisation->isVisible(), row.selectImpulseVisible);
        EXPECT_EQ(dialog->miEditEqualisation->isVisible(), row.editSpectralVisible);
        EXPECT_EQ(dialog->miSetOutputHighPass->isEnabled(), row.setHiPass);
        EXPECT_EQ(dialog->miSetInputBandPass->isEnabled(), row.bandPass);
    }
}

TEST_F(SettingsTest, InSituListShowsProbeMicrophonesAndTheirCalibration) {
    dialogHost.inSitu = true;
    // Only Probe Left gets a PROBEMIC section, so only its calibration column shows "1".
    filters.Ini().WriteString("Probe Left - PROBEMIC", "Lin", "1");
    Show();
    QTreeWidget* list = dialog->lvInSitu;
    ASSERT_GE(list->topLevelItemCount(), 2);
    EXPECT_EQ(Column(list, 4)[0], "Probe Left");
    EXPECT_EQ(Column(list, 5)[0], "1");
    EXPECT_EQ(Column(list, 5)[1], "");  // "Probe Right - PROBEMIC" is missing
    list->topLevelItem(0)->setSelected(true);
    dialog->UpdateMenus();
    EXPECT_TRUE(dialog->miInSituCalibrate->isEnabled());
    prompter->Expect(PromptKind::Warning, "Be sure to re-run the equalisation and calibration");
    AnswerValueDialog({{"200", ""}});
    // With an in-situ row selected, the high-pass action writes "200" to that row's column 3 and
    // leaves its calibration alone. Removing the in-situ calibration clears the column and deletes
    // the section.
    dialog->miSetOutputHighPassClick();
    EXPECT_EQ(list->topLevelItem(0)->text(3), "200");
    EXPECT_EQ(list->topLevelItem(0)->text(5), "1");
    dialog->miInSituRemoveCalibrationClick();
    EXPECT_EQ(list->topLevelItem(0)->text(5), "");
    EXPECT_FALSE(filters.Ini().SectionExists("Probe Left - PROBEMIC"));
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
}

TEST_F(SettingsTest, SelectedImpulseResponseBecomesTheOutputsEqualisation) {
    settings.main.WriteInteger("Settings", "EqualisationMethod", 0);
    // A non-WAV copy placed in the equalisation folder must not be listed. The file list must hold
    // only delta.wav, which is written after loading and found when the selection dialog opens.
    std::filesystem::copy_file(tree.root.Path() + "settings/default/Vorlix.ini", tree.equalisations + "dummy.txt");
    Show();
    {
        std::vector<float> impulse(16, 0.0f);
        impulse[0] = 1.0f;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open((tree.equalisations + "delta.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_float(file, impulse.data(), 16);
        sf_close(file);
    }
    dialog->lvOutput->topLevelItem(0)->setSelected(true);
    // The modal action picks the single listed file and confirms it. The name then shows in column
    // 4 and becomes the engine's equalisation for Speaker Left.
    windows::test::WhileModal([this] {
        ASSERT_EQ(fileSel.flb->count(), 1);
        fileSel.flb->item(0)->setSelected(true);
        fileSel.btnOk->click();
    });
    dialog->miSelectEqualisationClick();
    EXPECT_EQ(dialog->lvOutput->topLevelItem(0)->text(4), "delta.wav");
    EXPECT_EQ(rnv.GetEqualisation("Speaker Left"), "delta.wav");
    dialog->lvOutput->topLevelItem(0)->setSelected(true);
    dialog->miRemoveEqualisationClick();
    EXPECT_EQ(dialog->lvOutput->topLevelItem(0)->text(4), "");
}

}  // namespace
}  // namespace vorlix::dialogs
