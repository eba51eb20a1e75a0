// The about box: program name, version, the owner notice with the build year and third-party notices.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace vorlix::app {

/// The about box `AboutBox` ("About"), shown modally from the Help menu.
class TAboutBox : public QDialog {
public:
    /// Makes the box with the version 1.2.8.0 and the build year of this program.
    explicit TAboutBox(QWidget* owner);

    /// Sets the version label from its four parts ("%d.%d.%d.%d").
    void SetVersion(int major, int minor, int release, int build);
    /// The year of a build date text such as "Dec 14 2026" (its last four characters).
    static std::string BuildYear(const std::string& buildDate);

    /// The version label's text.
    QString VersionText() const;
    /// The owner notice with the build year in place of "DATE".
    QString OwnerText() const;

private:
    QLabel* lbVersionValue = nullptr;
    QLabel* lbOwn = nullptr;
};

}  // namespace vorlix::app
