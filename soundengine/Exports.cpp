// The library's two C exports: the command channel and the test-only SimControl.
#include "soundengine/MurvaneEngine.h"

#define VORLIX_EXPORT __attribute__((visibility("default")))

extern "C" VORLIX_EXPORT int MurvaneCommand(const char* command, char* reply, int replySize) noexcept
{
    return vorlix::soundengine::MurvaneEngine::instance().command(command, reply, replySize);
}

extern "C" VORLIX_EXPORT int SimControl(const char* command, char* reply, int replySize) noexcept
{
    return vorlix::soundengine::MurvaneEngine::instance().simControl(command, reply, replySize);
}
