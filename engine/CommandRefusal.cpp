// What the sound engine refused, in the program's words: no command grammar and no memory address.
#include "engine/CommandRefusal.h"

#include <array>
#include <string_view>
#include <utility>

namespace vorlix::engine {

namespace {

// What each command asks of the engine, as the lab would say it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kDescriptions{{
    {"init", "set up the sound driver"},
    {"exit", "close the sound driver"},
    {"start", "start the output"},
    {"stop", "stop the output"},
    {"pause", "pause or resume the output"},
    {"wait", "wait for the end of the output"},
    {"volume", "set the output volume"},
    {"channelmute", "mute or unmute an output"},
    {"cleardata", "clear the queued sound"},
    {"loadmem", "queue sound data"},
    {"trackload", "report the queued sound"},
    {"iostatus", "route an electrode to the monitor output"},
    {"vstload", "load a filter plug-in"},
    {"vstparam", "set the FFT length of a filter plug-in"},
    {"vstprogram", "select a filter plug-in's program"},
    {"vstprogramname", "give a filter plug-in its filter settings"},
    {"getdrivers", "list the sound drivers"},
    {"getchannels", "list the channels of the sound driver"},
    {"getproperties", "report its buffer size"},
    {"showmixer", "show its mixer"},
    {"showtracks", "show its tracks"},
    {"debugsave", "save its debug recording"},
    {"xrun", "report the under-runs"},
}};

}  // namespace

// For example, "command=vstload;file=x" loses its prefix, is cut at ';' to "vstload" and gives
// "The sound engine refused to load a filter plug-in: <reason>". An unknown name "foo" gives
// "carry out 'foo'".
std::string RefusedCommandMessage(const std::string& command, const std::string& reason) {
    std::string_view name(command);
    constexpr std::string_view prefix = "command=";
    // substr clamps to the view's length, so a command shorter than the prefix just fails the
    // comparison and does not throw.
    if (name.substr(0, prefix.size()) == prefix) {
        name.remove_prefix(prefix.size());
    }
    // Without a ';', find returns npos and the whole name is kept. Dropping the parameters keeps
    // their values, addresses among them, out of the message.
    name = name.substr(0, name.find(';'));
    std::string what = "carry out '" + std::string(name) + "'";
    // A linear search through the 23 pairs, where the first equal key wins. The table is compared
    // only against the bare name, so case and spelling must match exactly.
    for (const auto& [key, description] : kDescriptions) {
        if (key == name) {
            what = description;
            break;
        }
    }
    return "The sound engine refused to " + what + ": " + reason;
}

}  // namespace vorlix::engine
