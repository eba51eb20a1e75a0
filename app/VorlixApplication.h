// The program's QApplication: no exception crosses the event loop; each is shown in the exception box.
#pragma once

#include <QApplication>

#include <exception>

namespace vorlix::app {

/// A QApplication whose event delivery catches every exception and shows it in the exception box.
class VorlixApplication : public QApplication {
public:
    /// Makes the application (argc must outlive it).
    VorlixApplication(int& argc, char** argv);
    /// Delivers the event; an exception thrown meanwhile is shown and the event counts as handled.
    bool notify(QObject* receiver, QEvent* event) override;
    /// The exception box: an error box captioned "Vorlix" with the message (empty for non-standard throws).
    static void ShowException(const std::exception* error);
};

}  // namespace vorlix::app
