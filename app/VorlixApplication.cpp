// The program's QApplication: no exception crosses the event loop; each is shown in the exception box.
#include "app/VorlixApplication.h"

#include "platform/core/Prompter.h"

namespace vorlix::app {

VorlixApplication::VorlixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VorlixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(&error);
    } catch (...) {
        ShowException(nullptr);
    }
    return true;
}

void VorlixApplication::ShowException(const std::exception* error) { platform::ShowExceptionBox(error); }

}  // namespace vorlix::app
