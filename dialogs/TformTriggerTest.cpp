// The trigger test: plays a looping trigger and shows the pulses sent and received.
#include "dialogs/TformTriggerTest.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/model/TQDSpikes.h"
#include "dialogs/IDialogHost.h"
#include "engine/TQDEpoches.h"
#include "windows/DialogPlacement.h"

namespace vorlix::dialogs {

namespace {

// A modal, stay-on-top dialog that shows a two-column list of four rows (trigger output, trigger
// input, triggers played, triggers detected) while the host runs a trigger test. Execute fills the
// rows and has the host check, then start, the test. A 10 ms single-shot timer then polls the
// epoch store's TriggersOut and TriggersIn counters and rewrites a row only when its counter
// changed. When the dialog closes or an exception escapes, CleanUp stops the timer and the test,
// clears the spike and epoch stores and restores the host state saved before the start.
enum Row { rowOutput = 0, rowInput = 1, rowPlayed = 2, rowDetected = 3 };

}  // namespace

TformTriggerTest::TformTriggerTest(IDialogHost& host, QWidget* mainWindow) : QDialog(mainWindow), host_(host) {
    setObjectName("formTriggerTest");
    setWindowTitle("Trigger Test");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    lv = new QTreeWidget(this);
    lv->setColumnCount(2);
    lv->setHeaderHidden(true);
    lv->setRootIsDecorated(false);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setSelectionMode(QAbstractItemView::NoSelection);
    for (const char* caption : {"Trigger Output:", "Trigger Input:", "Triggers Played:", "Triggers Detected:"}) {
        lv->addTopLevelItem(new QTreeWidgetItem(QStringList{caption, ""}));
    }
    lv->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    btnOk = new QPushButton("Ok", this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lv);
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    resize(300, 180);

    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    Timer->setInterval(10);
    // Single-shot and restarted only at the end of TimerTick, so ticks never overlap and polling
    // ends once Running is false.
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &TformTriggerTest::TimerTick);
}

void TformTriggerTest::Execute(const std::string& outputName, const std::string& inputName) {
    // The -1 values make the first tick write both counter rows unless a counter reads -1.
    LastPlayed = -1;
    LastDetected = -1;
    SetRowValue(rowOutput, outputName);
    SetRowValue(rowInput, inputName);
    SetRowValue(rowPlayed, "0");
    SetRowValue(rowDetected, "0");
    // A refused test changes nothing: the stores are cleared only once the start began.
    host_.CheckTriggerTest();
    // The state is saved after the check and before the start, so CleanUp can put it back.
    const int state = host_.State();
    // Once the start began, the engine and the state are put back whatever happens.
    try {
        host_.StartTriggerTest();
        Running = true;
        Timer->start();
        windows::PlaceDialogOver(*this, nullptr);
        exec();
    } catch (...) {
        // The cleanup runs before rethrowing, so the caller still receives the exception.
        CleanUp(state);
        throw;
    }
    CleanUp(state);
}

void TformTriggerTest::TimerTick() {
    Timer->stop();
    const engine::TQDEpoches& store = host_.Epoches();
    const int played = store.TriggersOut.load();
    if (played != LastPlayed) {
        LastPlayed = played;
        // The played row shows the counter plus one, so a count of 0 reads "1"; the detected row
        // shows its count as read.
        SetRowValue(rowPlayed, std::to_string(played + 1));
    }
    const int detected = store.TriggersIn.load();
    if (detected != LastDetected) {
        LastDetected = detected;
        SetRowValue(rowDetected, std::to_string(detected));
    }
    QCoreApplication::processEvents();
    if (Running) {
        Timer->start();
    }
}

// The row must be one of the four Row values; column 1 holds the value.
std::string TformTriggerTest::RowValue(int row) const {
    return lv->topLevelItem(row)->text(1).toStdString();
}

void TformTriggerTest::SetRowValue(int row, const std::string& value) {
    lv->topLevelItem(row)->setText(1, QString::fromStdString(value));
}

void TformTriggerTest::CleanUp(int state) {
    // Running is cleared before the timer stops, so a tick can no longer re-arm it.
    Running = false;
    Timer->stop();
    host_.btnStopClick();
    host_.Spikes().Clear();
    host_.Epoches().Clear();
    host_.SetState(state);
}

}  // namespace vorlix::dialogs
