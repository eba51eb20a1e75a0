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

// Error maps to Critical. None breaks out to NoIcon, which is also returned for any value outside
// the listed cases.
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

// Ok, like any unlisted value, gives a box with only an OK button.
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

// Turns a Windows-style button id into the Qt default button. Every id other than cancel, yes and
// no maps to Ok.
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

// The reverse of StandardButtonOf for the value exec() returns. Every value other than Cancel, Yes
// and No becomes IDOK.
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

// The window a prompt belongs to: the top-most modal window; else a visible window that is kept on top
// (a wait box), which would cover the prompt otherwise; else the active window; else the first visible
// main window. The active window alone is not enough: between two prompts it is often none.
QWidget* Owner() {
    // A modal dialog wins even when no window is active. This keeps two prompts asked one after
    // another under the same owner.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    QWidget* main = nullptr;
    // Hidden windows, popups and tool tips are skipped. The first visible window kept on top is
    // returned at once, before the active window is consulted. main keeps only the first visible
    // window without a parent.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) {
            continue;
        }
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            return window;
        }
        if (main == nullptr && window->parentWidget() == nullptr) {
            main = window;
        }
    }
    QWidget* active = QApplication::activeWindow();
    // When nothing is active and no main window was found, the result is nullptr and the prompt
    // gets no parent.
    return active != nullptr ? active : main;
}

// Gives the prompt its owner and keeps it above an owner that stays on top, which the window manager
// would otherwise keep above the prompt.
void KeepAbove(QWidget& prompt, const QWidget* owner) {
    // owner->window() is checked, so a child widget counts through its top-level window. The flag
    // is only ever added, never cleared.
    if (owner != nullptr && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        prompt.setWindowFlag(Qt::WindowStaysOnTopHint, true);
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
    // An empty filter gives no entries. The dialog then keeps its own filter.
    for (const auto& filter : QtPrompter::NameFilters(request.filter)) {
        filters << ToQt(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    if (!request.fileName.empty()) {
        dialog.selectFile(ToQt(request.fileName));
    }
    // Set even when defaultExtension is empty, which leaves the dialog with no suffix.
    dialog.setDefaultSuffix(ToQt(request.defaultExtension));
}

}  // namespace

int QtPrompter::ShowMessage(const MessageRequest& request) {
    QWidget* owner = Owner();
    QMessageBox box(IconOf(request.icon), ToQt(request.caption), ToQt(request.text), ButtonsOf(request.buttons), owner);
    KeepAbove(box, owner);
    box.setTextFormat(Qt::PlainText);
    // The focused button is the one ConsolePrompter::DefaultButton picks for this request.
    box.setDefaultButton(StandardButtonOf(ConsolePrompter::DefaultButton(request)));
    return IdOf(box.exec());
}

TaskResult QtPrompter::ShowTask(const TaskRequest& request) {
    QWidget* owner = Owner();
    // The box always has a warning icon and only an OK button. The result therefore reports IDOK
    // whatever exec() returned.
    QMessageBox box(QMessageBox::Warning, ToQt(request.caption), ToQt(request.text), QMessageBox::Ok, owner);
    KeepAbove(box, owner);
    box.setTextFormat(Qt::PlainText);
    // The check box is a child of box, so it is still alive when it is read after exec() and is
    // freed with the box.
    auto* check = new QCheckBox(ToQt(request.checkBoxText), &box);
    check->setChecked(request.checked);
    box.setCheckBox(check);
    box.exec();
    return TaskResult{IDOK, check->isChecked()};
}

std::optional<std::string> QtPrompter::InputQuery(const InputRequest& request) {
    QWidget* owner = Owner();
    QInputDialog dialog(owner);
    KeepAbove(dialog, owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQt(request.caption));
    dialog.setLabelText(ToQt(request.prompt));
    dialog.setTextValue(ToQt(request.value));
    // Any ending other than Accepted gives nullopt. An accepted empty line gives "", which callers
    // can tell apart from cancelling.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue().toStdString();
}

std::vector<std::string> QtPrompter::OpenFiles(const FileRequest& request) {
    QWidget* owner = Owner();
    QFileDialog dialog(owner);
    KeepAbove(dialog, owner);
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancelled dialog returns an empty vector, the same as an empty selection.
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
    QWidget* owner = Owner();
    QFileDialog dialog(owner);
    KeepAbove(dialog, owner);
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog asks before replacing an existing file only when overwritePrompt is true.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // Only the first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtPrompter::SelectFolder(const FolderRequest& request) {
    QWidget* owner = Owner();
    // Caption and start folder are passed to the constructor. Prepare is not used, so this dialog
    // has no filters or suffix.
    QFileDialog dialog(owner, ToQt(request.caption), ToQt(request.folder));
    KeepAbove(dialog, owner);
    dialog.setFileMode(QFileDialog::Directory);
    // setOptions replaces every option at once, leaving only ShowDirsOnly and the non-native
    // dialog.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

// "Filter Files|*.flt|All Files|*.*" splits into four parts. Parts 0 and 1 give "Filter Files
// (*.flt)", and parts 2 and 3 give "All Files (*)".
std::vector<std::string> QtPrompter::NameFilters(const std::string& filter) {
    std::vector<std::string> result;
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    // The test i + 1 < size drops a trailing caption that has no patterns, so "A|*.a|B" gives only
    // "A (*.a)". "" splits into one part and gives nothing.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Empty pieces from a doubled or trailing ';' are dropped. "*.*" becomes "*", and
        // "*.wav;*.aiff" becomes "*.wav *.aiff".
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
        // For "Vorlix files (*.xml)|*.xml", named is "(*.xml)". The caption already ends with it,
        // so it is kept without a second copy.
        result.push_back((caption.endsWith(named) ? caption : caption + QLatin1Char(' ') + named).toStdString());
    }
    return result;
}

}  // namespace vorlix::platform
