// The screenshot tour: the real program in a temporary program tree on the Simulation driver, driven
// through a table of states, each window saved as a PNG and checked.
#pragma once

#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MeasurementRunFixture.h"
#include "TourCamera.h"
#include "TourPrompter.h"
#include "app/ApplicationObjects.h"
#include "platform/core/tests/ScopedEnvironment.h"

namespace vorlix::app::test {

/// A window mode of the tour.
struct TourMode {
    std::string name;  ///< folder of its pictures
    const char* mdi;   ///< [Settings] "MDI"
    const char* free;  ///< [Settings] "FreeWindows"
    TformQuandor::WindowMode mode;
};

/// When a state is shown: the program before anything is loaded, with the demo template loaded, during
/// the run of the demo, after the run has ended, or after the demo is done with (a state's script may
/// load other templates or leave the engine as the demo would not find it).
enum class TourPhase { Empty, Loaded, Running, Ended, AfterDemo };

class ScreenshotTour;

/// What a state's script works with.
struct TourScene {
    ScreenshotTour& tour;
    TformQuandor& main;
    ApplicationObjects& objects;
    const TourMode& mode;

    /// Grabs the window under the name in the mode's folder (see TourCamera::Shoot).
    void Shoot(QWidget& window, const std::string& name, const std::string& state,
               const std::vector<ColourProbe>& probes = {}) const;
    /// Opens a modal window with open (which returns when it closed); once it is shown, act runs on it
    /// (it grabs and closes it).
    void WhileModal(const std::string& what, const std::function<void(QWidget&)>& act,
                    const std::function<void()>& open) const;
    /// Records a failure naming the state's step.
    void Fail(const std::string& text) const;
};

/// One state of the tour: its phase, whether it is shown in every mode or in MDI mode only, and the
/// script that brings the windows into the state and grabs them. A state without a script is listed in
/// the index as not shown yet, with the reason.
struct TourState {
    const char* name;
    TourPhase phase;
    bool everyMode;
    std::function<void(const TourScene&)> script;
    const char* missing = nullptr;
};

/// The frame the window management put around an analysis window (the window itself in free mode).
QWidget& Framed(const TourScene& scene, QWidget& window);

/// The states of the tour, in order (TourStates.cpp).
std::vector<TourState> TourStates();

/// The fixture: the demo fixture of the whole-run tests, its pictures below the build tree's screenshots
/// folder, real boxes through the tour's prompter.
class ScreenshotTour : public MeasurementRunTest {
public:
    /// The screen the tour runs on.
    static constexpr QRect kScreen{0, 0, 1600, 1000};

    /// The camera.
    TourCamera& Camera() { return *camera_; }
    /// The prompter (real boxes, scripted answers).
    TourPrompter& Prompter() { return *tourPrompter_; }
    /// Sends a control command to the Simulation driver.
    bool Simulation(const std::string& command) { return Control(command); }
    /// The template folder of the tree.
    const std::string& TemplateFolder() const { return templates; }
    /// The program folder of the tree (with a trailing '/').
    const std::string& ProgramFolder() const { return tree.bin; }
    /// The root folder of the tree.
    const std::string& Root() const { return tree.root.Path(); }
    /// Loads a template through the command line into a fresh result folder; false (and a failure)
    /// when the main window is not in state 1 afterwards.
    bool LoadTemplate(TformQuandor& main, const std::string& file, const std::string& folder);

protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs every state of the table in the mode.
    void Tour(const TourMode& mode, const std::vector<TourState>& states);

private:
    void RunPhase(const TourScene& scene, TourPhase phase, const std::vector<TourState>& states);
    void CheckPlacement(const TourScene& scene);
    /// A start of the program on the profile as it is before any window was placed: the first-start
    /// picture, no two windows on one spot, and a window that comes back to its place after hiding.
    void FreshStart(const TourMode& mode);

    std::unique_ptr<TourCamera> camera_;
    std::shared_ptr<TourPrompter> tourPrompter_;
    std::unique_ptr<platform::ScopedPrompter> tourScope_;
    std::unique_ptr<platform::test::ScopedEnvironmentVariable> cacheHome_;
};

}  // namespace vorlix::app::test
