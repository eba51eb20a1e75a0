// The application's objects over the Simulation, for tests of the dialogs as the program makes them.
#pragma once

#include <memory>
#include <string>

#include "MeasurementRunFixture.h"
#include "app/ApplicationObjects.h"
#include "app/core/ManualTimer.h"

namespace vorlix::app::test {

/// The objects of the program (main window shown, its windows made) bound to the Simulation, with the
/// sound settings read as the settings menu reads them.
class ProgramDialogsTest : public MeasurementRunTest {
protected:
    void SetUp() override {
        MeasurementRunTest::SetUp();
        StartProgram();
        ConnectSimulation();
        ASSERT_TRUE(Main().GetEngine().ReadSettings(true, true)) << Main().GetEngine().LastError;
    }
    /// Makes the objects anew, as a start of the program does, and shows the main window.
    void StartProgram() {
        objects.reset();
        MainWindowOptions options;
        options.handoverSocket = std::string();
        options.statusTimer = std::make_unique<ManualTimer>();
        objects = std::make_unique<ApplicationObjects>(std::move(options));
        Main().SetDocumentCommands(&document);
        Main().show();
    }
    void TearDown() override {
        objects.reset();
        MeasurementRunTest::TearDown();
    }

    /// The main window.
    TformQuandor& Main() { return objects->formQuandor(); }

    std::unique_ptr<ApplicationObjects> objects;
};

}  // namespace vorlix::app::test
