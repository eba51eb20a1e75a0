// The dialog that enters one number, two numbers or an axis range.
#include "windows/TformSetParameters.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/text/Numbers.h"
#include "platform/chart/Axis.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/VxError.h"
#include "windows/DialogPlacement.h"
#include "windows/NumberEntryValidator.h"
#include "windows/core/NumberEntry.h"
#include "windows/core/SetParametersRules.h"

namespace vorlix::windows {

namespace {

// Builds one caption, edit, unit and Reset row and returns the widgets through the reference
// parameters so the dialog keeps direct pointers to them.
QWidget* MakePanel(QWidget* parent, QLabel*& label, QLineEdit*& edit, QLabel*& unit, QToolButton*& reset) {
    auto* panel = new QWidget(parent);
    label = new QLabel(panel);
    edit = new QLineEdit(panel);
    unit = new QLabel(panel);
    reset = new QToolButton(panel);
    label->setTextFormat(Qt::PlainText);
    unit->setTextFormat(Qt::PlainText);
    // The buddy lets the caption's shortcut move focus to the edit.
    label->setBuddy(edit);
    reset->setText("Reset");
    new NumberEntryValidator(*edit);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edit);
    row->addWidget(unit);
    row->addWidget(reset);
    column->addLayout(row);
    return panel;
}

}  // namespace

TformSetParameters::TformSetParameters(QWidget* parent) : QDialog(parent) {
    setObjectName("formSetParameters");
    setWindowTitle("Set Parameters");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    pnl1 = MakePanel(this, lbl1, led1, lbU1, btnReset1);
    pnl2 = MakePanel(this, lbl2, led2, lbU2, btnReset2);
    btnOk = new QPushButton("Ok", this);
    btnOk->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    // A fixed size makes the dialog shrink and grow as the second panel and the Reset buttons are
    // hidden or shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(pnl1);
    layout->addWidget(pnl2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Wide enough that a window manager shows the whole title beside its title-bar buttons.
    const QFont bold = [this] {
        QFont title = font();
        title.setBold(true);
        return title;
    }();
    // The minimum width is the bold title's width plus 120 pixels of room.
    pnl1->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(windowTitle()) + 120);

    connect(led1, &QLineEdit::textChanged, this, &TformSetParameters::ledChange);
    connect(led2, &QLineEdit::textChanged, this, &TformSetParameters::ledChange);
    connect(btnReset1, &QToolButton::clicked, this,
            [this] { led1->setText(QString::fromStdString(common::DoubleToStr(ResetMinimum))); });
    connect(btnReset2, &QToolButton::clicked, this,
            [this] { led2->setText(QString::fromStdString(common::DoubleToStr(ResetMaximum))); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

bool TformSetParameters::EditValue(const std::string& caption, const std::string& unit, double& value,
                                   QWidget* form) {
    double unused = 0.0;
    // The entry fields are range, floats, positive minimum and resets; value is passed by value,
    // so it changes only when ReadValues succeeds after Ok.
    if (!Run({false, false, false, false}, caption, unit, value, {}, {}, 0.0, form)) {
        return false;
    }
    return ReadValues(value, unused);
}

bool TformSetParameters::EditValueFloat(const std::string& caption, const std::string& unit, float& value,
                                        QWidget* form) {
    double read = 0.0;
    double unused = 0.0;
    if (!Run({false, true, false, false}, caption, unit, value, {}, {}, 0.0, form) || !ReadValues(read, unused)) {
        return false;
    }
    value = static_cast<float>(read);
    return true;
}

bool TformSetParameters::EditRange(const std::string& caption1, const std::string& unit1, double& value1,
                                   const std::string& caption2, const std::string& unit2, double& value2,
                                   QWidget* form) {
    if (!Run({true, false, false, false}, caption1, unit1, value1, caption2, unit2, value2, form)) {
        return false;
    }
    return ReadValues(value1, value2);
}

bool TformSetParameters::EditBand(const std::string& caption1, double& value1, const std::string& caption2,
                                  double& value2, double maximum, QWidget* form) {
    // The upper bound applies only while this dialog runs and is cleared afterwards so later modes
    // are not limited by it.
    maximum_ = maximum;
    const bool ok = Run({true, false, true, false}, caption1, "", value1, caption2, "", value2, form) &&
                    ReadValues(value1, value2);
    maximum_.reset();
    return ok;
}

bool TformSetParameters::EditRangeFloat(const std::string& caption1, const std::string& unit1, float& value1,
                                        const std::string& caption2, const std::string& unit2, float& value2,
                                        QWidget* form) {
    double read1 = 0.0;
    double read2 = 0.0;
    if (!Run({true, true, false, false}, caption1, unit1, value1, caption2, unit2, value2, form) ||
        !ReadValues(read1, read2)) {
        return false;
    }
    value1 = static_cast<float>(read1);
    value2 = static_cast<float>(read2);
    return true;
}

bool TformSetParameters::EditAxisRange(platform::chart::Axis* axis, double resetMinimum, double resetMaximum,
                                       QWidget* form) {
    if (!axis) {
        throw platform::VxError("invalid axis passed");
    }
    // Set before the dialog opens so the Reset buttons give the caller's range rather than the
    // axis' current one.
    ResetMinimum = resetMinimum;
    ResetMaximum = resetMaximum;
    double minimum = 0.0;
    double maximum = 0.0;
    // A logarithmic axis asks for a positive minimum, since a log scale cannot start at zero or
    // below.
    if (!RunRange(*axis, axis->logarithmic(), axis->minimum(), axis->maximum(), form) ||
        !ReadValues(minimum, maximum)) {
        return false;
    }
    // The axis changes only after Ok and valid numbers; on Cancel it keeps its range.
    axis->setRange(minimum, maximum);
    return true;
}

bool TformSetParameters::EditShapeRange(const platform::chart::Axis* axis, platform::chart::ShapeSeries* shape,
                                        QWidget* form) {
    // Unlike EditAxisRange, a null axis or shape returns false instead of throwing.
    if (!axis || !shape) {
        return false;
    }
    // The shape's ends are sorted, so the dialog and Reset always show the smaller end as the
    // minimum even for a shape drawn from right to left.
    ResetMinimum = std::min(shape->x0(), shape->x1());
    ResetMaximum = std::max(shape->x0(), shape->x1());
    double start = 0.0;
    double end = 0.0;
    if (!RunRange(*axis, false, ResetMinimum, ResetMaximum, form) || !ReadValues(start, end)) {
        return false;
    }
    shape->setX(start, end);
    return true;
}

void TformSetParameters::PlaceOver(QWidget* form) {
    PlaceDialogOver(*this, form);
}

void TformSetParameters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and a full selection in the first edit let typing replace the shown value at once.
    led1->setFocus();
    led1->selectAll();
}

bool TformSetParameters::Run(const Entry& entry, const std::string& caption1, const std::string& unit1,
                             double value1, const std::string& caption2, const std::string& unit2, double value2,
                             QWidget* form) {
    // Stored before ledChange and before ReadValues, which both judge the texts by this mode.
    entry_ = entry;
    pnl2->setVisible(entry.range);
    btnReset1->setVisible(entry.resets);
    btnReset2->setVisible(entry.resets);
    lbl1->setText(QString::fromStdString(caption1));
    lbU1->setText(QString::fromStdString(unit1));
    led1->setText(QString::fromStdString(common::DoubleToStr(value1)));
    lbl2->setText(QString::fromStdString(caption2));
    lbU2->setText(QString::fromStdString(unit2));
    // In single-value mode the second edit is emptied, so an old range value cannot affect the
    // check.
    led2->setText(entry.range ? QString::fromStdString(common::DoubleToStr(value2)) : QString());
    // Called explicitly because setText emits no change signal when the text is unchanged, which
    // would leave Ok in the previous call's state.
    ledChange();
    PlaceOver(form);
    return exec() == QDialog::Accepted;
}

bool TformSetParameters::RunRange(const platform::chart::Axis& axis, bool positiveMinimum, double minimum,
                                  double maximum, QWidget* form) {
    // The unit is derived from the axis title, e.g. the unit in "Frequency [Hz]", and used for
    // both the minimum and the maximum.
    const std::string unit = SetParametersRules::UnitLabel(axis.title().toStdString());
    return Run({true, false, positiveMinimum, true}, "Minimum", unit, minimum, "Maximum", unit, maximum, form);
}

bool TformSetParameters::ReadValues(double& value1, double& value2) const {
    // The same rule that enables Ok is checked again here, and it is what makes the dereferences
    // of ReadNumber below valid.
    if (!SetParametersRules::OkEnabled({led1->text().toStdString(), led2->text().toStdString(), entry_.range,
                                         entry_.floats, entry_.positiveMinimum},
                                        maximum_)) {
        return false;
    }
    value1 = *NumberEntry::ReadNumber(led1->text().toStdString());
    if (entry_.range) {
        // value2 is written only in range mode; in single-value mode the caller's variable stays
        // as it was.
        value2 = *NumberEntry::ReadNumber(led2->text().toStdString());
    }
    return true;
}

void TformSetParameters::ledChange() {
    // Runs on every keystroke in either edit.
    btnOk->setEnabled(SetParametersRules::OkEnabled({led1->text().toStdString(), led2->text().toStdString(),
                                                     entry_.range, entry_.floats, entry_.positiveMinimum},
                                                    maximum_));
}

}  // namespace vorlix::windows
