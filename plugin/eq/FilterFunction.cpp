// The filter function of the calibration variants and the library's current calibration effect.
#include "plugin/eq/FilterFunction.h"

#include "platform/abi/engine_abi.h"
#include "platform/core/DebugOutput.h"
#include "plugin/eq/CZbVSTEq.h"
#include "plugin/eq/MessageReporter.h"

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>

namespace vorlix::plugin {

namespace {

static_assert(std::is_same_v<decltype(&FilterFunction), ::FilterFunction>,
              "the filter function must have the type the main program calls");

// The library mutex guards the current-instance pointer; it is taken before an effect's filter lock.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

CZbVSTEq*& Current() {
    static CZbVSTEq* current = nullptr;
    return current;
}

}  // namespace

void SetCurrentInstance(CZbVSTEq* effect) {
    std::lock_guard guard(LibraryLock());
    Current() = effect;
}

void ClearCurrentInstance() {
    std::lock_guard guard(LibraryLock());
    Current() = nullptr;
}

int FilterFunction(int cmd, float* buf, std::size_t cap, std::size_t* len, const char* text) {
    int result = 0;
    std::string message;
    try {
        std::lock_guard guard(LibraryLock());
        if (CZbVSTEq* effect = Current()) {
            result = effect->FilterCommand(cmd, buf, cap, len, text, message);
        }
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("FilterFunction: ") + e.what());
        return 0;
    }
    // Shown only now, with no lock held, so processing never waits on a box.
    if (!message.empty()) {
        MessageReporter::ShowError(message);
    }
    return result;
}

}  // namespace vorlix::plugin
