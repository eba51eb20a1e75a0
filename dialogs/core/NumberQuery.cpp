// A text query repeated until its answer is a number.
#include "dialogs/core/NumberQuery.h"

#include "common/text/Numbers.h"
#include "platform/core/Prompter.h"

namespace vorlix::dialogs {

std::optional<double> QueryNumber(const std::string& caption, const std::string& prompt, std::string text) {
    for (;;) {
        const auto answer = platform::CurrentPrompter().InputQuery({caption, prompt, text});
        if (!answer) {
            return std::nullopt;
        }
        double value = 0;
        if (common::TryStrToDouble(*answer, value)) {
            return value;
        }
        text = *answer;
    }
}

}  // namespace vorlix::dialogs
