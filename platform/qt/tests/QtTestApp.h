// The one QApplication of the Qt test program, and a helper that waits for a condition.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace vorlix::platform::test {

/// Owns the application from first use until the test program's global tear-down (the environment
/// registers itself then), so that Qt shuts down before static destruction starts.
class QtTestEnvironment : public ::testing::Environment {
public:
    /// The application, created on first use; tests never open real windows, so offscreen is the default.
    static QApplication& App() {
        if (!app_) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
            app_ = std::make_unique<QApplication>(argc_, argv_);
            ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);  // gtest owns it
        }
        return *app_;
    }
    /// Destroys the application.
    void TearDown() override { app_.reset(); }

private:
    static inline int argc_ = 1;
    static inline char name_[] = "platform_qt_tests";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QApplication> app_;
};

/// The application of the test program.
inline QApplication& App() {
    return QtTestEnvironment::App();
}

/// Processes events until done() holds or timeoutMs passed; returns done().
inline bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

}  // namespace vorlix::platform::test
