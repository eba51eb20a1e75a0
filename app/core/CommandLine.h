// Command-line arguments of the main program: name=value texts, their look-up and the command dispatch.
#pragma once

#include <string>
#include <vector>

namespace vorlix::app {

class IDocumentCommands;

/// The value of the first argument whose name (the text before its first '=') equals name without
/// regard to ASCII case; "" when there is none. Values are returned unchanged.
std::string ArgumentValue(const std::vector<std::string>& arguments, const std::string& name);

/// Runs the "command" argument with its "file" on the document functions: "measure", "append",
/// "result" and "result_save" (compared exactly); any other value does nothing. "result_save" saves
/// silently only after the result was loaded. True when the main window is to close afterwards
/// ("result_save" whose load succeeded).
bool ExecuteCommand(const std::vector<std::string>& arguments, IDocumentCommands& target);

}  // namespace vorlix::app
