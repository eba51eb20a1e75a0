// The parameter dialog: Ok rule, key filter and pasted text, reset buttons, axis and shape ranges, placement.
#include "windows/TformSetParameters.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/chart/Axis.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/VxError.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::windows {
namespace {

using platform::chart::Axis;
using platform::chart::AxisOrientation;

// Each test gets a fresh dialog owned by a plain main window. The app reference comes first
// because members are built in declaration order, and no QWidget may exist before the
// QApplication.
class TformSetParametersTest : public ::testing::Test {
protected:
    QApplication& app = platform::test::App();
    QWidget mainWindow;
    // The dialog is declared after its parent so it is destroyed first. In the other order,
    // mainWindow would delete it as a child and its own destructor would then run on a deleted
    // object.
    TformSetParameters dialog{&mainWindow};
};

TEST_F(TformSetParametersTest, RangeOkOnlyForStrictlyIncreasingNumbers) {
    double minimum = 5.0;
    double maximum = 5.0;
    bool okAtStart = true;
    bool okAfterFour = false;
    // The actions are queued before the modal call and read what EditRange fills in. Its starting
    // values of 5 and 5 leave Ok off, because the range must rise strictly.
    test::WhileModal([&] {
        okAtStart = dialog.btnOk->isEnabled();
        dialog.led1->setText("4");
        okAfterFour = dialog.btnOk->isEnabled();
        dialog.btnOk->click();
    });
    // Ok makes the call return true and write back through the references: minimum becomes 4 and
    // maximum keeps 5. A plain range shows no reset buttons.
    EXPECT_TRUE(dialog.EditRange("From", "[s]", minimum, "To", "[s]", maximum));
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okAfterFour);
    EXPECT_EQ(minimum, 4.0);
    EXPECT_EQ(maximum, 5.0);
    EXPECT_EQ(dialog.lbl1->text(), "From");
    EXPECT_EQ(dialog.lbU2->text(), "[s]");
    EXPECT_FALSE(dialog.btnReset1->isVisibleTo(&dialog));
}

// Typed keys pass a filter, but insert skips it the way pasting does, so Ok must judge the whole
// text. 1e999 overflows a double, nan and inf are not finite, the hex form 0x1p3 is refused, and
// only 2.5 passes.
TEST_F(TformSetParametersTest, TypedKeysAreFilteredPastedTextIsCheckedWhole) {
    double value = 1.0;
    QStringList texts;
    std::vector<bool> oks;
    auto note = [&] {
        texts << dialog.led1->text();
        oks.push_back(dialog.btnOk->isEnabled());
    };
    test::WhileModal([&] {
        QLineEdit& edit = *dialog.led1;
        edit.clear();
        test::Type(edit, "1-");     // "-" after a digit is ignored
        note();
        test::Type(edit, ".5.");    // a second decimal point too
        note();
        test::Type(edit, "x");
        note();
        // home(false) moves the cursor to the start without selecting, so the minus lands at
        // position 0, the one place the filter lets it in.
        edit.home(false);
        test::Type(edit, "-");      // "-" at the start passes
        note();
        for (const char* pasted : {"1e999", "nan", "0x1p3", "inf", "2.5"}) {
            edit.selectAll();
            edit.insert(pasted);    // what pasting does: no key filter
            note();
        }
        dialog.btnOk->click();
    });
    EXPECT_TRUE(dialog.EditValue("Threshold", "[V]", value));
    EXPECT_EQ(texts, (QStringList{"1", "1.5", "1.5", "-1.5", "1e999", "nan", "0x1p3", "inf", "2.5"}));
    EXPECT_EQ(oks, (std::vector<bool>{true, true, true, true, false, false, false, false, true}));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(dialog.pnl2->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.btnReset1->isVisibleTo(&dialog));
}

TEST_F(TformSetParametersTest, EscapeCancelsAndLeavesTheValue) {
    double value = 3.0;
    test::WhileModal([&] {
        dialog.led1->setText("7");
        test::Press(*dialog.led1, Qt::Key_Escape);
    });
    // Escape rejects the dialog, so the call returns false and the 7 in the field never reaches
    // value.
    EXPECT_FALSE(dialog.EditValue("Value", "", value));
    EXPECT_EQ(value, 3.0);
}

TEST_F(TformSetParametersTest, FloatEntryRefusesValuesAFloatCannotHold) {
    float value = 1.0f;
    bool okBeyond = true;
    test::WhileModal([&] {
        // 1e39 fits a double but lies above the largest float, about 3.4e38, so Ok turns off.
        dialog.led1->setText("1e39");
        okBeyond = dialog.btnOk->isEnabled();
        dialog.led1->setText("0.125");
        dialog.btnOk->click();
    });
    EXPECT_TRUE(dialog.EditValueFloat("Gain", "", value));
    EXPECT_FALSE(okBeyond);
    EXPECT_EQ(value, 0.125f);
}

TEST_F(TformSetParametersTest, AxisRangeShowsUnitResetsAndSetsTheAxis) {
    Axis axis(AxisOrientation::Horizontal);
    axis.setTitle("Spiketime [ms]");
    axis.setRange(2, 8);
    QString unit1, unit2, reset1, reset2;
    test::WhileModal([&] {
        // The unit is the bracketed tail of the axis title, so "Spiketime [ms]" gives [ms] on both
        // rows.
        unit1 = dialog.lbU1->text();
        unit2 = dialog.lbU2->text();
        EXPECT_EQ(dialog.lbl1->text(), "Minimum");
        EXPECT_EQ(dialog.led1->text(), "2");
        EXPECT_TRUE(dialog.btnReset2->isVisible());
        // The fields first show the axis' own range, 2 at the start. The reset buttons then put
        // the defaults passed to EditAxisRange, -1.5 and 20, into the fields.
        dialog.btnReset1->click();
        dialog.btnReset2->click();
        reset1 = dialog.led1->text();
        reset2 = dialog.led2->text();
        dialog.led2->setText("12.5");
        dialog.btnOk->click();
    });
    EXPECT_TRUE(dialog.EditAxisRange(&axis, -1.5, 20));
    EXPECT_EQ(unit1, "[ms]");
    EXPECT_EQ(unit2, "[ms]");
    EXPECT_EQ(reset1, "-1.5");
    EXPECT_EQ(reset2, "20");
    EXPECT_EQ(axis.minimum(), -1.5);
    EXPECT_EQ(axis.maximum(), 12.5);

    // A title without brackets is shown whole as the unit, and rejecting leaves the axis maximum
    // at 12.5.
    axis.setTitle("Spikes");
    test::WhileModal([&] {
        unit1 = dialog.lbU1->text();
        dialog.reject();
    });
    EXPECT_FALSE(dialog.EditAxisRange(&axis, 0, 1));
    EXPECT_EQ(unit1, "Spikes");
    EXPECT_EQ(axis.maximum(), 12.5);
}

TEST_F(TformSetParametersTest, LogarithmicAxisRefusesAMinimumAtOrBelowZero) {
    Axis axis(AxisOrientation::Vertical);
    axis.setLogarithmic(true);
    axis.setRange(1, 100);
    std::vector<bool> oks;
    test::WhileModal([&] {
        // On a logarithmic axis, 0 and -1 keep Ok off, while 0.5 is above zero and still below
        // 100.
        for (const char* minimum : {"0", "-1", "0.5"}) {
            dialog.led1->setText(minimum);
            oks.push_back(dialog.btnOk->isEnabled());
        }
        dialog.btnOk->click();
    });
    EXPECT_TRUE(dialog.EditAxisRange(&axis, 1, 100));
    EXPECT_EQ(oks, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(axis.minimum(), 0.5);
}

TEST_F(TformSetParametersTest, WithoutAxisOrShape) {
    try {
        // A null axis throws here, whereas EditShapeRange below returns false for either null
        // pointer.
        dialog.EditAxisRange(nullptr, 0, 1);
        ADD_FAILURE() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "invalid axis passed");
    }
    Axis axis(AxisOrientation::Horizontal);
    platform::chart::ShapeSeries shape;
    EXPECT_FALSE(dialog.EditShapeRange(nullptr, &shape));
    EXPECT_FALSE(dialog.EditShapeRange(&axis, nullptr));
}

TEST_F(TformSetParametersTest, ShapeRangeStartsOrderedAndSetsTheEdges) {
    Axis axis(AxisOrientation::Horizontal);
    axis.setTitle("Time [ms]");
    platform::chart::ShapeSeries shape;
    // The corners are given with x reversed, 8 then 2. The fields start ordered, 2 then 8, and Ok
    // writes the new start of 3 while y1 keeps 1.
    shape.setCorners(8, 0, 2, 1);
    QString start, end;
    test::WhileModal([&] {
        start = dialog.led1->text();
        end = dialog.led2->text();
        dialog.led1->setText("3");
        dialog.btnOk->click();
    });
    EXPECT_TRUE(dialog.EditShapeRange(&axis, &shape));
    EXPECT_EQ(start, "2");
    EXPECT_EQ(end, "8");
    EXPECT_EQ(shape.x0(), 3.0);
    EXPECT_EQ(shape.x1(), 8.0);
    EXPECT_EQ(shape.y1(), 1.0);
}

TEST_F(TformSetParametersTest, PlaceOverCentresOnTheFormAddingItsContainerOrigin) {
    mainWindow.setGeometry(100, 100, 900, 700);
    auto* area = new QMdiArea(&mainWindow);
    area->setGeometry(50, 40, 800, 600);
    auto* form = new QWidget;
    QMdiSubWindow* sub = area->addSubWindow(form);
    mainWindow.show();
    // The sub-window sits at 30,20 inside the area's viewport with a size of 400 by 300.
    // processEvents lets the show settle before positions are read.
    sub->setGeometry(30, 20, 400, 300);
    sub->show();
    QApplication::processEvents();

    dialog.PlaceOver(form);
    const QPoint origin = area->viewport()->mapToGlobal(QPoint(0, 0));
    // x is the viewport's global origin plus 30, plus half of what 400 leaves beside the dialog's
    // width. y is found the same way from 20 and 300.
    EXPECT_EQ(dialog.pos(), origin + QPoint(30 + (400 - dialog.width()) / 2, 20 + (300 - dialog.height()) / 2));

    // With no form, the dialog is centred on the main window's frame instead.
    dialog.PlaceOver(nullptr);
    const QRect frame = mainWindow.frameGeometry();
    EXPECT_EQ(dialog.pos(), frame.topLeft() + QPoint((frame.width() - dialog.width()) / 2,
                                                     (frame.height() - dialog.height()) / 2));
}

}  // namespace
}  // namespace vorlix::windows
