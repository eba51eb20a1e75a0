// Key filter of a number edit: typed characters follow the number-entry rules, other changes pass.
#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace vorlix::windows {

/// Installs itself on the edit and judges each change against the edit's previous text
/// (NumberEntry::AcceptsEdit). Pasted text passes; the whole text is checked by the edit's owner.
class NumberEntryValidator : public QValidator {
public:
    /// Makes the validator a child of the edit and installs it there.
    explicit NumberEntryValidator(QLineEdit& edit);

    /// Invalid for a refused typed key; Acceptable for a complete number, else Intermediate.
    State validate(QString& input, int& pos) const override;

private:
    QString before_;
};

}  // namespace vorlix::windows
