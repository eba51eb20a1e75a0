// The one-click channel pick list of the settings dialog.
#include "dialogs/TformSelectChannel.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace vorlix::dialogs {

TformSelectChannel::TformSelectChannel(QWidget* owner) : QDialog(owner) {
    setObjectName("formSelectChannel");
    setWindowTitle("Select Channels");
    lb = new QListWidget(this);
    lb->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lb);
    resize(272, 337);
    // A click on the empty area below the items clears the selection, so the dialog stays open.
    connect(lb, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { lbClick(); });
}

void TformSelectChannel::SetNames(const std::vector<std::string>& names) {
    lb->clear();
    for (const std::string& name : names) {
        lb->addItem(QString::fromStdString(name));
    }
}

std::string TformSelectChannel::SelectedName() const {
    QListWidgetItem* item = lb->currentItem();
    return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

void TformSelectChannel::lbClick() {
    if (lb->currentItem() != nullptr && lb->currentItem()->isSelected()) {
        accept();
    }
}

}  // namespace vorlix::dialogs
