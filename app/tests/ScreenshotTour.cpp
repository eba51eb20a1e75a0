// The screenshot tour: the real program in a temporary program tree on the Simulation driver, driven
// through a table of states in the three window modes, each window saved as a PNG and checked.
#include "ScreenshotTour.h"

#include <QApplication>
#include <QFontInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <map>
#include <utility>

#include "common/levels/ProcessRandom.h"
#include "windows/TformVXUI.h"

namespace vorlix::app::test {

namespace {

// Gives the text for the SCOPED_TRACE of RunPhase; a value outside the listed phases yields an
// empty name.
const char* PhaseName(TourPhase phase) {
    switch (phase) {
        case TourPhase::Empty: return "nothing loaded";
        case TourPhase::Loaded: return "template loaded";
        case TourPhase::Running: return "during a run";
        case TourPhase::Ended: return "after the run";
        case TourPhase::AfterDemo: return "after the demo";
    }
    return "";
}

}  // namespace

void TourScene::Shoot(QWidget& window, const std::string& name, const std::string& state,
                      const std::vector<ColourProbe>& probes) const {
    // The mode's name goes with each shot, so the same window in the three modes is kept apart.
    tour.Camera().Shoot(window, mode.name, name, state, probes);
}

void TourScene::WhileModal(const std::string& what, const std::function<void(QWidget&)>& act,
                           const std::function<void()>& open) const {
    // The action is registered before open runs, so it is in place when open shows the modal
    // window; its key joins the mode and what.
    TourPrompter::WhenModalShown(tour.Camera(), mode.name + "/" + what, act);
    open();
}

void TourScene::Fail(const std::string& text) const { tour.Camera().Fail(mode.name + ": " + text); }

// The font is set before the camera checks it; a missing font or a platform other than xcb is
// recorded as a failure rather than thrown, so the tour still runs and reports it at the end.
void ScreenshotTour::SetUp() {
    MeasurementRunTest::SetUp();
    QFont font = QApplication::font();
    font.setFamily("DejaVu Sans");
    QApplication::setFont(font);
    camera_ = std::make_unique<TourCamera>(VORLIX_SCREENSHOT_DIR, kScreen);
    if (QFontInfo(font).family() != "DejaVu Sans") {
        camera_->Fail("the DejaVu fonts are missing (font " + QFontInfo(font).family().toStdString() + ")");
    }
    if (QGuiApplication::platformName() != "xcb") {
        camera_->Fail("the tour needs the xcb platform, not " + QGuiApplication::platformName().toStdString());
    }
    // The free search's noise cache stays inside the tree.
    cacheHome_ = std::make_unique<platform::test::ScopedEnvironmentVariable>("XDG_CACHE_HOME", tree.root.Path() + "cache");
    // The tour prompter wraps the fixture's prompter and the camera, and the scope installs it for
    // the whole test.
    tourPrompter_ = std::make_shared<TourPrompter>(prompter, *camera_);
    tourScope_ = std::make_unique<platform::ScopedPrompter>(tourPrompter_);
}

void ScreenshotTour::TearDown() {
    // Teardown runs opposite to SetUp: the prompter scope goes first, so no prompt reaches the
    // camera once its index is written.
    tourScope_.reset();
    camera_->WriteIndex();
    // Camera failures become test failures only here, so a failed state does not stop later states
    // or modes.
    for (const std::string& failure : camera_->Failures()) {
        ADD_FAILURE() << failure;
    }
    cacheHome_.reset();
    MeasurementRunTest::TearDown();
}

bool ScreenshotTour::LoadTemplate(TformQuandor& main, const std::string& file, const std::string& folder) {
    std::filesystem::create_directories(ResultFolder(folder));
    main.ExecuteParameters(true, {"command=measure", "file=" + file, "resultpath=" + folder});
    // State 1 after the measure command means the template loaded; otherwise the prompter's
    // failures go into the message and false is returned.
    if (main.GetState() != 1) {
        camera_->Fail("loading " + file + " left state " + std::to_string(main.GetState()) + ": " + Failures());
        return false;
    }
    return true;
}

void ScreenshotTour::RunPhase(const TourScene& scene, TourPhase phase, const std::vector<TourState>& states) {
    for (const TourState& state : states) {
        // States of other phases are skipped, and a state without everyMode runs only in MDI mode.
        if (state.phase != phase || (!state.everyMode && scene.mode.mode != TformQuandor::WindowMode::MDI)) {
            continue;
        }
        if (!state.script) {
            if (scene.mode.mode == TformQuandor::WindowMode::MDI) {
                // A state without a script is noted once, in the MDI pass, with its reason or "no
                // script".
                camera_->NoteMissing(state.name, state.missing != nullptr ? state.missing : "no script");
            }
            continue;
        }
        SCOPED_TRACE(scene.mode.name + " " + state.name + " (" + PhaseName(phase) + ")");
        // The failure count is taken before the script runs, so failures it adds can be told
        // apart.
        const std::size_t failures = camera_->Failures().size();
        try {
            state.script(scene);
        } catch (const std::exception& error) {
            // An exception from a script becomes a failure, so the following states still run.
            camera_->Fail(scene.mode.name + ": " + error.what());
        }
        // The loop with break works as an if: one line naming the state is added when the script
        // added at least one failure.
        for (std::size_t i = failures; i < camera_->Failures().size(); ++i) {
            camera_->Fail("  in state '" + std::string(state.name) + "'");
            break;
        }
    }
}

void ScreenshotTour::CheckPlacement(const TourScene& scene) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            camera_->CheckOnScreen(*window, kScreen,
                                   scene.mode.name + ": top-level window " + window->objectName().toStdString());
        }
    }
    std::vector<QWidget*> analysis{&scene.main};
    for (QWidget* window : scene.main.findChildren<windows::TformVXUI*>()) {
        // A window hidden both relative to the main window and on screen is skipped.
        if (!window->isVisibleTo(&scene.main) && !window->isVisible()) {
            continue;
        }
        const std::string what = scene.mode.name + ": " + window->objectName().toStdString();
        QWidget* frame = scene.main.FrameOf(*window);
        auto* sub = qobject_cast<QMdiSubWindow*>(frame);
        // In MDI mode each analysis window must sit in the sub-window area "mdi", in Docked mode
        // in "scb", and in Free mode it must be its own window parented to the main window.
        switch (scene.mode.mode) {
            case TformQuandor::WindowMode::MDI:
            case TformQuandor::WindowMode::Docked: {
                const char* area = scene.mode.mode == TformQuandor::WindowMode::MDI ? "mdi" : "scb";
                if (sub == nullptr || sub->mdiArea() == nullptr || sub->mdiArea()->objectName() != area) {
                    camera_->Fail(what + ": not a sub-window of '" + area + "'");
                }
                break;
            }
            case TformQuandor::WindowMode::Free:
                if (!window->isWindow() || window->parentWidget() != &scene.main) {
                    camera_->Fail(what + ": not a top-level window of the main window");
                }
                break;
        }
    }
}

void ScreenshotTour::FreshStart(const TourMode& mode) {
    {
        // The layouts an earlier mode saved go: every window starts where the program puts it.
        platform::IniFile ini(tree.profile + common::kMainIniName);
        // Every section with a Left key is erased, so each window starts at the place the program
        // chooses for it.
        for (const std::string& section : ini.ReadSections()) {
            if (ini.ValueExists(section, "Left")) {
                ini.EraseSection(section);
            }
        }
    }
    MainWindowOptions options;
    options.handoverSocket = "";
    ApplicationObjects objects(std::move(options));
    TformQuandor& main = objects.formQuandor();
    main.show();
    QApplication::processEvents();
    const TourScene scene{*this, main, objects, mode};
    const std::string what = mode.name + " first start: ";
    // Windows are keyed by the global top-left corner of their frame; a second window at the same
    // corner fails, naming the window already there.
    std::map<std::pair<int, int>, std::string> spots;
    for (QWidget* window : main.findChildren<windows::TformVXUI*>()) {
        if (!window->isVisible()) {
            continue;
        }
        const QPoint spot = Framed(scene, *window).mapToGlobal(QPoint(0, 0));
        const auto [held, fresh] = spots.emplace(std::make_pair(spot.x(), spot.y()), window->objectName().toStdString());
        if (!fresh) {
            camera_->Fail(what + window->objectName().toStdString() + " opens on the spot of " + held->second);
        }
    }
    scene.Shoot(main, "first-start", "the first start on a fresh profile: no two windows on one spot");
    // Nothing but the program places windows here: one hidden and shown again comes back where it was.
    QWidget& spikes = Framed(scene, *main.findChild<QWidget*>("formSpikes"));
    const QPoint before = spikes.mapToGlobal(QPoint(0, 0));
    // Two triggers of the spike window's menu action should return it to where it started, visible
    // and at the same corner.
    for (int toggle = 0; toggle < 2; ++toggle) {
        main.Action("miSpikes")->trigger();
        QApplication::processEvents();
    }
    if (!spikes.isVisible() || spikes.mapToGlobal(QPoint(0, 0)) != before) {
        camera_->Fail(what + "the spike window did not come back to its place after hiding and showing");
    }
    if (!main.close()) {
        camera_->Fail(what + "the main window refused to close");
    }
}

void ScreenshotTour::Tour(const TourMode& mode, const std::vector<TourState>& states) {
    // The mode is written before FreshStart, so the first start already uses that mode.
    WriteSetting("Settings", "MDI", mode.mdi);
    WriteSetting("Settings", "FreeWindows", mode.free);
    FreshStart(mode);
    // A user's layout: the analysis windows side by side instead of all at the first-start place.
    struct Tile {
        const char* form;
        int left, top, width, height;
    };
    // These geometries are written after FreshStart has closed its objects, so the objects made
    // below start with them.
    for (const Tile& tile : {Tile{"formEpocheWindow", 0, 0, 700, 430}, Tile{"formSpikes", 700, 0, 350, 300},
                             Tile{"formPSTH", 1050, 0, 350, 300}, Tile{"formSignalPSTH", 700, 300, 700, 260},
                             Tile{"formStimuli", 0, 430, 700, 350}, Tile{"Cluster_Peak1_Peak2", 700, 560, 400, 260},
                             Tile{"formBatch", 100, 100, 640, 300}, Tile{"formSearchFree", 150, 100, 700, 450},
                             Tile{"Param_Frequency_Level_1", 0, 0, 520, 420},
                             Tile{"Param_Frequency_Response", 0, 420, 520, 330},
                             Tile{"formBubbleData", 520, 0, 560, 500}, Tile{"formVectorStrength", 1080, 0, 320, 330},
                             Tile{"formSearchParam", 520, 500, 520, 400}}) {
        WriteSetting(tile.form, "Left", std::to_string(tile.left));
        WriteSetting(tile.form, "Top", std::to_string(tile.top));
        WriteSetting(tile.form, "Width", std::to_string(tile.width));
        WriteSetting(tile.form, "Height", std::to_string(tile.height));
        WriteSetting(tile.form, "Visible", "1");
    }
    // Each mode has its own engine log, so the exit check below reads only this mode's run.
    const std::string log = tree.root.Path() + "engine-" + mode.name + ".log";
    ::setenv("MURVANEVX_LOG", log.c_str(), 1);
    {
        MainWindowOptions options;
        options.handoverSocket = "";
        ApplicationObjects objects(std::move(options));
        TformQuandor& main = objects.formQuandor();
        main.setGeometry(10, 30, 1400, 900);
        main.show();
        main.setGeometry(10, 30, 1400, 900);
        // A fixed seed makes anything drawn from the process random come out the same in every
        // run.
        common::SeedProcessRandom(1);
        // RTLD_NOLOAD only finds the engine library the program has already loaded, so a null
        // handle fails the test; dlclose drops only the reference this dlopen took.
        void* handle = ::dlopen((tree.bin + engine::EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
        ::dlclose(handle);
        Control("command=reset");
        Control(kRunClockCommand);
        QApplication::processEvents();
        const TourScene scene{*this, main, objects, mode};

        RunPhase(scene, TourPhase::Empty, states);

        LoadForRun(main, "tour-" + mode.name);
        RunPhase(scene, TourPhase::Loaded, states);

        int drained = 0;
        main.EpocheDrained = [&](int) {
            // The counter reaches kPresentations / 2 exactly once, so the running phase is shot
            // once, halfway through the run.
            if (++drained != kPresentations / 2) {
                return;
            }
            // The engine's clock stands still while the windows are grabbed, so the queue cannot run dry.
            main.GetEngine().SendCommand("pause", engine::CommandParams().Add("value", 1));
            QApplication::processEvents();
            CheckPlacement(scene);
            RunPhase(scene, TourPhase::Running, states);
            main.GetEngine().SendCommand("pause", engine::CommandParams().Add("value", 0));
        };
        main.btnRunClick();
        // The callback is cleared right after the run, so it cannot fire later, once the local
        // counter it captures has gone out of scope.
        main.EpocheDrained = nullptr;
        Control("command=fault;clear=1");
        // Fewer drained epochs than half means the running phase was never reached.
        if (drained < kPresentations / 2) {
            camera_->Fail(mode.name + ": the run ended after " + std::to_string(drained) + " epochs in state " +
                          std::to_string(main.GetState()));
        }
        RunPhase(scene, TourPhase::Ended, states);
        RunPhase(scene, TourPhase::AfterDemo, states);

        // The unsaved-change question is expected with the answer No, only when the document was
        // modified, so the close below can go through.
        if (main.IsModified()) {
            tourPrompter_->Expect(platform::PromptKind::Question, "The measurement was changed since last saving",
                                  ButtonAnswer(platform::IDNO));
        }
        if (!main.close()) {
            camera_->Fail(mode.name + ": the main window refused to close");
        }
    }
    ::unsetenv("MURVANEVX_LOG");
    // After the objects are destroyed, any visible top-level window is left over from this mode.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            camera_->Fail(mode.name + ": still open after closing: " + window->metaObject()->className() + " " +
                          window->objectName().toStdString());
        }
    }
    const std::string last = LastLine(log);
    // The last line of the engine log must contain "exit", or the engine was not unloaded at the
    // end.
    if (last.find("exit") == std::string::npos) {
        camera_->Fail(mode.name + ": the engine did not exit (last log line '" + last + "')");
    }
}

TEST_F(ScreenshotTour, EveryWindowInEveryMode) {
    const std::vector<TourState> states = TourStates();
    // The modes differ only in the MDI and FreeWindows values written and in the window mode
    // CheckPlacement expects; the free mode also writes MDI as 1.
    for (const TourMode& mode : {TourMode{"mdi", "1", "0", TformQuandor::WindowMode::MDI},
                                 TourMode{"docked", "0", "0", TformQuandor::WindowMode::Docked},
                                 TourMode{"free", "1", "1", TformQuandor::WindowMode::Free}}) {
        Tour(mode, states);
    }
}

}  // namespace vorlix::app::test
