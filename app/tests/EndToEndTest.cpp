// A whole start of the program in a temporary program tree with the Simulation profile, in each window
// mode: the engine is bound at the first show, the fixed windows are made once, a second start hands
// its command line over, and closing saves the main window's layout and unloads the engine.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <fstream>

#include "AppTestSupport.h"
#include "app/ApplicationObjects.h"
#include "windows/TformVXUI.h"

namespace vorlix::app::test {
namespace {

struct ModeCase {
    const char* name;
    const char* mdi;
    const char* free;
    TformQuandor::WindowMode mode;
};

class EndToEndTest : public MainWindowTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    RuntimeFolder runtime;
};

TEST_P(EndToEndTest, StartHandOverAndClose) {
    const ModeCase mode = GetParam();
    WriteSetting("Settings", "MDI", mode.mdi);
    WriteSetting("Settings", "FreeWindows", mode.free);
    const std::string log = tree.root.path + "engine.log";
    ::setenv("MURVANEVX_LOG", log.c_str(), 1);

    int created = 0;
    QPointer<windows::TformVXUI> psth;
    {
        ApplicationObjects objects;
        TformQuandor& main = objects.formQuandor();
        main.SetDocumentCommands(&document);
        main.Hooks().createFixedWindows.push_back([&](TformQuandor& w) {
            ++created;
            psth = new windows::TformVXUI(&w, w, w.Action("miPSTH"), "formPSTH");
            w.AdoptFixedWindow(psth);
        });
        EXPECT_EQ(main.Mode(), mode.mode);
        main.show();
        main.show();
        EXPECT_TRUE(main.GetEngine().IsLoaded());
        EXPECT_EQ(created, 1);
        ASSERT_FALSE(psth.isNull());
        EXPECT_TRUE(main.Action("btnLoadTemplate")->isEnabled());
        EXPECT_FALSE(main.Action("btnRun")->isEnabled());
        EXPECT_TRUE(psth->isVisible());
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

        const std::string templateFile = tree.root.path + "Templates/demo.xml";
        SecondStart second(tree.bin);
        EXPECT_EQ(second.Run({"command=measure", "file=" + templateFile}, [&] { return !document.calls.empty(); }), 0);
        EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadTemplate " + templateFile}));

        main.resize(640, 480);
        EXPECT_TRUE(main.close());
    }
    ::unsetenv("MURVANEVX_LOG");
    EXPECT_TRUE(psth.isNull());
    EXPECT_EQ(ReadSetting("formQuandor", "Width"), "640");
    EXPECT_EQ(ReadSetting("formQuandor", "Height"), "480");
    EXPECT_EQ(ReadSetting("formQuandor", "Maximized"), "0");
    EXPECT_EQ(ReadSetting("formPSTH", "Visible"), "1");
    const std::string last = LastLine(log);
    EXPECT_NE(last.find("exit"), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(Modes, EndToEndTest,
                         ::testing::Values(ModeCase{"MDI", "1", "0", TformQuandor::WindowMode::MDI},
                                           ModeCase{"Docked", "0", "0", TformQuandor::WindowMode::Docked},
                                           ModeCase{"Free", "1", "1", TformQuandor::WindowMode::Free}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlix::app::test
