// A whole start of the program in a temporary program tree with the Simulation profile, in each window
// mode: the engine is bound at the first show, the fixed windows are made once, a second start hands
// its command line over, closing saves the main window's layout and unloads the engine, and every window
// keeps its place.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <fstream>

#include "AppTestSupport.h"
#include "app/ApplicationObjects.h"
#include "windows/TformVXUI.h"

namespace vorlix::app::test {
namespace {

// One window mode under test: a label used as the test name, the texts written to the "MDI" and
// "FreeWindows" settings before the start, and the mode the main window must report from them.
struct ModeCase {
    const char* name;
    const char* mdi;
    const char* free;
    TformQuandor::WindowMode mode;
};

// Each test below runs once per mode case, with that case's settings written into the profile
// before the program's objects are made.
class EndToEndTest : public MainWindowTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    RuntimeFolder runtime;
};

TEST_P(EndToEndTest, StartHandOverAndClose) {
    const ModeCase mode = GetParam();
    // The settings are written before ApplicationObjects is constructed, because the mode is
    // checked right after construction and before any show.
    WriteSetting("Settings", "MDI", mode.mdi);
    WriteSetting("Settings", "FreeWindows", mode.free);
    // The engine writes its log to this path; its last line must contain "exit" once the objects
    // are gone, which shows that closing unloaded the engine.
    const std::string log = tree.root.Path() + "engine.log";
    ::setenv("MURVANEVX_LOG", log.c_str(), 1);

    // created counts how often the fixed-window hook runs, and QPointer turns null when the window
    // is destroyed, so its deletion with the main window can be checked after the scope ends.
    int created = 0;
    QPointer<windows::TformVXUI> psth;
    {
        ApplicationObjects objects;
        TformQuandor& main = objects.formQuandor();
        main.SetDocumentCommands(&document);
        // The hook is added before the first show because the fixed windows are made during that
        // show.
        main.Hooks().createFixedWindows.push_back([&](TformQuandor& w) {
            ++created;
            psth = new windows::TformVXUI(&w, w, w.Action("miPSTH"), "formPSTH");
            w.AdoptFixedWindow(psth);
        });
        EXPECT_EQ(main.Mode(), mode.mode);
        main.show();
        // The second show must neither bind the engine again nor run the hook again, so created
        // stays at 1.
        main.show();
        EXPECT_TRUE(main.GetEngine().IsLoaded());
        EXPECT_EQ(created, 1);
        ASSERT_FALSE(psth.isNull());
        EXPECT_TRUE(main.Action("btnLoadTemplate")->isEnabled());
        // Right after the start, loading a template is enabled but Run is not.
        EXPECT_FALSE(main.Action("btnRun")->isEnabled());
        EXPECT_TRUE(psth->isVisible());
        // Where the fixed window lands depends on the mode: MDI and Docked wrap it in a
        // QMdiSubWindow whose area is named "mdi" or "scb", while Free keeps it a top-level window
        // parented to the main window and serving as its own frame.
        switch (mode.mode) {
            case TformQuandor::WindowMode::MDI:
            case TformQuandor::WindowMode::Docked: {
                auto* sub = qobject_cast<QMdiSubWindow*>(main.FrameOf(*psth));
                ASSERT_NE(sub, nullptr);
                EXPECT_EQ(sub->mdiArea()->objectName(), mode.mode == TformQuandor::WindowMode::MDI ? "mdi" : "scb");
                break;
            }
            case TformQuandor::WindowMode::Free:
                EXPECT_TRUE(psth->isWindow());
                EXPECT_EQ(psth->parentWidget(), &main);
                EXPECT_EQ(main.FrameOf(*psth), psth.data());
                break;
        }

        const std::string templateFile = tree.root.Path() + "Templates/demo.xml";
        SecondStart second(tree.bin);
        // The second start returns 0 once the document has recorded a call, and its command line
        // must arrive as exactly one LoadTemplate of the given file.
        EXPECT_EQ(second.Run({"command=measure", "file=" + templateFile}, [&] { return !document.calls.empty(); }), 0);
        EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadTemplate " + templateFile}));
        EXPECT_EQ(main.StatusText(), "");  // the refusal text belongs to refused hand-overs only

        // The size is set before closing so that the saved Width and Height can be checked as 640
        // and 480.
        main.resize(640, 480);
        EXPECT_TRUE(main.close());
    }
    ::unsetenv("MURVANEVX_LOG");
    // The objects were destroyed at the end of the block, so the fixed window must be gone with
    // them.
    EXPECT_TRUE(psth.isNull());
    EXPECT_EQ(ReadSetting("formQuandor", "Width"), "640");
    EXPECT_EQ(ReadSetting("formQuandor", "Height"), "480");
    EXPECT_EQ(ReadSetting("formQuandor", "Maximized"), "0");
    EXPECT_EQ(ReadSetting("formPSTH", "Visible"), "1");
    const std::string last = LastLine(log);
    EXPECT_NE(last.find("exit"), std::string::npos) << last;
}

// On a fresh profile no two windows open on one spot; a window then keeps the place it was given through
// hiding and showing it from the Windows menu, closing the measurement (a cluster window made again for
// the same pair) and a restart of the program.
TEST_P(EndToEndTest, WindowsKeepTheirPlaceThroughHideShowClearAndRestart) {
    const ModeCase mode = GetParam();
    WriteSetting("Settings", "MDI", mode.mdi);
    WriteSetting("Settings", "FreeWindows", mode.free);
    const QRect spikesPlace(57, 63, 345, 278);
    const QRect clusterPlace(131, 97, 333, 299);
    // The same steps run twice: the first start places the windows, and after the restart the same
    // places must come back from the saved profile without being set again.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "first start");
        ApplicationObjects objects;
        TformQuandor& main = objects.formQuandor();
        main.show();
        auto place = [&](QWidget* window) { return main.FrameOf(*window)->geometry(); };
        QWidget* spikes = main.findChild<QWidget*>("formSpikes");
        ASSERT_NE(spikes, nullptr);
        // Only on the fresh profile do the five windows get checked for distinct top-left corners
        // before the spikes window is moved.
        if (!restart) {
            std::vector<QPoint> spots;
            for (const char* name : {"formStimuli", "formSpikes", "formPSTH", "formSignalPSTH", "formEpocheWindow"}) {
                QWidget* window = main.findChild<QWidget*>(name);
                ASSERT_NE(window, nullptr) << name;
                const QPoint spot = place(window).topLeft();
                EXPECT_EQ(std::count(spots.begin(), spots.end(), spot), 0) << window->objectName().toStdString();
                spots.push_back(spot);
            }
            main.FrameOf(*spikes)->setGeometry(spikesPlace);
        }
        EXPECT_EQ(place(spikes), spikesPlace);
        // Each trigger toggles the window: the first hides its frame, the second shows it again,
        // and its place must be unchanged.
        main.Action("miSpikes")->trigger();
        EXPECT_FALSE(main.FrameOf(*spikes)->isVisible());
        main.Action("miSpikes")->trigger();
        EXPECT_TRUE(spikes->isVisible());
        EXPECT_EQ(place(spikes), spikesPlace);

        // The same arguments are used both times so that the window made again after clearing
        // belongs to the same pair.
        main.CreateClusterWindow(1, 0, 2);
        ASSERT_EQ(main.ClusterWindowList().size(), 1u);
        if (!restart) {
            main.FrameOf(*main.ClusterWindowList().front())->setGeometry(clusterPlace);
        }
        EXPECT_EQ(place(main.ClusterWindowList().front()), clusterPlace);
        main.ClearMeasurement();
        // Runs pending deferred deletions, so any window that clearing the measurement scheduled
        // for deletion is destroyed before the new one is made and counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.CreateClusterWindow(1, 0, 2);
        ASSERT_EQ(main.ClusterWindowList().size(), 1u);
        EXPECT_EQ(place(main.ClusterWindowList().front()), clusterPlace);
        EXPECT_TRUE(main.close());
    }
    // After both runs, the profile still holds the spikes window at the left edge 57 given by
    // spikesPlace, and shown.
    EXPECT_EQ(ReadSetting("formSpikes", "Left"), "57");
    EXPECT_EQ(ReadSetting("formSpikes", "Visible"), "1");
}

// Each case's name field becomes the suffix of the test names, for example
// EndToEndTest.StartHandOverAndClose/Free.
INSTANTIATE_TEST_SUITE_P(Modes, EndToEndTest,
                         ::testing::Values(ModeCase{"MDI", "1", "0", TformQuandor::WindowMode::MDI},
                                           ModeCase{"Docked", "0", "0", TformQuandor::WindowMode::Docked},
                                           ModeCase{"Free", "1", "1", TformQuandor::WindowMode::Free}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix::app::test
