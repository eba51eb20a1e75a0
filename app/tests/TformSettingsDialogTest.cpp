// The settings dialog as the program makes it: opened from the settings menu of the main window over the
// Simulation, with the driver errors, the caption of the output list and the channel lists' actions.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProgramDialogsFixture.h"
#include "common/model/TQDFilters.h"
#include "dialogs/TformSelectChannel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/tests/SimulationSteps.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "windows/TformWait.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

class TformSettingsDialogTest : public ProgramDialogsTest {
protected:
    void SetUp() override {
        ProgramDialogsTest::SetUp();
        ASSERT_NE(Settings(), nullptr);
    }

    dialogs::TformSettings* Settings() { return objects->formSettings(); }

    /// Opens the settings from the main window's menu; the step runs once the dialog shows, and the
    /// dialog is cancelled afterwards unless the step closed it.
    void WhileSettingsShown(const std::function<void(dialogs::TformSettings&)>& step) {
        dialogs::test::ModalSteps steps;
        steps.Then([this] { return Settings()->isVisible() && QApplication::activeModalWidget() == Settings(); },
                   [this, step] {
                       step(*Settings());
                       if (Settings()->isVisible()) {
                           QTest::mouseClick(Settings()->btnCancel, Qt::LeftButton);
                       }
                   });
        Main().miSettingsClick();
        EXPECT_EQ(steps.Pending(), 0u);
    }

    /// Shows the page "Sound Settings" as a click on its tab does.
    static void ShowSoundPage(dialogs::TformSettings& settings) {
        QTabBar* tabs = settings.pc->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_EQ(settings.pc->currentIndex(), 1);
        QApplication::processEvents();  // the page's lists are laid out
    }
    /// Selects the row of a list as a click on it does.
    static void ClickRow(QTreeWidget* list, int row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        // On the channel's name: the first column holds the check box.
        const QRect rect = list->visualItemRect(item);
        const int x = list->header()->sectionViewportPosition(1) + 4;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
        ASSERT_TRUE(item->isSelected());
    }
    /// The rows selected in a list.
    static std::vector<int> SelectedRows(QTreeWidget* list) {
        std::vector<int> rows;
        for (QTreeWidgetItem* item : list->selectedItems()) {
            rows.push_back(list->indexOfTopLevelItem(item));
        }
        return rows;
    }

};

TEST_F(TformSettingsDialogTest, ADriverErrorLeavesNoDriverSelectedAndTheCheckAsksForOne) {
    struct Row {
        const char* driver;
        const char* error;
    };
    // A program started with a driver that is missing or unknown has read no driver: the engine
    // refuses an unknown one at reading.
    const Row rows[] = {
        {"", "Please select a valid sound driver"},
        {"NoSuchDriver", "Please select a valid sound driver"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.driver);
        WriteSetting("SoundSettings", "Driver", row.driver);
        StartProgram();
        prompter->Expect(PromptKind::Error, row.error);
        WhileSettingsShown([&](dialogs::TformSettings& settings) {
            EXPECT_EQ(settings.cbDrivers->currentIndex(), -1);
            EXPECT_GT(settings.cbDrivers->count(), 0);
            // Ok with the wait window up (a measurement's set-up shows it): the check hides it.
            objects->formWait().ShowWait("Please wait ...");
            prompter->Expect(PromptKind::Error, "Please select a driver. Press 'OK' to ignore the error",
                             platform::ScriptedAnswer{platform::IDCANCEL, false, {}, {}});
            QTest::mouseClick(settings.btnOk, Qt::LeftButton);
            EXPECT_FALSE(objects->formWait().isVisible());
            EXPECT_TRUE(settings.isVisible());
        });
        EXPECT_TRUE(prompter->AllMet()) << Failures();
    }
}

TEST_F(TformSettingsDialogTest, TheOutputListIsCaptionedForItsMode) {
    for (const bool inSitu : {true, false}) {
        SCOPED_TRACE(inSitu);
        Main().SetInSituMode(inSitu, true);
        WhileSettingsShown([&](dialogs::TformSettings& settings) {
            EXPECT_EQ(settings.lblOutput->text().toStdString(), inSitu ? "In-Situ Output/Input" : "Sound Output");
            EXPECT_EQ(!settings.lvInSitu->isHidden(), inSitu);
            EXPECT_EQ(!settings.lvOutput->isHidden(), !inSitu);
        });
    }
}

TEST_F(TformSettingsDialogTest, OutputListActionsStoreTheirResultAndKeepTheRow) {
    WhileSettingsShown([&](dialogs::TformSettings& settings) {
        ShowSoundPage(settings);
        QTreeWidget* list = settings.lvOutput;
        ASSERT_GE(list->topLevelItemCount(), 2);
        engine::QDRNV& engine = Main().GetEngine();
        common::TQDFilters& filters = Main().Filters();

        // Raw Output, twice: the output is raw, then calibrated again; the row stays selected.
        ClickRow(list, 1);
        settings.UpdateMenus();
        settings.miRawOutput->trigger();
        EXPECT_TRUE(engine.HWChannels.IsRaw(1));
        EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), "raw output");
        EXPECT_EQ(SelectedRows(list), std::vector<int>{1});
        settings.UpdateMenus();
        EXPECT_TRUE(settings.miRawOutput->isChecked());
        settings.miRawOutput->trigger();
        EXPECT_FALSE(engine.HWChannels.IsRaw(1));
        EXPECT_EQ(SelectedRows(list), std::vector<int>{1});

        // Remove Calibration Value.
        engine.SetCalibrationValue(0, 93.5);
        ClickRow(list, 0);
        settings.UpdateMenus();
        settings.miRemoveCalibration->trigger();
        EXPECT_EQ(engine.GetCalibrationValue(list->topLevelItem(0)->text(1).toStdString()), 0.0);
        EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), "0");
        EXPECT_EQ(SelectedRows(list), std::vector<int>{0});

        // Remove Hi-Pass, with its warning.
        filters.WriteHiPass("Speaker Left", 150);
        settings.LoadSettings();
        ClickRow(list, 0);
        prompter->Expect(PromptKind::Warning, "Be sure to re-run the equalisation and calibration");
        settings.UpdateMenus();
        settings.miRemoveOutputHighPass->trigger();
        EXPECT_LE(filters.ReadHiPass("Speaker Left"), 0.0);
        EXPECT_EQ(list->topLevelItem(0)->text(5).toStdString(), "");

        // Remove Band-Pass of an input.
        const std::string input = settings.lvInput->topLevelItem(0)->text(1).toStdString();
        filters.WriteBandPass(input, 300, 3000);
        settings.LoadSettings();
        ClickRow(settings.lvInput, 0);
        ASSERT_EQ(settings.lvInput->topLevelItem(0)->text(3).toStdString(), "300 - 3000");
        settings.UpdateMenus();
        settings.miRemoveInputBandPass->trigger();
        double lower = 0;
        double upper = 0;
        filters.ReadBandPass(input, lower, upper);
        EXPECT_LE(upper, 0.0);
        EXPECT_EQ(settings.lvInput->topLevelItem(0)->text(3).toStdString(), "");
    });
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

TEST_F(TformSettingsDialogTest, InSituListActionsStoreTheProbeMicrophoneAndTheRawFlag) {
    Main().SetInSituMode(true, true);
    WhileSettingsShown([&](dialogs::TformSettings& settings) {
        ShowSoundPage(settings);
        QTreeWidget* list = settings.lvInSitu;
        ASSERT_GE(list->topLevelItemCount(), 2);
        engine::QDRNV& engine = Main().GetEngine();
        const std::string output = list->topLevelItem(1)->text(1).toStdString();

        // Remove Input Channel: the output keeps no probe microphone.
        ClickRow(list, 1);
        settings.UpdateMenus();
        ASSERT_TRUE(settings.miRemoveInputInSitu->isEnabled());
        settings.miRemoveInputInSitu->trigger();
        EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "");
        EXPECT_EQ(engine.GetInSituInput(output), "");
        EXPECT_EQ(SelectedRows(list), std::vector<int>{1});

        // Select Input Channel: a click on the input in the channel selection.
        dialogs::test::ModalSteps pick;
        pick.Then([] { return qobject_cast<dialogs::TformSelectChannel*>(QApplication::activeModalWidget()) != nullptr; },
                  [] {
                      auto* selection = qobject_cast<dialogs::TformSelectChannel*>(QApplication::activeModalWidget());
                      const QList<QListWidgetItem*> found = selection->lb->findItems("Probe Left", Qt::MatchExactly);
                      ASSERT_EQ(found.size(), 1);
                      QTest::mouseClick(selection->lb->viewport(), Qt::LeftButton, {},
                                        selection->lb->visualItemRect(found.front()).center());
                  });
        settings.UpdateMenus();
        settings.miSelectInputInSitu->trigger();
        EXPECT_EQ(pick.Pending(), 0u);
        EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "Probe Left");
        EXPECT_EQ(engine.GetInSituInput(output), "Probe Left");
        EXPECT_EQ(SelectedRows(list), std::vector<int>{1});

        // Raw Output: the output is raw and loses its probe microphone; again: not raw.
        settings.UpdateMenus();
        settings.miRawOutputInSitu->trigger();
        EXPECT_TRUE(engine.HWChannels.IsRaw(1));
        EXPECT_EQ(list->topLevelItem(1)->text(4).toStdString(), "raw output");
        EXPECT_EQ(SelectedRows(list), std::vector<int>{1});
        settings.UpdateMenus();
        settings.miRawOutputInSitu->trigger();
        EXPECT_FALSE(engine.HWChannels.IsRaw(1));
        EXPECT_EQ(engine.GetInSituInput(output), "");
    });
    Main().SetInSituMode(false, true);
}

}  // namespace
}  // namespace vorlix::app::test
