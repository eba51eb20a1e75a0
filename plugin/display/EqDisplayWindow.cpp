// The display library's side of an effect's window: made on the GUI thread, fed by a timer from the effect.
#include "plugin/display/EqDisplayWindow.h"

#include "plugin/display/TfrmEqInput.h"
#include "plugin/eq/MessageReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace vorlix::plugin {

namespace {

// The window's repaint period.
constexpr int kTickMilliseconds = 50;

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Shows a box when called on the GUI thread; elsewhere declines, so the text goes to the debug output.
bool ShowBox(const std::string& caption, const std::string& text) {
    if (!OnGuiThread()) {
        return false;
    }
    QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
    return true;
}

// The effect's access, cut when the effect goes while a tick may be running on the GUI thread.
struct Link {
    std::mutex lock;
    DisplayStateAccess access;
};

// Copies what changed from the effect's state and clears its flags.
DisplayState TakeChanges(DisplayState& source) {
    DisplayState copy;
    copy.fftlen = source.fftlen;
    copy.sampleRate = source.sampleRate;
    copy.layoutChanged = std::exchange(source.layoutChanged, false);
    copy.captionChanged = std::exchange(source.captionChanged, false);
    if (copy.captionChanged) {
        copy.caption = source.caption;
    }
    copy.visible = source.visible;
    copy.visibleChanged = std::exchange(source.visibleChanged, false);
    copy.gainsChanged = std::exchange(source.gainsChanged, false);
    if (copy.gainsChanged) {
        copy.gains = source.gains;
    }
    copy.spectraChanged = std::exchange(source.spectraChanged, false);
    if (copy.spectraChanged) {
        copy.pre = source.pre;
        copy.post = source.post;
    }
    return copy;
}

class EqDisplayWindow : public EqDisplay {
public:
    explicit EqDisplayWindow(DisplayStateAccess access)
        : link_(std::make_shared<Link>()), window_(new TfrmEqInput()) {
        link_->access = std::move(access);
        auto* timer = new QTimer(window_);
        QObject::connect(timer, &QTimer::timeout, window_, [link = link_, window = window_.data()] {
            std::lock_guard guard(link->lock);
            if (!link->access) {
                return;
            }
            DisplayState changes;
            link->access([&changes](DisplayState& state) { changes = TakeChanges(state); });
            window->Apply(changes);
        });
        timer->start(kTickMilliseconds);
    }

    ~EqDisplayWindow() override {
        {
            std::lock_guard guard(link_->lock);
            link_->access = nullptr;
        }
        if (window_.isNull()) {
            return;
        }
        if (OnGuiThread()) {
            delete window_.data();
        } else {
            window_->deleteLater();
        }
    }

    EqDisplayWindow(const EqDisplayWindow&) = delete;
    EqDisplayWindow& operator=(const EqDisplayWindow&) = delete;

private:
    std::shared_ptr<Link> link_;
    QPointer<TfrmEqInput> window_;
};

}  // namespace

std::unique_ptr<EqDisplay> MakeEqDisplayWindow(DisplayStateAccess access) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || !OnGuiThread()) {
        return nullptr;
    }
    static std::once_flag installed;
    std::call_once(installed, [] { MessageReporter::SetBoxHandler(ShowBox); });
    return std::make_unique<EqDisplayWindow>(std::move(access));
}

}  // namespace vorlix::plugin
