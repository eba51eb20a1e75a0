// The prompter of the screenshot tour: every box is a real Qt box, grabbed once shown and then answered
// as the script says.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "TourCamera.h"
#include "platform/core/ScriptedPrompter.h"
#include "platform/qt/QtPrompter.h"

class QWidget;

namespace vorlix::app::test {

/// The answer of a message box: the button.
inline platform::ScriptedAnswer ButtonAnswer(int button) {
    platform::ScriptedAnswer answer;
    answer.button = button;
    return answer;
}

/// Shows message boxes, task dialogs and text queries as QtPrompter does. The script decides the answer
/// (and records prompts that were not expected); while the box is shown it is grabbed under the name its
/// expectation gave, then its button is clicked. File dialogs and folder browsers are answered by the
/// script without being shown.
class TourPrompter : public platform::QtPrompter {
public:
    /// Answers from script; pictures go through camera.
    TourPrompter(std::shared_ptr<platform::ScriptedPrompter> script, TourCamera& camera);

    /// Expects a prompt; picture names its PNG in the mode's folder (empty: not grabbed).
    void Expect(platform::PromptKind kind, const std::string& text, platform::ScriptedAnswer answer,
                const std::string& mode = {}, const std::string& picture = {}, const std::string& state = {});

    /// The expected prompts not shown yet.
    std::size_t Pending() const { return script_->Pending(); }

    int ShowMessage(const platform::MessageRequest& request) override;
    platform::TaskResult ShowTask(const platform::TaskRequest& request) override;
    std::optional<std::string> InputQuery(const platform::InputRequest& request) override;
    std::vector<std::string> OpenFiles(const platform::FileRequest& request) override;
    std::optional<std::string> SaveFile(const platform::FileRequest& request) override;
    std::optional<std::string> SelectFolder(const platform::FolderRequest& request) override;

    /// Runs act on the next modal widget that is shown after this call (other than the one active now);
    /// a failure on the camera when none is shown within timeoutMs.
    static void WhenModalShown(TourCamera& camera, const std::string& what, std::function<void(QWidget&)> act,
                               int timeoutMs = 10000);

private:
    struct Picture {
        std::string mode;
        std::string name;
        std::string state;
    };
    Picture TakePicture();
    void Grab(QWidget& box, const Picture& picture);

    std::shared_ptr<platform::ScriptedPrompter> script_;
    TourCamera& camera_;
    std::deque<Picture> pictures_;
    int unexpected_ = 0;
};

}  // namespace vorlix::app::test
