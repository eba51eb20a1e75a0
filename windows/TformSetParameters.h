// The dialog that enters one number, two numbers or an axis range.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vorlix::platform::chart {
class Axis;
class ShapeSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

/// Modal entry of numbers. Every entry is placed over its calling form (PlaceOver); Ok is enabled
/// only while the edits hold complete finite numbers and, for two of them, the first is strictly
/// below the second; Escape cancels. The edits filter typed keys (NumberEntryValidator) and check
/// their whole text on every change, since pasting bypasses the key filter.
class TformSetParameters : public QDialog {
    Q_OBJECT

public:
    /// Makes the dialog; parent is the main window, on which it is centred without a calling form.
    explicit TformSetParameters(QWidget* parent = nullptr);

    /// One value with its caption and unit; true when Ok was chosen (the value is then replaced).
    bool EditValue(const std::string& caption, const std::string& unit, double& value, QWidget* form = nullptr);
    /// EditValue for a float (values a float cannot hold keep Ok disabled).
    bool EditValueFloat(const std::string& caption, const std::string& unit, float& value, QWidget* form = nullptr);
    /// Two values with their captions and units; true when Ok was chosen (both are then replaced).
    bool EditRange(const std::string& caption1, const std::string& unit1, double& value1,
                   const std::string& caption2, const std::string& unit2, double& value2, QWidget* form = nullptr);
    /// A band of two values: the first above 0, the second at most maximum and above the first;
    /// true when Ok was chosen (both are then replaced).
    bool EditBand(const std::string& caption1, double& value1, const std::string& caption2, double& value2,
                  double maximum, QWidget* form = nullptr);
    /// EditRange for floats.
    bool EditRangeFloat(const std::string& caption1, const std::string& unit1, float& value1,
                        const std::string& caption2, const std::string& unit2, float& value2,
                        QWidget* form = nullptr);
    /// The axis' range with reset buttons to resetMinimum and resetMaximum; on a logarithmic axis the
    /// minimum must be above 0. Throws VxError "invalid axis passed" without an axis. True on Ok,
    /// when the axis takes the entered range.
    bool EditAxisRange(platform::chart::Axis* axis, double resetMinimum, double resetMaximum,
                       QWidget* form = nullptr);
    /// The shape's x range (its unit from the axis title), reset buttons to the range it had; false
    /// without axis or shape. True on Ok, when the shape takes the entered edges.
    bool EditShapeRange(const platform::chart::Axis* axis, platform::chart::ShapeSeries* shape,
                        QWidget* form = nullptr);

    /// Moves the dialog centred over the form (the main window without one).
    void PlaceOver(QWidget* form);

    /// The reset values of the range dialog.
    double ResetMinimum = 0.0;
    double ResetMaximum = 0.0;

    QPushButton* btnOk;      ///< "Ok"
    QWidget* pnl1;           ///< the first edit with label, unit and reset button
    QLabel* lbl1;            ///< the first edit's label
    QLineEdit* led1;         ///< the first edit
    QLabel* lbU1;            ///< the first unit
    QToolButton* btnReset1;  ///< sets the first edit to the reset minimum
    QWidget* pnl2;           ///< the second edit with label, unit and reset button
    QLabel* lbl2;            ///< the second edit's label
    QLineEdit* led2;         ///< the second edit
    QLabel* lbU2;            ///< the second unit
    QToolButton* btnReset2;  ///< sets the second edit to the reset maximum

protected:
    /// The first edit takes the focus with its text selected.
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        bool range = false;
        bool floats = false;
        bool positiveMinimum = false;
        bool resets = false;
    };
    bool Run(const Entry& entry, const std::string& caption1, const std::string& unit1, double value1,
             const std::string& caption2, const std::string& unit2, double value2, QWidget* form);
    bool RunRange(const platform::chart::Axis& axis, bool positiveMinimum, double minimum, double maximum,
                  QWidget* form);
    bool ReadValues(double& value1, double& value2) const;
    void ledChange();

    Entry entry_;
    std::optional<double> maximum_;  // the band's end of EditBand
};

}  // namespace vorlix::windows
