// The tour's states of the calibration, equalisation and settings dialogs and of the filter display.
#pragma once

#include <functional>

#include "ScreenshotTour.h"

namespace vorlix::app::test {

/// The Simulation as the tour starts it: reset, fast clock.
void RestoreSimulation(const TourScene& scene);
/// Lets events run for the time.
void Settle(int ms);
/// Lets events run until done holds; false after timeoutMs.
bool SettleUntil(const std::function<bool()>& done, int timeoutMs);

/// The settings dialog: general page, sound page with the output list's pop-up menu, in-situ page.
void SettingsPages(const TourScene& scene);
/// The channel selection and the equalisation file selection.
void ChannelAndFileSelection(const TourScene& scene);
/// The trigger test while it counts.
void TriggerTest(const TourScene& scene);
/// The manual level calibration.
void ManualCalibration(const TourScene& scene);
/// The calibrator dialog at its three steps.
void CalibratorSteps(const TourScene& scene);
/// The FFT editor in mode 0 after Calc with smoothing.
void FFTEditorMode0(const TourScene& scene);
/// The FFT editor in mode 3 (in-situ) at its "Start" prompt.
void FFTEditorMode3(const TourScene& scene);
/// The filter display window of a Vis plug-in with both spectra.
void FilterDisplay(const TourScene& scene);

}  // namespace vorlix::app::test
