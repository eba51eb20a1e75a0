// Test host for MurvaneVX.so: loads it like the program does and records every callback.
#include "soundengine/tests/EngineHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/testsupport/TempFolder.h"

namespace vorlix::soundengine::test {

namespace {

using CommandFn = int (*)(const char*, char*, int);

// Both exports share one signature: command text, reply buffer, reply buffer size.
struct Library {
    CommandFn command = nullptr;
    CommandFn simControl = nullptr;
};

// Guards `rec` and `hook`, because the engine's callbacks may run on threads other than the test's
// own.
std::mutex recordMutex;
Recording rec;
std::function<void(const std::string&, const RNVBuffers*)> hook;

const Library& library()
{
    // A function-local static is initialised once and thread-safely. If the initialiser throws,
    // the next call tries again. `RTLD_LOCAL` keeps the engine's symbols out of the global
    // namespace.
    static Library lib = [] {
        std::string path = EngineHost::programDir() + "/MurvaneVX.so";
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            throw std::runtime_error(std::string("cannot load engine: ") + dlerror());
        }
        Library l;
        l.command = reinterpret_cast<CommandFn>(dlsym(handle, "MurvaneCommand"));
        l.simControl = reinterpret_cast<CommandFn>(dlsym(handle, "SimControl"));
        if (!l.command || !l.simControl) {
            throw std::runtime_error("engine exports missing");
        }
        return l;
    }();
    return lib;
}

// Appends the event and its thread. For buffered callbacks it also appends each channel's frames
// to the field that `target` points to. The hook is copied under the lock but called after it is
// released, so a hook that calls `recording()` or `setHook` does not deadlock on the non-recursive
// mutex.
void record(const char* key, const RNVBuffers* b, std::vector<std::vector<float>> Recording::*target)
{
    std::function<void(const std::string&, const RNVBuffers*)> h;
    {
        std::lock_guard lock(recordMutex);
        rec.events.push_back(key);
        rec.threads.push_back(std::this_thread::get_id());
        if (b && target) {
            auto& channels = rec.*target;
            // The channel count follows the current block. If a later block has fewer channels,
            // the extra channels are dropped.
            channels.resize(static_cast<std::size_t>(b->count));
            for (int32_t c = 0; c < b->count; ++c) {
                channels[static_cast<std::size_t>(c)].insert(channels[static_cast<std::size_t>(c)].end(), b->data[c],
                                                             b->data[c] + b->frames);
            }
            if (target == &Recording::done) {
                // Only the frame count of the latest done block is kept.
                rec.doneFrames = b->frames;
            }
        }
        h = hook;
    }
    if (h) {
        h(key, b);
    }
}

void onPre(const RNVBuffers* b) { record("pre", b, &Recording::pre); }
void onPost(const RNVBuffers* b) { record("post", b, &Recording::post); }
void onRecPre(const RNVBuffers* b) { record("recpre", b, &Recording::recPre); }
void onRecPost(const RNVBuffers* b) { record("recpost", b, &Recording::recPost); }
void onDone(const RNVBuffers* b) { record("done", b, &Recording::done); }
// Notify has no buffers, so only the event and its thread are recorded.
void onNotify() { record("notify", nullptr, nullptr); }

}  // namespace

// Scans `;`-separated items and compares the text before the first `=` without regard to case. For
// example, key "DRIVER" in "driver=Simulation,JACK" gives "Simulation,JACK". Items without `=` are
// skipped.
std::string valueOf(const std::string& reply, const std::string& key)
{
    std::size_t pos = 0;
    while (pos <= reply.size()) {
        std::size_t end = reply.find(';', pos);
        std::string item = reply.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::size_t eq = item.find('=');
        if (eq != std::string::npos && strcasecmp(item.substr(0, eq).c_str(), key.c_str()) == 0) {
            return item.substr(eq + 1);
        }
        if (end == std::string::npos) {
            break;
        }
        pos = end + 1;
    }
    return {};
}

std::string EngineHost::programDir()
{
    // Falls back to the current directory when the variable is unset.
    const char* dir = std::getenv("VORLIX_PROGRAM_DIR");
    return dir ? dir : ".";
}

std::string EngineHost::testPlugin(const std::string& kind)
{
    // `VORLIX_TEST_PLUGIN_DIR` is a compile-time macro, so the path does not depend on the
    // environment.
    return std::string(VORLIX_TEST_PLUGIN_DIR) + "/VorlixTest" + kind + ".so";
}

namespace {

// The folder of this process's test folders: a fresh one of its own, so that no other user or earlier run
// can hold its name; removed when the program ends.
const std::filesystem::path& processFolder()
{
    // Both statics are created on first use. The folder returned is the parent of the TempFolder's
    // own path.
    static const platform::test::TempFolder folder;
    static const std::filesystem::path path = std::filesystem::path(folder.Path()).parent_path();
    return path;
}

// Empties the process folder after every test, passed or failed, so that no test leaves anything behind.
class FolderCleanup : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ignored;
        // The `error_code` overloads keep a missing folder or a failed removal from throwing
        // inside a gtest listener.
        for (const auto& entry : std::filesystem::directory_iterator(processFolder(), ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
};

// A namespace-scope initialiser runs before `main`, so the listener is in place before any test
// starts.
const bool cleanupInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderCleanup);  // gtest owns it
    return true;
}();

}  // namespace

std::string EngineHost::tempDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name falls back to "engine". `/` is replaced because
    // parameterised gtest names contain it, and it would otherwise nest folders.
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "engine";
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    auto dir = processFolder() / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The configuration is written and `MURVANEVX_CONFIG` is set before anything can init. The engine
// library stays loaded across tests, so `exit` and `reset` bring it back to a known state first.
EngineHost::EngineHost(const std::string& iniText) : configPath_(tempDir() + "/MurvaneVX.ini")
{
    writeConfig(iniText);
    setenv("MURVANEVX_CONFIG", configPath_.c_str(), 1);
    library();
    cmd("command=exit");
    sim("command=reset");
    clearRecording();
    setHook(nullptr);
}

EngineHost::~EngineHost()
{
    setHook(nullptr);
    cmd("command=exit");
    sim("command=reset");
}

void EngineHost::writeConfig(const std::string& iniText)
{
    std::ofstream(configPath_) << iniText;
}

Reply EngineHost::cmd(const std::string& text, int replySize)
{
    std::vector<char> buffer(static_cast<std::size_t>(replySize) + 1, '\x7f');
    Reply r;
    r.rc = library().command(text.c_str(), buffer.data(), replySize);
    r.text = buffer.data();
    return r;
}

Reply EngineHost::sim(const std::string& text)
{
    // SimControl always gets a fixed 1 MiB reply buffer.
    std::vector<char> buffer(1 << 20);
    Reply r;
    r.rc = library().simControl(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    r.text = buffer.data();
    return r;
}

std::string EngineHost::addr(const void* p)
{
    char buf[32];
    // The address is written as a decimal integer. The error code is ignored; 32 chars exceed the
    // 20 digits of any 64-bit value.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<uintptr_t>(p));
    return std::string(buf, end);
}

std::string EngineHost::procs()
{
    // Each item starts with `;` so the result can be appended directly to an init command.
    return ";extprevstproc=" + addr(reinterpret_cast<const void*>(&onPre)) +
           ";extpostvstproc=" + addr(reinterpret_cast<const void*>(&onPost)) +
           ";extrecprevstproc=" + addr(reinterpret_cast<const void*>(&onRecPre)) +
           ";extrecpostvstproc=" + addr(reinterpret_cast<const void*>(&onRecPost)) +
           ";extdoneproc=" + addr(reinterpret_cast<const void*>(&onDone)) +
           ";extdatanotify=" + addr(reinterpret_cast<const void*>(&onNotify));
}

Reply EngineHost::loadMem(int track, const std::vector<double>& data, const std::string& extra)
{
    // Only the buffer's address and sample count go into the command text, not the samples
    // themselves.
    return cmd("command=loadmem;track=" + std::to_string(track) + ";data=" + addr(data.data()) +
               ";samples=" + std::to_string(data.size()) + ";channels=1" + extra);
}

Recording EngineHost::recording()
{
    std::lock_guard lock(recordMutex);
    // Returns a copy taken under the lock, so the caller reads one consistent snapshot while
    // callbacks keep appending.
    return rec;
}

void EngineHost::clearRecording()
{
    std::lock_guard lock(recordMutex);
    rec = Recording();
}

void EngineHost::setHook(std::function<void(const std::string&, const RNVBuffers*)> h)
{
    std::lock_guard lock(recordMutex);
    hook = std::move(h);
}

}  // namespace vorlix::soundengine::test
