// Test host for MurvaneVX.so: loads it like the program does and records every callback.
#pragma once

#include "platform/abi/engine_abi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlix::soundengine::test {

/// Reply of one command.
struct Reply {
    int rc = 0;
    std::string text;
};

/// What the callbacks saw, in order.
struct Recording {
    std::vector<std::string> events;                // "pre", "post", "recpre", "recpost", "done", "notify"
    std::vector<std::vector<float>> pre, post, recPre, recPost, done;  // concatenated per channel
    std::vector<std::thread::id> threads;           // thread of each event
    int32_t doneFrames = 0;
};

/// Loads the engine once per process and drives it through its two exports.
class EngineHost {
public:
    /// Loads MurvaneVX.so from the program folder; writes a configuration with `iniText` and selects it.
    explicit EngineHost(const std::string& iniText = "[Engine]\nClock=free\n");
    /// Exits the set-up and resets the Simulation.
    ~EngineHost();

    /// Sends a command.
    Reply cmd(const std::string& text, int replySize = 65534);
    /// Sends a SimControl call.
    Reply sim(const std::string& text);
    /// Replaces the configuration file (read at the next "init").
    void writeConfig(const std::string& iniText);
    /// The keys of every callback procedure, as "init" items.
    static std::string procs();
    /// Address text of any function or object.
    static std::string addr(const void* p);
    /// Queues doubles on a track.
    Reply loadMem(int track, const std::vector<double>& data, const std::string& extra = "");
    /// The program folder.
    static std::string programDir();
    /// The file of a test plug-in ("probe", "gain" or "add"), kept beside the test programs.
    static std::string testPlugin(const std::string& kind);
    /// A fresh temporary folder for this test; removed when the test ends, also after a failure.
    static std::string tempDir();

    /// The recording so far (copy).
    static Recording recording();
    /// Clears the recording.
    static void clearRecording();
    /// Hook run inside a callback after recording it: key and buffers (null for notify).
    static void setHook(std::function<void(const std::string&, const RNVBuffers*)> hook);

private:
    std::string configPath_;
};

/// Reads a reply value by key (first match ignoring case), or "" when absent.
std::string valueOf(const std::string& reply, const std::string& key);

}  // namespace vorlix::soundengine::test
