// The whole-run fixture with the program's own objects: the main window made by ApplicationObjects, so
// that every window, dialog and hook is wired as the program wires it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MeasurementRunFixture.h"
#include "app/ApplicationObjects.h"
#include "common/levels/ProcessRandom.h"

namespace vorlix::app::test {

class ComposedRunTest : public MeasurementRunTest {
protected:
    static constexpr std::uint32_t kStimulusOrderSeed = 1;

    void TearDown() override {
        objects.reset();
        MeasurementRunTest::TearDown();
    }

    /// The program's objects with the main window shown (engine bound, windows made), the clock fast.
    TformQuandor& Open() {
        objects = std::make_unique<ApplicationObjects>(MainWindowOptions{std::string(), nullptr});
        TformQuandor& w = objects->formQuandor();
        w.SetDocumentCommands(nullptr);
        // The program seeds its random stimulus orders with the time; a test runs the same order every time.
        common::SeedProcessRandom(kStimulusOrderSeed);
        w.show();
        ConnectSimulation();
        return w;
    }

    /// Loads the template of the folder's run, runs it to the end and saves it; the saved document's path.
    std::string RunAndSave(TformQuandor& w, const std::string& folder) {
        LoadForRun(w, folder);
        w.btnRunClick();
        EXPECT_EQ(w.GetState(), 8) << Failures();
        EXPECT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
        return ResultFolder(folder) + "result_0001.xml";
    }

    std::unique_ptr<ApplicationObjects> objects;
};

}  // namespace vorlix::app::test
