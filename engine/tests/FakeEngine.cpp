// A scripted stand-in for the engine library: logs every command and answers from a script.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Reply {
    int rc = 1;
    std::string text;
};

std::mutex mutex;
std::vector<std::string> log;
std::map<std::string, Reply> script;
void (*hook)(const char*) = nullptr;

std::string NameOf(const std::string& command) {
    const std::string prefix = "command=";
    std::string rest = command.compare(0, prefix.size(), prefix) == 0 ? command.substr(prefix.size()) : command;
    return rest.substr(0, rest.find(';'));
}

[[maybe_unused]] int Answer(const char* command, char* reply, int size, const char* tag) {
    void (*callHook)(const char*) = nullptr;
    Reply answer;
    {
        std::lock_guard lock(mutex);
        log.push_back(std::string(tag) + command);
        const std::string name = NameOf(command);
        const auto found = script.find(name);
        if (found != script.end()) {
            answer = found->second;
        } else if (name == "initialized") {
            answer.text = "initialized=1";
        } else if (name == "wait" && std::strstr(command, "timeout=") != nullptr) {
            answer.text = "ended=1";
        }
        callHook = hook;
    }
    if (callHook != nullptr) {
        callHook(command);
    }
    if (size > 0) {
        std::strncpy(reply, answer.text.c_str(), static_cast<std::size_t>(size) - 1);
        reply[size - 1] = '\0';
    }
    return answer.rc;
}

}  // namespace

extern "C" {

#if defined(FAKE_ENGINE_FULL) || defined(FAKE_ENGINE_PLAIN)
__attribute__((visibility("default"))) int MurvaneCommand(const char* command, char* reply, int size) {
    return Answer(command, reply, size, "");
}
#endif

#if defined(FAKE_ENGINE_FULL)
__attribute__((visibility("default"))) int _MurvaneCommand(const char* command, char* reply, int size) {
    return Answer(command, reply, size, "_");
}
#endif

/// Scripts the answer to a command name (rc and reply text); later calls replace it.
__attribute__((visibility("default"))) void FakeSetReply(const char* name, int rc, const char* text) {
    std::lock_guard lock(mutex);
    script[name] = Reply{rc, text};
}

/// Sets a function called with every command before it is answered (null: none).
__attribute__((visibility("default"))) void FakeSetHook(void (*function)(const char*)) {
    std::lock_guard lock(mutex);
    hook = function;
}

/// Copies the logged commands, one per line, into the buffer; returns the full length.
__attribute__((visibility("default"))) int FakeGetLog(char* buffer, int size) {
    std::lock_guard lock(mutex);
    std::string text;
    for (const auto& line : log) {
        text += line + "\n";
    }
    if (size > 0) {
        std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(size) - 1);
        buffer[size - 1] = '\0';
    }
    return static_cast<int>(text.size());
}

/// Forgets the log, the script and the hook.
__attribute__((visibility("default"))) void FakeReset() {
    std::lock_guard lock(mutex);
    log.clear();
    script.clear();
    hook = nullptr;
}

}
