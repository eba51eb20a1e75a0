// The composition root with the real engine: the settings dialog made once with the fixed windows, and
// the settings menu reading the sound settings before the dialog and the program settings after it.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "AppTestSupport.h"
#include "EngineLog.h"
#include "app/ApplicationObjects.h"

namespace vorlix::app::test {
namespace {

using ApplicationObjectsTest = MainWindowTest;

TEST_F(ApplicationObjectsTest, SettingsMenuReadsTheSoundSettingsShowsTheDialogAndAppliesItsResult) {
    ApplicationObjects objects;
    TformQuandor& main = objects.formQuandor();
    main.SetDocumentCommands(&document);
    main.miSettingsClick();  // before the windows exist: nothing
    EXPECT_EQ(objects.formSettings(), nullptr);
    main.show();
    dialogs::TformSettings* settings = objects.formSettings();
    ASSERT_NE(settings, nullptr);
    main.CreateChildWindows();
    EXPECT_EQ(objects.formSettings(), settings);  // made once

    ASSERT_TRUE(EngineControl(tree.bin, "command=logclear"));
    const std::string root = tree.root.Path() + "OtherResults";
    std::vector<std::string> before;
    bool shown = false;
    // The sound settings are read with pumped messages, so the step waits until the dialog shows.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!settings->isVisible()) {
            return;
        }
        poll.stop();
        shown = true;
        before = EngineCommands(tree.bin);
        settings->edResultPath->setText(QString::fromStdString(root));
        settings->btnOk->click();
    });
    poll.start(5);
    main.miSettingsClick();
    EXPECT_TRUE(shown);
    std::vector<std::string> names;
    for (const std::string& command : before) {
        names.push_back(CommandName(command));
    }
    const auto drivers = std::find(names.begin(), names.end(), "getdrivers");
    EXPECT_NE(drivers, names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(drivers, names.end(), "getchannels"), names.end()) << ::testing::PrintToString(names);
    EXPECT_EQ(settings->result(), QDialog::Accepted);
    EXPECT_EQ(main.ResultPathRoot, root + "/");
    EXPECT_EQ(ReadSetting("Settings", "ResultPathRoot"), root + "/");
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

}  // namespace
}  // namespace vorlix::app::test
