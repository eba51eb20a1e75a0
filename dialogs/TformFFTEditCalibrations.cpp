// The FFT editor's measuring procedures: probe-microphone calibration and in-situ equalisation.
#include <QDialog>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "common/levels/Levels.h"
#include "common/model/TQDFilters.h"
#include "common/settings/SettingsProfile.h"
#include "common/text/Numbers.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/CalibrationRun.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/core/ProbeMicLevels.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "platform/core/VxError.h"

namespace vorlix::dialogs {

namespace {

constexpr const char* kProbeAveragingText = "Averaging probe microphone signal, please wait ...";
constexpr const char* kProbeCalculatingText = "Calculating calibration for probe microphone, please wait ...";

}  // namespace

// Wraps Average so that an aborted wait window ends the whole editor with Cancel; callers only
// need to return when this gives false. A VxError thrown by Average is not caught here and reaches
// the caller.
bool TformFFTEdit::AverageOrCancel(std::vector<double>& result, const std::string& text, int divisor) {
    if (Average(result, text, divisor)) {
        return true;
    }
    done(QDialog::Rejected);
    return false;
}

// Copies at most as many gains as RawFilter has points: extra gains are dropped, and a shorter
// vector leaves the tail of RawFilter as it was. The raw curve is band-held and normalised first,
// so that OnSmoothChange builds the smoothed filter from the finished curve before it is sent and
// drawn.
void TformFFTEdit::TakeRawFilter(const std::vector<double>& gains) {
    std::copy_n(gains.begin(), std::min(gains.size(), RawFilter.size()), RawFilter.begin());
    HoldEdges(RawFilter, LowerLimit, UpperLimit, Geometry.BinWidth());
    NormaliseCurve(RawFilter);
    OnSmoothChange();
    SendFilterToPlugin();
    ShowCurves();
}

void TformFFTEdit::SendNormalisedFilter() {
    // The curve that plays while the level is measured is the one stored: band-held and normalised now,
    // so writing it changes nothing.
    NormaliseCurve(RawFilter);
    // Only the smoothed curve is band-held here, because it is the one sent and written.
    HoldEdges(SmoothedFilter, LowerLimit, UpperLimit, Geometry.BinWidth());
    NormaliseCurve(SmoothedFilter);
    SendFilterToPlugin();
    ShowCurves();
}

// Takes the band and "RMS@100dB" from the output's probe-microphone section of "filters.ini".
// Absent keys are passed as empty strings, and ReadProbeMicValues turns them into values.
void TformFFTEdit::ReadProbeMicSection() {
    engine::QDRNV& rnv = host_.RNV();
    const std::string section = rnv.GetProbeMicSection(ChannelName);
    platform::IniFile& filters = host_.Filters().Ini();
    const ProbeMicValues values =
        ReadProbeMicValues(filters.ReadString(section, "MinFreq", ""), filters.ReadString(section, "MaxFreq", ""),
                           filters.ReadString(section, "RMS@100dB", ""));
    LowerLimit = values.lower;
    UpperLimit = values.upper;
    RmsAt100dB = values.rmsAt100dB;
}

// The reference microphone is measured first: a level dialog sets the level, then the spectrum is
// averaged into ReferenceAverage. After that the editor is rebuilt for the probe microphone (mode
// 2) and the same run continues in CalibrateProbeMic.
void TformFFTEdit::CalibrateProbeMicReference() {
    engine::QDRNV& rnv = host_.RNV();
    btnMinMax->setEnabled(false);
    Clear();
    StartEngine();

    int result = QDialog::Rejected;
    double value = 0.0;
    if (UseCalibrator) {
        if (calibrator_ == nullptr) {
            throw platform::VxError("no calibrator dialog");
        }
        // The flag is set only while the calibrator runs, so ProcessRecordBuffer passes the engine
        // thread's blocks to it during this step only.
        ForwardToCalibrator.store(true, std::memory_order_release);
        result = calibrator_->Execute(this, false);
        ForwardToCalibrator.store(false, std::memory_order_release);
        value = calibrator_->CalibrationValue;
        referenceGain_ = calibrator_->Gain;
        referenceLevel_ = calibrator_->CalibrationLevel;
    } else {
        if (calibration_ == nullptr) {
            throw platform::VxError("no calibration dialog");
        }
        result = calibration_->Execute(this, false);
        value = calibration_->CalibrationValue;
        referenceGain_ = calibration_->Gain;
        referenceLevel_ = calibration_->TargetLevel;
    }
    // Cancelling the level dialog, or getting a zero calibration value, ends the editor with
    // Cancel.
    if (result != QDialog::Accepted || value == 0.0) {
        done(QDialog::Rejected);
        return;
    }
    // Kept so that the probe step can correct the level when its own calibration noise plays at
    // another level.
    referenceSignalLevel_ = rnv.CalibrationSignalLevel;
    if (!AverageOrCancel(ReferenceAverage, "Averaging reference microphone signal, please wait ...", 1)) {
        return;
    }

    // The probe microphone's set-up measures in the band chosen for the reference; the section takes
    // the band only with the finished calibration.
    rnv.Stop();
    // Init, run again in mode 2, builds the probe set-up and uses carriedBand_ as its band. If it
    // ended the dialog, finishing_ stops the run here.
    Mode = 2;
    carriedBand_ = std::make_pair(LowerLimit, UpperLimit);
    Init();
    if (finishing_) {
        return;
    }
    // A debug setting loads a test program on input 0, and a failed command throws.
    if (host_.Ini().ReadBool("Debug", "CalInsituMicTest", false) &&
        !rnv.SendCommand("vstprogramname", engine::CommandParams()
                                               .Add("programname", common::SettingsDir() + "test.ini##DUMMY2")
                                               .Add("input", 0)
                                               .Add("position", 0)
                                               .Add("type", "input"))) {
        throw platform::VxError("no");
    }
    // The probe is measured at the level step's gain G_ref.
    SendOutputGain(rnv, referenceGain_);
    StartEngine();
    Timer->start();
    // The user swaps in the probe microphone before its average starts.
    ShowBox("Info", "Please connect/place probe microphone now and click 'Ok'", platform::PromptIcon::Information);
    CalibrateProbeMic();
}

void TformFFTEdit::CalibrateProbeMic() {
    engine::QDRNV& rnv = host_.RNV();
    std::vector<double> probe;
    if (!AverageOrCancel(probe, kProbeAveragingText, 1)) {
        return;
    }
    // The probe's correction against the reference becomes the raw filter and is sent. The second
    // average below measures with that correction playing.
    TakeRawFilter(ProbeMicCorrection(probe, ReferenceAverage));
    SendNormalisedFilter();

    if (!AverageOrCancel(probe, kProbeCalculatingText, 2)) {
        return;
    }
    // The probe's set-up built its calibration noise anew; scaled to its peak, it plays at another RMS
    // level than the noise of the level step, and the acoustic level at G_ref differs by as much.
    const double probeLevel = referenceLevel_ + (rnv.CalibrationSignalLevel - referenceSignalLevel_);
    const auto [weakestDb, strongestDb] = SpectrumRangeDb(probe);
    // When the measured spectrum needs more gain, the output is raised by that extra gain above
    // G_ref and averaged again. The extra gain is then passed on so the RMS figure can account for
    // it.
    const double extra = ProbeMicExtraGain(weakestDb, strongestDb, probeLevel);
    if (extra > 0.0) {
        SendOutputGain(rnv, referenceGain_ + extra);
        if (!AverageOrCancel(probe, kProbeCalculatingText, 2)) {
            return;
        }
    }
    const double rmsAt100dB = ProbeMicRmsAt100dB(common::GetRmsDb(AveragedBlock), probeLevel, extra);
    // The filter and "RMS@100dB" are stored in the probe-microphone section. A failed write has
    // already been shown and ends the editor with Cancel.
    if (!WriteFilterSection(host_.Filters().Ini().FileName(), rnv.GetProbeMicSection(ChannelName), "RMS@100dB",
                            common::DoubleToStr(rmsAt100dB))) {
        done(QDialog::Rejected);
        return;
    }
    rnv.Stop();
    ShowBox("Info", "Calibration was completed successfully.", platform::PromptIcon::Information);
    done(QDialog::Accepted);
}

void TformFFTEdit::MeasureInSitu() {
    std::vector<double> inverse;
    if (!AverageOrCancel(inverse, kProbeAveragingText, 1)) {
        return;
    }
    // The inverse response measured through the probe becomes the filter, and the same call goes
    // straight on to the level step of mode 4.
    TakeRawFilter(inverse);
    Mode = 4;
    CalibrateInSitu();
}

void TformFFTEdit::CalibrateInSitu() {
    engine::QDRNV& rnv = host_.RNV();
    SendNormalisedFilter();
    std::vector<double> unused;
    if (!AverageOrCancel(unused, kProbeCalculatingText, 2)) {
        return;
    }
    // The calibration value comes from the RMS of the mean block at the current volume, the
    // probe's "RMS@100dB" and the noise level.
    const double value =
        InSituCalibrationValue(common::GetRmsDb(AveragedBlock), RmsAt100dB, LastVolumeDb, rnv.CalibrationSignalLevel);
    // The section first: a value stored for a filter that could not be written would not match the output.
    if (!WriteFilterSection(host_.Filters().Ini().FileName(), ChannelName + " - INSITU", "", "")) {
        done(QDialog::Rejected);
        return;
    }
    rnv.SetCalibrationValue(ChannelIndex, value);
    done(QDialog::Accepted);
}

}  // namespace vorlix::dialogs
