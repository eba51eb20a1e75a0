// The trigger test: plays a looping trigger and shows the pulses sent and received.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTimer;
class QTreeWidget;

namespace vorlix::dialogs {

class IDialogHost;

/// The modal window "Trigger Test". It starts the main window's trigger test, shows the counts of
/// the epoch store every 10 ms while it runs, and stops the engine and restores the main window's
/// state when it closes.
class TformTriggerTest : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden window; mainWindow is its parent, on which it is centred.
    TformTriggerTest(IDialogHost& host, QWidget* mainWindow = nullptr);

    /// Runs the whole test for the named trigger output and input; returns when the window is closed.
    /// A refused test throws before anything changed; a failing start passes its VxError on after the
    /// clean-up, without showing the window.
    void Execute(const std::string& outputName, const std::string& inputName);
    /// The timer's tick: shows changed counts and lets pending messages run.
    void TimerTick();
    /// The value shown in a row (0 output, 1 input, 2 played, 3 detected).
    std::string RowValue(int row) const;

    int LastPlayed = -1;    ///< the pulse count last shown as played
    int LastDetected = -1;  ///< the pulse count last shown as detected
    bool Running = false;   ///< the test runs

    QTreeWidget* lv;  ///< four rows of caption and value
    QPushButton* btnOk;
    QTimer* Timer;  ///< 10 ms while the test runs

private:
    void SetRowValue(int row, const std::string& value);
    void CleanUp(int state);

    IDialogHost& host_;
};

}  // namespace vorlix::dialogs
