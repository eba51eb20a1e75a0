// Command-line arguments of the main program: name=value texts, their look-up and the command dispatch.
#include "app/core/CommandLine.h"

#include "app/core/IDocumentCommands.h"
#include "common/text/TextTools.h"

namespace vorlix::app {

// Only arguments that contain '=' can match, and the first match wins. The value is everything
// after the first '=', so "File=a=b" gives "a=b" for the name "file".
std::string ArgumentValue(const std::vector<std::string>& arguments, const std::string& name) {
    for (const std::string& argument : arguments) {
        const auto equals = argument.find('=');
        if (equals != std::string::npos && common::SameTextAscii(argument.substr(0, equals), name)) {
            return argument.substr(equals + 1);
        }
    }
    return {};
}

bool ExecuteCommand(const std::vector<std::string>& arguments, IDocumentCommands& target) {
    // A missing or empty command does nothing and leaves the window open.
    const std::string command = ArgumentValue(arguments, "command");
    if (command.empty()) {
        return false;
    }
    // An absent file argument is passed on as "".
    const std::string file = ArgumentValue(arguments, "file");
    // The command text is compared exactly, so "Measure" matches nothing.
    if (command == "measure") {
        target.LoadTemplate(file);
    } else if (command == "append") {
        target.AppendMeasurement(file);
    } else if (command == "result") {
        target.LoadResult(file);
    } else if (command == "result_save") {
        if (target.LoadResult(file)) {
            target.SaveResult(true);
            return true;
        }
    }
    // The results of LoadTemplate, AppendMeasurement and LoadResult do not affect the return
    // value; only a successful "result_save" returns true.
    return false;
}

}  // namespace vorlix::app
