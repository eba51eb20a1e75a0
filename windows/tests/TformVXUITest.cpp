// The analysis-window base: construction order, menu item, close to hidden, layout on show and at the end.
#include "windows/TformVXUI.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

using Calls = std::vector<std::string>;

// Each test gets an owner widget and a placement that records its calls as strings, so their order
// can be checked.
class TformVXUITest : public ::testing::Test {
protected:
    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
};

TEST_F(TformVXUITest, WithMenuItemTakesLayoutThenSavedVisibilityAndIsFoundThroughTheItem) {
    QAction item("PSTH");
    item.setCheckable(true);
    placement.visible["formPSTH"] = true;
    TformVXUI window(&owner, placement, &item, "formPSTH");
    // Construction embeds the window and loads its layout under the given name. Only then does it
    // apply the saved visibility, which here checks the menu item.
    EXPECT_EQ(placement.calls, (Calls{"Embed", "Load formPSTH", "Visibility formPSTH"}));
    EXPECT_TRUE(item.isChecked());
    // The window can be found back through its menu item, while any other item or null gives
    // nullptr.
    EXPECT_EQ(TformVXUI::FromMenuItem(&item), &window);
    QAction other("other");
    EXPECT_EQ(TformVXUI::FromMenuItem(&other), nullptr);
    EXPECT_EQ(TformVXUI::FromMenuItem(nullptr), nullptr);
}

TEST_F(TformVXUITest, WithoutMenuItemOnlyAHelpContextInMDIModeShowsItAsMDIChild) {
    struct Row {
        int helpContext;
        bool mdi;
        bool free;
        bool shown;
    };
    // Only help context 1, with MDI mode on and free mode off, shows the window. The layout is
    // loaded under Cluster_1_2 rather than formX.
    const Row rows[] = {{0, true, false, false}, {1, true, false, true}, {1, false, false, false}, {1, true, true, false}};
    for (const auto& row : rows) {
        test::RecordingPlacement modes;
        modes.mdi = row.mdi;
        modes.free = row.free;
        TformVXUI window(&owner, modes, nullptr, "formX", "Cluster_1_2", row.helpContext);
        Calls expected{"Embed", "Load Cluster_1_2"};
        if (row.shown) {
            expected.push_back("Show 1 1");
        }
        EXPECT_EQ(modes.calls, expected) << "help " << row.helpContext << " mdi " << row.mdi << " free " << row.free;
    }
}

TEST_F(TformVXUITest, CloseUnchecksSavesAndHidesWithoutDestroying) {
    owner.show();
    QAction item("Spikes");
    item.setCheckable(true);
    auto window = std::make_unique<TformVXUI>(&owner, placement, &item, "formSpikes");
    QPointer<TformVXUI> alive(window.get());
    ASSERT_TRUE(window->isVisible());
    placement.calls.clear();

    // close returns false: the layout is saved, the window is hidden through placement and the
    // item is unchecked. After processEvents the QPointer is still set, so the window was not
    // deleted.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(placement.calls, (Calls{"Save formSpikes", "Show 0 1"}));
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(window->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(alive);

    // Shown again, it takes the layout saved at closing.
    placement.calls.clear();
    placement.ShowChildWindow(*window, true, true);
    // The show comes before the load.
    EXPECT_EQ(placement.calls, (Calls{"Show 1 1", "Load formSpikes"}));

    placement.calls.clear();
    window.reset();
    // Destruction saves once more and clears the item's data, so the item keeps nothing of the
    // destroyed window.
    EXPECT_EQ(placement.calls, (Calls{"Save formSpikes"}));
    EXPECT_FALSE(item.data().isValid());
}

TEST_F(TformVXUITest, MousePressOnContentsAddedLaterRaisesTheWindow) {
    owner.show();
    TformVXUI window(&owner, placement, nullptr, "formStimuli");
    auto* layout = new QVBoxLayout(&window);
    auto* inner = new QWidget;
    auto* button = new QPushButton("x", inner);
    layout->addWidget(inner);
    placement.calls.clear();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), button->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // The button was added after construction, yet a press on it still raises the window.
    EXPECT_EQ(placement.calls, (Calls{"Raise"}));
}

}  // namespace
}  // namespace vorlix::windows
