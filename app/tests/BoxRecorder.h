// A prompter for failure tests: every message box and task dialog answered and its text kept.
#pragma once

#include <string>
#include <vector>

#include "platform/core/ScriptedPrompter.h"

namespace vorlix::app::test {

/// Answers every message box with OK (questions with No) and every task dialog with OK, keeping their
/// texts in order; other prompts as scripted. For failures whose boxes are counted and read.
class BoxRecorder : public platform::ScriptedPrompter {
public:
    /// Keeps the text and answers OK, or No to a question.
    int ShowMessage(const platform::MessageRequest& request) override {
        boxes.push_back(request.text);
        return request.icon == platform::PromptIcon::Question ? platform::IDNO : platform::IDOK;
    }
    /// Keeps the text and answers OK.
    platform::TaskResult ShowTask(const platform::TaskRequest& request) override {
        boxes.push_back(request.text);
        return {};
    }

    std::vector<std::string> boxes;  ///< the texts shown, in order
};

}  // namespace vorlix::app::test
