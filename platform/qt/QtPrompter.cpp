// The Prompter on Qt widgets: message boxes, task dialogs, text queries and file dialogs.
#include "platform/qt/QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace vorlix::platform {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton StandardButtonOf(int id) {
    switch (id) {
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int IdOf(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

// A non-native file dialog set up from the request.
void Prepare(QFileDialog& dialog, const FileRequest& request) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(ToQt(request.caption));
    if (!request.folder.empty()) {
        dialog.setDirectory(ToQt(request.folder));
    }
    QStringList filters;
    for (const auto& filter : QtPrompter::NameFilters(request.filter)) {
        filters << ToQt(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    if (!request.fileName.empty()) {
        dialog.selectFile(ToQt(request.fileName));
    }
    dialog.setDefaultSuffix(ToQt(request.defaultExtension));
}

}  // namespace

int QtPrompter::ShowMessage(const MessageRequest& request) {
    QMessageBox box(IconOf(request.icon), ToQt(request.caption), ToQt(request.text), ButtonsOf(request.buttons),
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(StandardButtonOf(ConsolePrompter::DefaultButton(request)));
    return IdOf(box.exec());
}

TaskResult QtPrompter::ShowTask(const TaskRequest& request) {
    QMessageBox box(QMessageBox::Warning, ToQt(request.caption), ToQt(request.text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    auto* check = new QCheckBox(ToQt(request.checkBoxText), &box);
    check->setChecked(request.checked);
    box.setCheckBox(check);
    box.exec();
    return TaskResult{IDOK, check->isChecked()};
}

std::optional<std::string> QtPrompter::InputQuery(const InputRequest& request) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQt(request.caption));
    dialog.setLabelText(ToQt(request.prompt));
    dialog.setTextValue(ToQt(request.value));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toStdString();
}

std::vector<std::string> QtPrompter::OpenFiles(const FileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<std::string> files;
    if (dialog.exec() == QDialog::Accepted) {
        for (const auto& file : dialog.selectedFiles()) {
            files.push_back(file.toStdString());
        }
    }
    return files;
}

std::optional<std::string> QtPrompter::SaveFile(const FileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtPrompter::SelectFolder(const FolderRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), ToQt(request.caption), ToQt(request.folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::vector<std::string> QtPrompter::NameFilters(const std::string& filter) {
    std::vector<std::string> result;
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (auto& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        // A caption that already names its patterns ("Images (*.png)") is shown as it is.
        const QString named = QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        const QString caption = parts[i].trimmed();
        result.push_back((caption.endsWith(named) ? caption : caption + QLatin1Char(' ') + named).toStdString());
    }
    return result;
}

}  // namespace vorlix::platform
