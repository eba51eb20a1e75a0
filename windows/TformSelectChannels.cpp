// A modal check list of channels; its user fills it before showing it and reads the checks after Ok.
#include "windows/TformSelectChannels.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlix::windows {

TformSelectChannels::TformSelectChannels(QWidget* parent) : QDialog(parent) {
    setObjectName("formSelectChannels");
    setWindowTitle("Select Channels ...");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    clb = new QListWidget(this);
    btnOk = new QPushButton("Ok", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOk->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clb);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformSelectChannels::AddChannel(const std::string& name, bool checked) {
    // The item is created with the list as its parent, which appends it at the end and hands its
    // ownership to the list.
    auto* item = new QListWidgetItem(QString::fromStdString(name), clb);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TformSelectChannels::IsChecked(int index) const {
    const QListWidgetItem* item = clb->item(index);
    // QListWidget::item returns null for a row outside the list, which gives false here.
    return item && item->checkState() == Qt::Checked;
}

int TformSelectChannels::Count() const {
    // Callers loop over 0 .. Count() - 1 to read the checks in the order the channels were added.
    return clb->count();
}

}  // namespace vorlix::windows
