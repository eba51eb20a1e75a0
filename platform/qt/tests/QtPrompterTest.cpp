// Tests of the Qt prompter: boxes show plain text and answer with the Windows button values.
#include "platform/qt/QtPrompter.h"

#include "platform/qt/tests/QtTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

using test::App;

// Runs action on the modal widget as soon as it is shown.
void WhenModal(std::function<void(QWidget&)> action) {
    auto* timer = new QTimer(&App());  // owned by the application, deleted once it fired
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(*modal);
        }
    });
    timer->start();
}

TEST(QtPrompter, MessageBoxesAnswerWithWindowsButtonValues) {
    App();
    QtPrompter prompter;
    struct Case {
        QMessageBox::StandardButton click;
        bool withCancel;
        int expected;
    };
    for (const Case c : {Case{QMessageBox::Yes, false, IDYES}, Case{QMessageBox::No, true, IDNO},
                         Case{QMessageBox::Cancel, true, IDCANCEL}}) {
        QString shownText;
        Qt::TextFormat format = Qt::RichText;
        WhenModal([&](QWidget& widget) {
            auto& box = dynamic_cast<QMessageBox&>(widget);
            shownText = box.text();
            format = box.textFormat();
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Question"));
            box.button(c.click)->click();
        });
        EXPECT_EQ(prompter.Question("<b>Delete</b> directory?", c.withCancel), c.expected);
        EXPECT_EQ(shownText, QStringLiteral("<b>Delete</b> directory?"));
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST(QtPrompter, TaskDialogReportsTheCheckBox) {
    App();
    QtPrompter prompter;
    WhenModal([](QWidget& widget) {
        auto& box = dynamic_cast<QMessageBox&>(widget);
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), QStringLiteral("Don't show this again"));
        box.checkBox()->setChecked(true);
        box.button(QMessageBox::Ok)->click();
    });
    const TaskResult result = prompter.ShowTask(TaskRequest{"Warning", "Levels above the maximum", "Don't show this again", false});
    EXPECT_EQ(result.button, IDOK);
    EXPECT_TRUE(result.checked);
}

TEST(QtPrompter, InputQueryReturnsTheTextOrNothing) {
    App();
    QtPrompter prompter;
    WhenModal([](QWidget& widget) {
        auto& dialog = dynamic_cast<QInputDialog&>(widget);
        EXPECT_EQ(dialog.textValue(), QStringLiteral("old"));
        dialog.setTextValue(QStringLiteral("new µ"));
        dialog.accept();
    });
    EXPECT_EQ(prompter.InputQuery(InputRequest{"Subpath", "Please enter a subdirectory for the results", "old"}),
              "new µ");
    WhenModal([](QWidget& widget) { dynamic_cast<QDialog&>(widget).reject(); });
    EXPECT_EQ(prompter.InputQuery(InputRequest{"Subpath", "p", "old"}), std::nullopt);
}

// Whom a prompt belongs to: the top-most modal window, also between two prompts that it asks; else a
// window kept on top (a wait box) rather than the active main window. Over an owner kept on top the
// prompt is kept on top too, so that the owner never covers it.
TEST(QtPrompter, APromptBelongsToTheTopMostModalWindowElseToAWindowKeptOnTop) {
    App();
    QtPrompter prompter;
    QWidget main;
    main.show();

    QDialog calibration(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    std::vector<std::pair<QWidget*, bool>> owners;  // each query's owner and whether it is kept on top
    auto answer = [&owners](const QString& text) {
        WhenModal([&owners, text](QWidget& widget) {
            owners.emplace_back(widget.parentWidget(), widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            auto& dialog = dynamic_cast<QInputDialog&>(widget);
            dialog.setTextValue(text);
            dialog.accept();
        });
    };
    WhenModal([&](QWidget& widget) {
        ASSERT_EQ(&widget, &calibration);
        answer("loud");
        EXPECT_EQ(prompter.InputQuery(InputRequest{"Target Level", "Please enter the current level", ""}), "loud");
        answer("80");  // asked again at once, while no window may be active
        EXPECT_EQ(prompter.InputQuery(InputRequest{"Target Level", "Please enter the current level", "loud"}), "80");
        calibration.accept();
    });
    calibration.exec();
    EXPECT_THAT(owners, ::testing::ElementsAre(std::make_pair(&calibration, true), std::make_pair(&calibration, true)));

    QDialog wait(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    wait.show();
    main.activateWindow();
    QApplication::processEvents();
    QWidget* owner = nullptr;
    bool keptOnTop = false;
    WhenModal([&](QWidget& widget) {
        owner = widget.parentWidget();
        keptOnTop = widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dynamic_cast<QMessageBox&>(widget).button(QMessageBox::No)->click();
    });
    EXPECT_EQ(prompter.Question("A result file already exists. Do you want to overwrite it", true), IDNO);
    EXPECT_EQ(owner, &wait);
    EXPECT_TRUE(keptOnTop);
}

TEST(QtPrompter, FileFiltersBecomeNameFilters) {
    EXPECT_THAT(QtPrompter::NameFilters("XML-file|*.xml"), ::testing::ElementsAre("XML-file (*.xml)"));
    EXPECT_THAT(QtPrompter::NameFilters("Filter Files|*.flt|All Files|*.*"),
                ::testing::ElementsAre("Filter Files (*.flt)", "All Files (*)"));
    EXPECT_THAT(QtPrompter::NameFilters("Sounds|*.wav;*.aiff"), ::testing::ElementsAre("Sounds (*.wav *.aiff)"));
    EXPECT_THAT(QtPrompter::NameFilters("Vorlix files (*.xml)|*.xml"), ::testing::ElementsAre("Vorlix files (*.xml)"));
    EXPECT_TRUE(QtPrompter::NameFilters("").empty());
}

}  // namespace
}  // namespace vorlix::platform
