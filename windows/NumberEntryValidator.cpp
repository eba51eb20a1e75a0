// Key filter of a number edit: typed characters follow the number-entry rules, other changes pass.
#include "windows/NumberEntryValidator.h"

#include <QLineEdit>

#include "windows/core/NumberEntry.h"

namespace vorlix::windows {

NumberEntryValidator::NumberEntryValidator(QLineEdit& edit) : QValidator(&edit), before_(edit.text()) {
    edit.setValidator(this);
    connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

QValidator::State NumberEntryValidator::validate(QString& input, int& pos) const {
    // One byte per character keeps the cursor position; characters beyond Latin-1 become '?',
    // which no key rule lets pass.
    const std::string after = input.toLatin1().toStdString();
    if (!NumberEntry::AcceptsEdit(before_.toLatin1().toStdString(), after, pos)) {
        return Invalid;
    }
    return NumberEntry::ReadNumber(after) ? Acceptable : Intermediate;
}

}  // namespace vorlix::windows
