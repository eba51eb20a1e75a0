// Feeds arbitrary texts to the command parser and the command channel without a set-up.
#include "soundengine/CommandParser.h"
#include "soundengine/MurvaneEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    try {
        vorlix::soundengine::ParsedCommand cmd = vorlix::soundengine::ParsedCommand::parse(text);
        for (const auto& item : cmd.items()) {
            (void)vorlix::soundengine::parseReal(item.value);
            (void)vorlix::soundengine::parseAddress(item.value);
            (void)vorlix::soundengine::splitList(item.value);
        }
    } catch (const vorlix::soundengine::CommandError&) {
    }
    // Commands that create set-ups or read addresses are left to the engine tests.
    if (text.find("init") == std::string::npos && text.find("loadmem") == std::string::npos &&
        text.find("vst") == std::string::npos && text.find("start") == std::string::npos) {
        char reply[256];
        vorlix::soundengine::MurvaneEngine::instance().command(text.c_str(), reply, sizeof reply);
    }
    return 0;
}
