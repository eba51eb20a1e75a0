// A text query repeated until its answer is a number.
#pragma once

#include <optional>
#include <string>

namespace vorlix::dialogs {

/// Asks through the process prompter with the caption, prompt and text until the answer is a number
/// (common::TryStrToDouble); a refused answer is offered again as the text of the next query.
/// Nothing when a query is cancelled.
std::optional<double> QueryNumber(const std::string& caption, const std::string& prompt, std::string text);

}  // namespace vorlix::dialogs
