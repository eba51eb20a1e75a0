// The manual level calibration of an output with an external sound level meter.
#include "dialogs/TformCalibration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <string>

#include "common/text/Numbers.h"
#include "dialogs/CalibrationRun.h"
#include "dialogs/ClipLed.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/core/CalibrationValue.h"
#include "dialogs/core/NumberQuery.h"
#include "engine/QDRNV.h"

namespace vorlix::dialogs {

namespace {

// The slider works in tenths of dB: 200 is +20 dB.
constexpr int kSliderMax = 200;
constexpr double kStartTarget = 80.0;

}  // namespace

TformCalibration::TformCalibration(IDialogHost& host, QWidget* mainWindow) : QDialog(mainWindow), host_(host) {
    setObjectName("formCalibration");
    setWindowTitle("Calibration");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    lblDescription = PlainLabel(
        "Use the slider and/or buttons to adjust the level until the levelmeter shows the target level "
        "displayed below and press 'Ok'. Alternatively you can hit 'Enter Target Level' and enter the "
        "currently measured level.\n\n"
        "NOTE: when using the slider the level is set AFTER releasing the slider, so use it with care!!",
        this);
    lblDescription->setWordWrap(true);
    lblTargetLevel = PlainLabel("Target Level: 80 dB", this);

    tb = new QSlider(Qt::Horizontal, this);
    tb->setRange(kCalibrationSliderMin, kSliderMax);
    tb->setValue(kCalibrationSliderMin);

    auto* steps = new QHBoxLayout;
    // Each step button carries its change in tenths, e.g. -100 is -10 dB and 1 is +0.1 dB. The tag
    // is captured by value for the click handler.
    const auto makeStep = [&](const char* caption, int tag) {
        auto* button = new QPushButton(caption, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, tag] { Step(tag); });
        steps->addWidget(button);
        return button;
    };
    btnM10 = makeStep("-10 dB", -100);
    btnM2 = makeStep("-2 dB", -20);
    btnM1 = makeStep("-1 dB", -10);
    btnM01 = makeStep("-0.1 dB", -1);
    btn01 = makeStep("+0.1 dB", 1);
    btn1 = makeStep("+1 dB", 10);
    btn2 = makeStep("+2 dB", 20);
    btn10 = makeStep("+10 dB", 100);

    lblGain = PlainLabel("Gain:", this);
    lblGainVal = PlainLabel("", this);
    lblClip = PlainLabel("Clip:", this);
    shClip = new ClipLed(this);
    auto* values = new QHBoxLayout;
    values->addWidget(lblGain);
    values->addWidget(lblGainVal);
    values->addStretch();
    values->addWidget(lblClip);
    values->addWidget(shClip);

    QHBoxLayout* buttons = MakeButtonRow(this, "Enter Target Level", "Ok", btnEnterLevel, btnCancel, btnOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDescription);
    layout->addWidget(lblTargetLevel);
    layout->addWidget(tb);
    layout->addLayout(steps);
    layout->addLayout(values);
    layout->addLayout(buttons);

    // Every 100 ms the timer moves the engine thread's clip flag onto the lamp.
    ClipTimer = new QTimer(this);
    ClipTimer->setInterval(100);
    connect(ClipTimer, &QTimer::timeout, this, &TformCalibration::ClipTimerTick);

    // While the slider is held nothing is sent; its release sends the final position.
    connect(tb, &QSlider::valueChanged, this, [this] {
        // Keyboard and page steps change the value without the slider being held, so they are
        // applied at once.
        if (!tb->isSliderDown()) {
            ApplyGain(false);
        }
    });
    connect(tb, &QSlider::sliderReleased, this, [this] { ApplyGain(false); });
    connect(btnOk, &QPushButton::clicked, this, &TformCalibration::Finish);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEnterLevel, &QPushButton::clicked, this, &TformCalibration::EnterTargetLevel);
}

int TformCalibration::Execute(QWidget* callingForm, bool exitAfterwards) {
    // The blocker keeps the reset from sending through valueChanged. The forced ApplyGain then
    // sends the starting gain exactly once, even when the slider was already at its minimum.
    TargetLevel = kStartTarget;
    {
        const QSignalBlocker quiet(tb);
        tb->setValue(kCalibrationSliderMin);
    }
    ApplyGain(true);
    return RunCalibrationDialog(*this, callingForm, exitAfterwards, host_.RNV());
}

void TformCalibration::ApplyGain(bool forced) {
    EnableLevelControls(false);
    struct Reenable {
        TformCalibration& dialog;
        ~Reenable() { dialog.EnableLevelControls(true); }
    } reenable{*this};
    const double gain = tb->value() / 10.0;
    // Unless forced, the gain is not sent while the slider is held or when it equals the gain last
    // sent.
    if (forced || (!tb->isSliderDown() && gain != Gain)) {
        Gain = gain;
        SendOutputGain(host_.RNV(), gain);
    }
    lblGainVal->setText(QString::fromStdString(common::FormatDouble(Gain, "%.2f dB")));
}

void TformCalibration::EnableLevelControls(bool enable) {
    // These are the slider and the eight step buttons; the Enter, Cancel and Ok buttons stay
    // enabled.
    for (QWidget* control : std::initializer_list<QWidget*>{tb, btnM10, btnM2, btnM1, btnM01, btn01, btn1, btn2, btn10}) {
        control->setEnabled(enable);
    }
}

void TformCalibration::ClipTimerTick() {
    // exchange reads and clears the flag in one step, so a clip raised between a read and a reset
    // is not lost. The lamp is red for each tick after which any clip was raised.
    shClip->SetClipped(clipTag_.exchange(0, std::memory_order_relaxed) != 0);
}

void TformCalibration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A flag left over from an earlier showing is cleared before polling starts.
    clipTag_.store(0, std::memory_order_relaxed);
    ClipTimer->start();
}

void TformCalibration::hideEvent(QHideEvent* event) {
    ClipTimer->stop();
    QDialog::hideEvent(event);
}

void TformCalibration::Step(int tenths) {
    {
        const QSignalBlocker quiet(tb);
        // QSlider clamps the value to its range, so a step past the end resends the boundary gain.
        // The blocker plus the forced apply make one send per click.
        tb->setValue(tb->value() + tenths);
    }
    ApplyGain(true);
}

void TformCalibration::Finish() {
    // The result is derived from the slider position, the target level and the engine's
    // calibration signal level.
    CalibrationValue = ManualCalibrationValue(tb->value(), TargetLevel, host_.RNV().CalibrationSignalLevel);
    accept();
}

void TformCalibration::EnterTargetLevel() {
    // Cancelling the query leaves the dialog open. A number is taken as the target and accepts the
    // dialog at once.
    if (const auto level = QueryNumber("Target Level", "Please enter the current level", "")) {
        TargetLevel = *level;
        Finish();
    }
}

}  // namespace vorlix::dialogs
