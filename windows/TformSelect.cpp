// The dialog that picks the x and y parameter of a new cluster, parameter or search window.
#include "windows/TformSelect.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "windows/DialogPlacement.h"

namespace vorlix::windows {

TformSelect::TformSelect(QWidget* parent) : QDialog(parent) {
    setObjectName("formSelect");
    setWindowTitle("Select Parameters ...");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    lbX = new QListWidget(this);
    lbY = new QListWidget(this);
    btnOk = new QPushButton("Ok", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOk->setDefault(true);
    btnOk->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("X-Axis", this), 0, 0);
    grid->addWidget(new QLabel("Y-Axis", this), 0, 1);
    grid->addWidget(lbX, 1, 0);
    grid->addWidget(lbY, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(lbX, &QListWidget::itemSelectionChanged, this, &TformSelect::lbClick);
    connect(lbY, &QListWidget::itemSelectionChanged, this, &TformSelect::lbClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both lists are emptied and refilled on every call, so earlier names and selections do not carry
// over.
int TformSelect::Execute(const std::vector<std::string>& names, bool response) {
    lbX->clear();
    lbY->clear();
    for (const auto& name : names) {
        lbX->addItem(QString::fromStdString(name));
        lbY->addItem(QString::fromStdString(name));
    }
    if (response) {
        // "Response" goes only into the y list, after the names, so its row equals the name count:
        // with three names it is row 3.
        lbY->addItem("Response");
    }
    // Clearing the lists may not leave the old state, so Ok is disabled again until lbClick sees a
    // valid pair.
    btnOk->setEnabled(false);
    CentreDialogOver(*this, nullptr);  // over the main window at every opening
    return exec();
}

int TformSelect::XIndex() const {
    const auto selected = lbX->selectedItems();
    // The row of the first selected item, or -1 when nothing is selected.
    return selected.isEmpty() ? -1 : lbX->row(selected.front());
}

int TformSelect::YIndex() const {
    const auto selected = lbY->selectedItems();
    return selected.isEmpty() ? -1 : lbY->row(selected.front());
}

void TformSelect::lbClick() {
    const int x = XIndex();
    const int y = YIndex();
    // Ok needs a selection in both lists at different rows; with names a, b, c and Response, x 1
    // with y 1 keeps Ok off, while x 1 with y 3 (Response) turns it on.
    btnOk->setEnabled(x >= 0 && y >= 0 && x != y);
}

}  // namespace vorlix::windows
