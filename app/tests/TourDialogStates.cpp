// The tour's states of the calibration, equalisation and settings dialogs and of the filter display.
#include "TourDialogStates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "TourProbes.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSelectChannel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "dialogs/core/FilterCurves.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "plugin/display/TfrmEqInput.h"

namespace vorlix::app::test {

namespace {

using platform::PromptKind;


// The dialogs the settings dialog calls, over the main window.
// The sound settings read as the engine set-ups read them.
bool ReadSoundSettings(const TourScene& scene) {
    // Failing to read the settings records the engine's LastError and returns false, so the
    // calling state stops before opening any dialog.
    if (!scene.main.GetEngine().ReadSettings(true, true)) {
        scene.Fail("the sound settings cannot be read: " + scene.main.GetEngine().LastError);
        return false;
    }
    return true;
}

}  // namespace

void RestoreSimulation(const TourScene& scene) {
    // The FFT editor states call this last, after switching the Simulation to their own scene.
    scene.tour.Simulation("command=reset");
    scene.tour.Simulation(kRunClockCommand);
}

// Lets events run for the time.
void Settle(int ms) {
    // Events run in slices of at most 10 ms with a 2 ms sleep between them, so timers and repaints
    // proceed while the tour waits. The wait may run past ms by one slice.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Lets events run until done holds; false after timeoutMs.
bool SettleUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // done is always tested at least once, and a condition that already holds returns at once
    // without running events.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void SettingsPages(const TourScene& scene) {
    if (!ReadSoundSettings(scene)) {
        return;
    }
    dialogs::TformSettings* made = scene.objects.formSettings();
    if (made == nullptr) {
        scene.Fail("the settings dialog was not made with the main window's windows");
        return;
    }
    dialogs::TformSettings& settings = *made;
    // Prepare runs before each show, and again after the mode switch, so the dialog shows the
    // lists of the current mode. show() instead of exec() leaves the tour in control without a
    // modal loop.
    settings.Prepare();
    settings.show();
    // The page is set explicitly rather than left at whichever page was current before.
    settings.pc->setCurrentIndex(0);
    Settle(20);
    scene.Shoot(settings, "settings-general", "General Settings");
    settings.pc->setCurrentIndex(1);
    Settle(20);
    scene.Shoot(settings, "settings-sound", "Sound Settings, normal mode");
    // The first row is selected and the menus are updated before the pop-up opens, so its actions
    // are enabled for that row. The menu opens at that row's centre and is shot as its own window.
    settings.SelectOutputItem(0);
    settings.UpdateMenus();
    QTreeWidget* list = settings.lvOutput;
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    settings.mnuOutputPopup->popup(list->viewport()->mapToGlobal(row.center()));
    Settle(20);
    scene.Shoot(*settings.mnuOutputPopup, "settings-output-menu", "the output list's pop-up menu");
    // The menu and the dialog are hidden before the mode changes, so the next Prepare starts from
    // a hidden dialog.
    settings.mnuOutputPopup->hide();
    settings.hide();

    scene.main.SetInSituMode(true, true);
    settings.Prepare();
    settings.show();
    settings.pc->setCurrentIndex(1);
    Settle(20);
    scene.Shoot(settings, "settings-sound-insitu", "Sound Settings, in-situ mode");
    // Rejecting closes the dialog, and normal mode is restored so that later states start from it.
    settings.reject();
    scene.main.SetInSituMode(false, true);
}

void ChannelAndFileSelection(const TourScene& scene) {
    dialogs::TformSelectChannel channel(&scene.main);
    channel.SetNames({"Speaker Left", "Speaker Right", "Monitor"});
    // WhileModal runs the step once the dialog shows while exec() blocks, and reject() in the step
    // ends that exec().
    scene.WhileModal(
        "channel selection",
        [&](QWidget& shown) {
            scene.Shoot(shown, "select-channel", "three output channels");
            channel.reject();
        },
        [&] { channel.exec(); });

    // The two tone files give the file list two entries to show; selecting row 0 makes the picture
    // show a selection.
    const std::string folder = scene.tour.Root() + "equalisations/";
    std::filesystem::create_directories(folder);
    WriteTone(folder + "flat_left.wav", {1000});
    WriteTone(folder + "room_right.wav", {1000});
    dialogs::TformFileSel files(&scene.main);
    files.DeviceSampleRate = kRate;
    files.SetDirectory(folder);
    scene.WhileModal(
        "equalisation file selection",
        [&](QWidget& shown) {
            files.flb->setCurrentRow(0);
            scene.Shoot(shown, "select-equalisation-file", "two impulse responses, one selected");
            files.reject();
        },
        [&] { files.exec(); });
}

void TriggerTest(const TourScene& scene) {
    if (!ReadSoundSettings(scene)) {
        return;
    }
    dialogs::TformTriggerTest& dialog = scene.objects.formTriggerTest();
    scene.WhileModal(
        "trigger test",
        [&](QWidget& shown) {
            // The test must count more than two detected triggers within 10 s. On timeout the
            // failure is recorded, but the picture is still taken.
            if (!SettleUntil([&] { return dialog.LastDetected > 2; }, 10000)) {
                scene.Fail("the trigger test counted no triggers");
            }
            scene.Shoot(shown, "trigger-test", "counting played and detected triggers");
            dialog.btnOk->click();
        },
        [&] { dialog.Execute("Trigger Out", "Trigger In"); });
    // After Ok the main window's state must be back at 0.
    if (scene.main.GetState() != 0) {
        scene.Fail("the trigger test left state " + std::to_string(scene.main.GetState()));
    }
}

void ManualCalibration(const TourScene& scene) {
    if (!ReadSoundSettings(scene)) {
        return;
    }
    if (!scene.main.GetEngine().InitCalibration(0, false)) {
        scene.Fail("no calibration set-up: " + scene.main.GetEngine().LastError);
        return;
    }
    dialogs::TformCalibration& dialog = scene.objects.formCalibration();
    scene.WhileModal(
        "manual calibration",
        [&](QWidget& shown) {
            // The picture's caption reads the slider value -200 as -20 dB. The 50 ms settle lets
            // the dialog redraw before the grab.
            dialog.tb->setValue(-200);
            Settle(50);
            scene.Shoot(shown, "calibration", "manual level calibration at -20 dB");
            dialog.btnCancel->click();
        },
        [&] { dialog.Execute(nullptr, true); });
}

void CalibratorSteps(const TourScene& scene) {
    if (!ReadSoundSettings(scene)) {
        return;
    }
    // The averaging time is set to 1 before the set-up, and the level prompt is answered "94".
    scene.main.GetIni().WriteInteger("Settings", "CalibratorAvgSeconds", 1);
    if (!scene.main.GetEngine().InitCalibration(0, true)) {
        scene.Fail("no calibrator set-up: " + scene.main.GetEngine().LastError);
        return;
    }
    dialogs::TformCalibrationCalibrator& dialog = scene.objects.formCalibrationCalibrator();
    scene.tour.Prompter().Expect(PromptKind::Input, "Please enter the output level of your calibrator",
                                 [] {
                                     platform::ScriptedAnswer answer;
                                     answer.text = "94";
                                     return answer;
                                 }(),
                                 scene.mode.name, "calibrator-level", "the calibrator's output level");
    int result = -1;
    scene.WhileModal(
        "calibrator",
        [&](QWidget& shown) {
            // Each pass checks that the dialog reports the expected step. It then shoots, switches
            // the calibrator signal on at step 0 and off at steps 1 and 2, waits 60 ms and clicks
            // Ok. A wrong step cancels, which leaves result other than Accepted.
            const std::pair<int, const char*> steps[] = {{0, "Start"}, {1, "Proceed"}, {2, "Ok"}};
            for (const auto& [step, caption] : steps) {
                if (dialog.Step() != step) {
                    scene.Fail(std::string("the calibrator is not at step ") + caption);
                    dialog.btnCancel->click();
                    return;
                }
                scene.Shoot(shown, std::string("calibrator-") + std::to_string(step), std::string("at \"") + caption + "\"");
                scene.tour.Simulation(std::string("command=calibrator;input=Reference Mic;on=") + (step == 0 ? "1" : "0"));
                Settle(60);
                dialog.btnOk->click();
            }
        },
        [&] { result = dialog.Execute(nullptr, true); });
    // result starts at -1, so a dialog that never returned Accepted fails here.
    if (result != QDialog::Accepted) {
        scene.Fail("the calibrator did not end with Ok");
    }
}

void FFTEditorMode0(const TourScene& scene) {
    if (!ReadSoundSettings(scene)) {
        return;
    }
    // A speaker with a resonance, so that the filter has a shape to smooth.
    std::ofstream(scene.tour.ProgramFolder() + "MurvaneVX.ini") << "[Scene Peak]\nOut:Speaker Left.Response=peak:2500:8:2\n";
    if (!scene.tour.Simulation("command=scene;name=Peak")) {
        scene.Fail("the Simulation has no scene Peak");
    }
    dialogs::TformFFTEdit& editor = scene.objects.formFFTEdit();
    scene.WhileModal(
        "FFT editor",
        [&](QWidget& shown) {
            // The editor looks up its filter plug-in after it opens; without one after 20 s, the
            // state cancels.
            if (!SettleUntil([&] { return editor.FilterFunc != nullptr; }, 20000)) {
                scene.Fail("the FFT editor found no filter plug-in");
                editor.btnCancel->click();
                return;
            }
            editor.tbtnPlay->click();
            Settle(100);
            editor.Calc();
            editor.cbExpertMode->setChecked(true);
            editor.tbSmooth->setValue(3);
            Settle(50);
            // The smoothed curve is drawn over the raw one: the raw curve shows where they part.
            ColourProbe raw = LineProbe(*editor.Chart, *editor.RawFilterSeries, kLime, "raw filter");
            const ColourProbe smoothed = LineProbe(*editor.Chart, *editor.FilterSeriesL, kRed, "smoothed filter");
            std::vector<QPointF> apart;
            // The two curves' pixels are paired by position, up to the shorter list. The raw probe
            // keeps only pairs more than 4 px apart, because elsewhere the smoothed curve covers
            // the raw one.
            for (std::size_t i = 0; i < raw.pixels.size() && i < smoothed.pixels.size(); ++i) {
                if (std::abs(raw.pixels[i].y() - smoothed.pixels[i].y()) > 4) {
                    apart.push_back(raw.pixels[i]);
                }
            }
            raw.pixels = apart;
            // The curves are drawn on a black plot area (the band's grey shapes cover its two ends).
            std::vector<ColourProbe> probes{smoothed, PlotFillProbe(*editor.Chart, Qt::black, "black plot area")};
            // When the curves never part, no raw probe is added, so the raw curve is not required
            // to show anywhere.
            if (!apart.empty()) {
                probes.push_back(raw);
            }
            scene.Shoot(shown, "fft-editor-0", "mode 0 after Calc, smoothing p = 3", probes);
            // Playback is stopped before the cancel.
            editor.tbtnStop->click();
            editor.btnCancel->click();
        },
        [&] { editor.Execute(0, 0); });
    RestoreSimulation(scene);
}

void FFTEditorMode3(const TourScene& scene) {
    TformQuandor& main = scene.main;
    main.SetInSituMode(true, true);
    // Each early return switches back to normal mode.
    if (!ReadSoundSettings(scene)) {
        main.SetInSituMode(false, true);
        return;
    }
    // A calibrated probe microphone for Speaker Left: a flat correction over its band.
    engine::QDRNV& engine = main.GetEngine();
    const std::string section = engine.GetProbeMicSection("Speaker Left");
    if (section.empty()) {
        scene.Fail("Speaker Left has no in-situ input");
        main.SetInSituMode(false, true);
        return;
    }
    // There are half the FFT length points, at least 1, spaced df apart. For example, 44100 Hz
    // over an FFT length of 1024 gives about 43.07 Hz per point. The rate falls back to 44100 Hz
    // when the stimulus rate is not positive.
    const int points = std::max(engine.FFTLen / 2, 1);
    const double rate = main.StimulusSampleRate() > 0 ? main.StimulusSampleRate() : 44100.0;
    const float df = static_cast<float>(rate / std::max(engine.FFTLen, 1));
    platform::IniFile& filters = main.Filters().Ini();
    // A gain of 1.0 at every point between 100 and 16000 Hz gives the probe microphone a flat
    // correction. The section is erased again after the dialog closes.
    filters.ReplaceSection(section, dialogs::FilterSectionValues(std::vector<double>(static_cast<std::size_t>(points), 1.0),
                                                                 100, 16000, df, "RMS@100dB", "-30"));
    const std::string prompt =
        "Please connect/place the probe microphone now, check the signal, adjust the volume and click 'Start'";
    scene.tour.Prompter().Expect(PromptKind::Message, prompt, ButtonAnswer(platform::IDOK), scene.mode.name,
                                 "fft-editor-3-prompt", "in-situ equalisation: the prompt before \"Start\"");
    dialogs::TformFFTEdit& editor = scene.objects.formFFTEdit();
    scene.WhileModal(
        "FFT editor in mode 3",
        [&](QWidget& shown) {
            // The editor is at its Start prompt only once its button reads "Start" and the
            // scripted message has been answered.
            if (!SettleUntil([&] { return editor.btnOk->text() == "Start" && scene.tour.Prompter().Pending() == 0; },
                             20000)) {
                scene.Fail("the FFT editor did not reach its \"Start\" prompt");
                editor.btnCancel->click();
                return;
            }
            // The microphone's live spectrum of a few blocks.
            Settle(300);
            std::vector<ColourProbe> probes{LineProbe(*editor.Chart, *editor.FilterSeriesL, kRed, "filter")};
            // The microphone series is probed only when it is visible.
            if (editor.ExtProcSeries->visible()) {
                probes.push_back(LineProbe(*editor.Chart, *editor.ExtProcSeries, kYellow, "microphone signal"));
            }
            scene.Shoot(shown, "fft-editor-3", "mode 3 (in-situ) at its \"Start\" prompt", probes);
            editor.btnCancel->click();
        },
        [&] { main.ExecuteFFTEditor(0, 3); });
    filters.EraseSection(section);
    main.SetInSituMode(false, true);
    RestoreSimulation(scene);
}

void FilterDisplay(const TourScene& scene) {
    plugin::TfrmEqInput display;
    // A length of 1024 gives 512 values per curve. x runs from 0 to 511/512, so the gains 0.5 +
    // 0.3·sin(6x) span about 0.2 to 0.8.
    constexpr unsigned kLength = 1024;
    display.SetupSeries(kLength, static_cast<float>(kRate));
    std::vector<float> gains(kLength / 2);
    std::vector<float> pre(kLength / 2);
    std::vector<float> post(kLength / 2);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const double x = static_cast<double>(i) / gains.size();
        gains[i] = static_cast<float>(0.5 + 0.3 * std::sin(6 * x));
        // The prefilter spectrum falls from about 0.01001 to about 0.0002, and the added 1e-5
        // keeps every value above zero. Since each gain is below 1, the postfilter spectrum lies
        // below it throughout.
        pre[i] = static_cast<float>(0.01 * std::exp(-4 * x) + 1e-5);
        post[i] = pre[i] * gains[i];
    }
    display.UpdateRawFilterDisplay(gains);
    display.UpdateSpectra(pre, post);
    // The display has no parent, so Shoot checks it as a top-level window; placing it near the
    // corner keeps it on the screen.
    display.move(40, 40);
    display.show();
    Settle(30);
    scene.Shoot(display, "filter-display", "gains and both spectra",
                {LineProbe(display.Chart(), display.RawFilterSeries(), kRed, "filter gains"),
                 LineProbe(display.Chart(), display.PreSpecSeriesL(), kLime, "prefilter spectrum"),
                 LineProbe(display.Chart(), display.PostSpecSeriesL(), kCyan, "postfilter spectrum")});
    display.close();
}

}  // namespace vorlix::app::test
