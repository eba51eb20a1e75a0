// The equalisation file selection: one mono impulse-response file of the equalisations folder.
#include "dialogs/TformFileSel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/model/SoundFiles.h"
#include "dialogs/core/EqualisationFileRules.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"

namespace vorlix::dialogs {

// Ok starts disabled and is the default button; it is enabled only while an item is selected.
TformFileSel::TformFileSel(QWidget* mainWindow) : QDialog(mainWindow) {
    setObjectName("formFileSel");
    lblSelEq = new QLabel("Please select an equalisation:", this);
    flb = new QListWidget(this);
    flb->setSelectionMode(QAbstractItemView::SingleSelection);
    btnOk = new QPushButton("Ok", this);
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton("Cancel", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSelEq);
    layout->addWidget(flb);
    layout->addLayout(buttons);

    connect(flb, &QListWidget::itemSelectionChanged, this, &TformFileSel::flbChange);
    // A double click runs the same checks as the Ok button.
    connect(flb, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { btnOkClick(); });
    connect(btnOk, &QPushButton::clicked, this, &TformFileSel::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// An empty folder stays empty, so later paths are the bare file names. Refilling the list clears
// the selection, and flbChange then disables Ok.
void TformFileSel::SetDirectory(const std::string& folder) {
    directory_ = folder;
    if (!directory_.empty() && directory_.back() != '/') {
        directory_ += '/';
    }
    flb->clear();
    for (const std::string& name : ListEqualisationFiles(directory_)) {
        flb->addItem(QString::fromStdString(name));
    }
    flbChange();
}

std::string TformFileSel::SelectedFile() const {
    const QList<QListWidgetItem*> selected = flb->selectedItems();
    // Because the list allows a single selection, the first selected item is the only one.
    return selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
}

void TformFileSel::flbChange() { btnOk->setEnabled(!SelectedFile().empty()); }

// Reads the file's format and judges it. Any refusal or error message leaves the dialog open so
// another file can be chosen.
void TformFileSel::btnOkClick() {
    const std::string name = SelectedFile();
    if (name.empty()) {
        return;
    }
    const std::string path = directory_ + name;
    int channels = 0;
    int64_t frames = 0;
    double rate = 0;
    try {
        common::GetSoundFileInfo(path, channels, frames, rate);
    } catch (const platform::VxError& error) {
        platform::CurrentPrompter().Error(error.what());
        return;
    }
    // A refused file shows its message. A file that needs a question is accepted only on Yes, and
    // any other verdict is accepted at once.
    const EqualisationFileVerdict verdict = JudgeEqualisationFile(path, channels, rate, DeviceSampleRate);
    if (verdict.kind == EqualisationFileVerdict::Kind::Refuse) {
        platform::CurrentPrompter().Error(verdict.message);
        return;
    }
    if (verdict.kind == EqualisationFileVerdict::Kind::Ask) {
        platform::MessageRequest question{"Error", verdict.message, platform::PromptIcon::Warning,
                                          platform::PromptButtons::YesNo};
        if (platform::CurrentPrompter().ShowMessage(question) != platform::IDYES) {
            return;
        }
    }
    accept();
}

}  // namespace vorlix::dialogs
