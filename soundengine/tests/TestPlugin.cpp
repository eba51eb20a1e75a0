// Test plug-ins for the engine's hosting: "probe" logs its calls, "gain" scales, "add" adds an offset.
#include "platform/abi/vxabi.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifndef VORLIX_TEST_PLUGIN_KIND
#error "VORLIX_TEST_PLUGIN_KIND must be 0 (probe), 1 (gain) or 2 (add)"
#endif

namespace {

enum Kind { Probe = 0, Gain = 1, Add = 2 };
// The plug-in's behaviour is fixed at compile time; every kKind test below is a constant.
constexpr int kKind = VORLIX_TEST_PLUGIN_KIND;

// logMutex guards callLog and lastDispatchThread. The two atomics used by process and the hold
// calls are outside it.
std::mutex logMutex;
std::string callLog;
std::thread::id lastDispatchThread;
std::atomic<bool> holdProcessing{false};
std::atomic<bool> insideProcessing{false};

void note(const std::string& line)
{
    std::lock_guard lock(logMutex);
    callLog += line;
    callLog += '\n';
}

/// One instance: the record first, then the parameter value.
struct Instance {
    // effect.object points back to the Instance so that each callback can recover it through self.
    AEffect effect{};
    // Offset defaults to 0.1 for "add". For the others the default is 0.5, which "gain" turns into
    // a factor of 4·0.5 = 2.
    float value = kKind == Add ? 0.1f : 0.5f;
    int32_t lastFrames = -1;
};

Instance* self(AEffect* e)
{
    return static_cast<Instance*>(e->object);
}

int filterFunction(int, float*, size_t, size_t*, const char*)
{
    return 0;
}

intptr_t dispatch(AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Every dispatcher call is logged before it is handled, so effClose is logged before its
    // instance is deleted.
    std::string line = "op=" + std::to_string(op) + " index=" + std::to_string(index) +
                       " value=" + std::to_string(value) + " opt=" + std::to_string(opt);
    if (op == effSetProgramName && ptr) {
        line += " name=" + std::string(static_cast<const char*>(ptr));
    }
    note(line);
    {
        std::lock_guard lock(logMutex);
        lastDispatchThread = std::this_thread::get_id();
    }
    switch (op) {
    case effClose:
        // Takes back the ownership that VSTPluginMain released and deletes the Instance; the
        // AEffect must not be used after this.
        std::unique_ptr<Instance>(self(e)).reset();
        return 1;
    case effGetParamName:
        if (ptr) {
            std::strcpy(static_cast<char*>(ptr), index == 0 ? (kKind == Add ? "Offset" : "Gain") : "Other");
        }
        return 1;
    case effVendorSpecific:
        // The function address is written as decimal text of at most 32 bytes. "probe" publishes
        // none and returns 0.
        if (index == VX_VENDOR_FILTER_FUNCTION && ptr) {
            if (kKind == Probe) {
                return 0;
            }
            // "gain" publishes its own function, "add" an address outside its library.
            void* fn = kKind == Gain ? reinterpret_cast<void*>(&filterFunction) : reinterpret_cast<void*>(&std::malloc);
            std::snprintf(static_cast<char*>(ptr), 32, "%" PRIuPTR, reinterpret_cast<uintptr_t>(fn));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void setParameter(AEffect* e, int32_t index, float value)
{
    note("setParameter index=" + std::to_string(index) + " value=" + std::to_string(value));
    // Only parameter 0 is stored; calls for other indices are only logged.
    if (index == 0) {
        self(e)->value = value;
    }
}

float getParameter(AEffect* e, int32_t)
{
    return self(e)->value;
}

void process(AEffect* e, float** in, float** out, int32_t frames)
{
    // While held, processing spins in 1 ms sleeps and marks insideProcessing, so
    // vorlixTestPluginHeld reports 1 until the hold is released.
    while (holdProcessing) {
        insideProcessing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    insideProcessing = false;
    Instance* me = self(e);
    // A line is logged only when the block size changes, so a steady block size gives one line.
    if (me->lastFrames != frames) {
        note("process frames=" + std::to_string(frames));
        me->lastFrames = frames;
    }
    for (int32_t i = 0; i < frames; ++i) {
        float x = in[0][i];
        // Only channel 0 is handled. "gain" gives x·4·value, "add" gives x + value, and "probe"
        // passes x through.
        out[0][i] = kKind == Gain ? x * 4.0f * me->value : kKind == Add ? x + me->value : x;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VxHostCallback host)
{
    auto instance = std::make_unique<Instance>();
    AEffect& e = instance->effect;
    e.magic = VX_EFFECT_MAGIC;
    e.dispatcher = dispatch;
    e.process = process;
    e.processReplacing = process;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = 1;
    e.numParams = 2;
    e.numInputs = 1;
    e.numOutputs = 1;
    e.flags = VX_FLAG_CAN_REPLACING;
    e.object = instance.get();
    // The host version is asked through audioMasterVersion when a callback is given; otherwise 0
    // is logged.
    note("entry version=" + std::to_string(host ? host(nullptr, audioMasterVersion, 0, 0, nullptr, 0) : 0));
    // Ownership is released to the host and is reclaimed on effClose.
    return &instance.release()->effect;
}

/// The calls logged so far, one per line.
extern "C" __attribute__((visibility("default"))) const char* vorlixTestPluginLog()
{
    std::lock_guard lock(logMutex);
    // The static copy keeps the returned pointer valid until the next call, which overwrites it.
    static std::string copy;
    copy = callLog;
    return copy.c_str();
}

/// Empties the call log.
extern "C" __attribute__((visibility("default"))) void vorlixTestPluginClear()
{
    std::lock_guard lock(logMutex);
    callLog.clear();
}

/// True when the last dispatcher call came from the calling thread.
extern "C" __attribute__((visibility("default"))) int vorlixTestPluginLastCallHere()
{
    std::lock_guard lock(logMutex);
    return lastDispatchThread == std::this_thread::get_id() ? 1 : 0;
}

/// Makes processReplacing wait (on != 0) until released.
extern "C" __attribute__((visibility("default"))) void vorlixTestPluginHold(int on)
{
    holdProcessing = on != 0;
}

/// True while processReplacing is held.
extern "C" __attribute__((visibility("default"))) int vorlixTestPluginHeld()
{
    // insideProcessing is set only inside the hold loop and cleared when processing goes on, so
    // this reports whether a call is held now.
    return insideProcessing ? 1 : 0;
}
