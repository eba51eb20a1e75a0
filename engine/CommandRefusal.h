// What the sound engine refused, in the program's words: no command grammar and no memory address.
#pragma once

#include <string>

namespace vorlix::engine {

/// "The sound engine refused to <what the command does>: <reason>" for a command text as sent
/// ("name" or "name;key=value..."; a leading "command=" is skipped).
std::string RefusedCommandMessage(const std::string& command, const std::string& reason);

}  // namespace vorlix::engine
