// A fixture for the settings dialog against the real engine's Simulation driver: a dialog host over the
// engine wrapper, the application's dialogs that the settings dialog opens, and a scripted prompter.
#pragma once

#include <QTreeWidget>

#include <memory>

#include "FakeDialogHost.h"
#include "common/model/TQDFilters.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "engine/tests/RunFixture.h"
#include "platform/qt/tests/QtTestApp.h"

namespace vorlix::dialogs::test {

/// The settings dialog over a recording host with "filters.ini" of the test's profile.
class SettingsDialogFixture : public engine::test::RunFixture {
protected:
    /// Makes the dialog (hidden) after the sound settings were read.
    void MakeDialog() {
        dialogHost.filters = &filters;
        ASSERT_TRUE(rnv.ReadSettings(false, true)) << ::testing::PrintToString(window.errors);
        dialog = std::make_unique<TformSettings>(
            dialogHost, SettingsDialogs{triggerTest, calibration, calibrator, fileSel, fftEdit});
    }
    void TearDown() override {
        dialog.reset();
        RunFixture::TearDown();
    }
    /// Selects only the row of the list.
    static void SelectRow(QTreeWidget* list, int row) {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }

    QApplication& app = platform::test::App();
    std::shared_ptr<QueryRecordingPrompter> prompter = std::make_shared<QueryRecordingPrompter>();
    platform::ScopedPrompter scoped{prompter};
    FakeDialogHost dialogHost{rnv, store, settings.main};
    common::TQDFilters filters{tree.profile + "filters.ini", settings.main};
    TformTriggerTest triggerTest{dialogHost};
    TformCalibration calibration{dialogHost};
    TformCalibrationCalibrator calibrator{dialogHost};
    TformFileSel fileSel;
    TformFFTEdit fftEdit{dialogHost};
    std::unique_ptr<TformSettings> dialog;
};

}  // namespace vorlix::dialogs::test
