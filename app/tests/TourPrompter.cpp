// The prompter of the screenshot tour: every box is a real Qt box, grabbed once shown and then answered
// as the script says.
#include "TourPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace vorlix::app::test {

namespace {

// Turns a dialog result id into the QMessageBox button to click: IDCANCEL, IDYES and IDNO map to
// their own buttons, and any other id, IDOK included, falls back to Ok.
QMessageBox::StandardButton ButtonOf(int id) {
    switch (id) {
        case platform::IDCANCEL: return QMessageBox::Cancel;
        case platform::IDYES: return QMessageBox::Yes;
        case platform::IDNO: return QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

}  // namespace

// Shares ownership of the script, but holds the camera by reference, so the camera must outlive
// the prompter.
TourPrompter::TourPrompter(std::shared_ptr<platform::ScriptedPrompter> script, TourCamera& camera)
    : script_(std::move(script)), camera_(camera) {}

// The answer goes to the script and the picture goes to the back of pictures_, in the same order.
// Because TakePicture pops from the front, the nth prompt shown is grabbed under the nth
// expectation's picture. That pairing holds only if prompts arrive in the order they were
// expected.
void TourPrompter::Expect(platform::PromptKind kind, const std::string& text, platform::ScriptedAnswer answer,
                          const std::string& mode, const std::string& picture, const std::string& state) {
    script_->Expect(kind, text, std::move(answer));
    pictures_.push_back({mode, picture, state});
}

TourPrompter::Picture TourPrompter::TakePicture() {
    // With the queue empty, a prompt still gets a picture, in the mode "unexpected" and numbered
    // from 1 by unexpected_: prompt-1, prompt-2, and so on.
    if (pictures_.empty()) {
        return {"unexpected", "prompt-" + std::to_string(++unexpected_), "a prompt the tour did not expect"};
    }
    Picture picture = pictures_.front();
    pictures_.pop_front();
    return picture;
}

void TourPrompter::Grab(QWidget& box, const Picture& picture) {
    // An empty name means Expect got no picture; the box is answered without being grabbed.
    if (!picture.name.empty()) {
        camera_.Shoot(box, picture.mode, picture.name, picture.state);
    }
}

// Watches by polling every 10 ms. It must be armed before the blocking call that shows the box,
// because the timer fires inside that call's nested event loop. The timer has qApp as its parent,
// so it outlives this call, and both exits stop it and deleteLater it.
void TourPrompter::WhenModalShown(TourCamera& camera, const std::string& what, std::function<void(QWidget&)> act,
                                  int timeoutMs) {
    // The modal active now is remembered so that it is not taken for the new one. As a QPointer it
    // becomes null if that widget is deleted, and a live modal then still differs from it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    // Held by shared_ptr because the lambda copies it; every timeout then reads the one clock
    // started here.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=, &camera] {
        QWidget* modal = QApplication::activeModalWidget();
        // A new modal must also be visible before act runs, so nothing is grabbed or answered
        // before it is on screen.
        if (modal != nullptr && modal != before && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QApplication::processEvents();  // the box lays itself out
            act(*modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            camera.Fail(what + ": no modal window was shown");
        }
    });
    timer->start();
}

// The script is asked first; it records the prompt and decides the answer. Then the watcher is
// armed, and QtPrompter shows the real box, which blocks until the watcher clicks. The script's
// answer is returned even when the box reports something else; a mismatch is only logged as a
// failure.
int TourPrompter::ShowMessage(const platform::MessageRequest& request) {
    const int answer = script_->ShowMessage(request);
    const Picture picture = TakePicture();
    WhenModalShown(camera_, "message box '" + request.text + "'", [this, picture, answer](QWidget& shown) {
        Grab(shown, picture);
        auto* box = qobject_cast<QMessageBox*>(&shown);
        // For example, an IDYES answer on a box with only Ok finds no button. The failure is
        // logged and the box is closed, so the blocking call still returns.
        QAbstractButton* button = box != nullptr ? box->button(ButtonOf(answer)) : nullptr;
        if (button != nullptr) {
            button->click();
        } else {
            camera_.Fail(picture.name + ": the box has no button for the answer " + std::to_string(answer));
            shown.close();
        }
    });
    const int shown = QtPrompter::ShowMessage(request);
    if (shown != answer) {
        camera_.Fail(picture.name + ": the box returned " + std::to_string(shown) + " for the answer " +
                     std::to_string(answer));
    }
    return answer;
}

// Same pattern as ShowMessage. Only the check box state is set from the answer, the dialog is
// confirmed with Ok, and only the checked flag is compared afterwards.
platform::TaskResult TourPrompter::ShowTask(const platform::TaskRequest& request) {
    const platform::TaskResult answer = script_->ShowTask(request);
    const Picture picture = TakePicture();
    WhenModalShown(camera_, "task dialog '" + request.text + "'", [this, picture, answer](QWidget& shown) {
        Grab(shown, picture);
        auto* box = qobject_cast<QMessageBox*>(&shown);
        // A task dialog that is no QMessageBox, or one with no check box, is closed unanswered
        // after the failure.
        if (box == nullptr || box->checkBox() == nullptr) {
            camera_.Fail(picture.name + ": the task dialog has no check box");
            shown.close();
            return;
        }
        box->checkBox()->setChecked(answer.checked);
        box->button(QMessageBox::Ok)->click();
    });
    const platform::TaskResult shown = QtPrompter::ShowTask(request);
    if (shown.checked != answer.checked) {
        camera_.Fail(picture.name + ": the check box did not keep the answer");
    }
    return answer;
}

// Unlike the other two, this returns what the real dialog gave back, not the script's answer. The
// text set here is what the caller gets, and a nullopt answer rejects the dialog.
std::optional<std::string> TourPrompter::InputQuery(const platform::InputRequest& request) {
    const std::optional<std::string> answer = script_->InputQuery(request);
    const Picture picture = TakePicture();
    WhenModalShown(camera_, "query '" + request.prompt + "'", [this, picture, answer](QWidget& shown) {
        Grab(shown, picture);
        auto* dialog = qobject_cast<QInputDialog*>(&shown);
        if (dialog == nullptr) {
            camera_.Fail(picture.name + ": the query is no input dialog");
            shown.close();
            return;
        }
        if (answer) {
            dialog->setTextValue(QString::fromStdString(*answer));
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    return QtPrompter::InputQuery(request);
}

// File and folder requests go straight to the script; no window is shown and no picture is taken
// from the queue.
std::vector<std::string> TourPrompter::OpenFiles(const platform::FileRequest& request) {
    return script_->OpenFiles(request);
}

std::optional<std::string> TourPrompter::SaveFile(const platform::FileRequest& request) {
    return script_->SaveFile(request);
}

std::optional<std::string> TourPrompter::SelectFolder(const platform::FolderRequest& request) {
    return script_->SelectFolder(request);
}

}  // namespace vorlix::app::test
