// The engine wrapper: binding the engine library, the command channel and the simple run commands.
#include "engine/QDRNV.h"

#include <cmath>
#include <dlfcn.h>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "engine/CommandRefusal.h"
#include "engine/IMainWindow.h"
#include "engine/IMessagePump.h"
#include "engine/TQDEpoches.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

// Deleter of engineModule_: closes the engine library when the module is reset or the wrapper is
// destroyed.
void QDRNV::LibraryCloser::operator()(void* handle) const {
    if (handle != nullptr) {
        ::dlclose(handle);
    }
}

QDRNV::QDRNV(IMessagePump& pump, IMainWindow& window, ISettingsOwner& settings)
    : pump_(pump), window_(window), settings_(settings), replyBuffer_(std::make_unique<char[]>(ReplyBufferSize)) {}

QDRNV::~QDRNV() {
    UnloadEngine();
}

void QDRNV::LoadEngine() {
    // A bound engine first gets its "exit" and is freed, so at most one library is open at a time.
    UnloadEngine();
    const std::string path = platform::ProgramDir() + EngineLibraryName;
    ::dlerror();
    // RTLD_NOW resolves every symbol while opening, so a library with unresolved dependencies
    // fails here with dlerror's reason rather than at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw VxError("error loading library '" + path + "': " + (reason != nullptr ? reason : ""));
    }
    // The handle is owned before the symbol lookup, so the throw for a missing entry point still
    // closes the library through engineModule_.
    engineModule_.reset(handle);
    // The entry point is looked up with a leading underscore first, then under its plain name.
    void* function = ::dlsym(handle, "_MurvaneCommand");
    if (function == nullptr) {
        function = ::dlsym(handle, "MurvaneCommand");
    }
    if (function == nullptr) {
        throw VxError("Cannot load function MurvaneCommand");
    }
    commandFunction_ = reinterpret_cast<MurvaneCommandFn>(function);
}

void QDRNV::UnloadEngine() noexcept {
    {
        std::lock_guard lock(Lock);
        // StopFlag is set under Lock so that engine threads, which take Lock, see the stop before
        // the engine is told to exit.
        StopFlag.store(true);
    }
    // The final "exit" goes straight to the engine, without a lock held and without message dispatch.
    if (commandFunction_ != nullptr) {
        try {
            commandFunction_("command=exit", replyBuffer_.get(), ReplyBufferSize);
        } catch (...) {
            // Unloading always completes.
        }
    }
    try {
        window_.ClearRunModes();
    } catch (...) {
        // Unloading always completes.
    }
    // The filter and command functions point into the library, so both are cleared before
    // engineModule_ frees it; IsLoaded then reads false.
    filterFunction_.store(nullptr);
    commandFunction_ = nullptr;
    engineModule_.reset();
    UsedChannels.Clear();
}

void QDRNV::ShowError(const std::string& message) {
    // The count lets ShowFirstError tell whether a box was shown since a caller noted it.
    ++errorsShown_;
    window_.ShowError(message);
}

void QDRNV::ShowFirstError(int shownBefore, const std::string& message) {
    // Example: a caller notes 3; an inner step shows a box and the count becomes 4, so this
    // message is skipped.
    if (errorsShown_ == shownBefore) {
        ShowError(message);
    }
}

bool QDRNV::IsLoaded() const {
    return commandFunction_ != nullptr;
}

bool QDRNV::Execute(const std::string& text, bool showError, std::string* reply, bool pump) {
    // Cleared first so that a reply the engine never writes reads as empty.
    replyBuffer_[0] = '\0';
    const int result = commandFunction_(text.c_str(), replyBuffer_.get(), ReplyBufferSize);
    // Forces an end even when the engine fills all 65534 bytes.
    replyBuffer_[ReplyBufferSize - 1] = '\0';
    const std::string replyText(replyBuffer_.get());
    if (reply != nullptr) {
        *reply = replyText;
    }
    if (pump) {
        // Messages are dispatched before the result is judged, on failure as well as on success.
        pump_.ProcessMessages();
    }
    // Only 1 counts as success; any other value takes the reply's "error" key into LastError.
    if (result == 1) {
        return true;
    }
    LastError = common::GetKeyValue(replyText, "error");
    if (showError) {
        ShowError(RefusedCommandMessage(text, LastError));
    }
    return false;
}

bool QDRNV::SendCommand(const std::string& command, const CommandParams& params, bool showError, std::string* reply) {
    if (commandFunction_ == nullptr) {
        throw VxError("RNV not initialized");
    }
    if (!pump_.IsOwnerThread()) {
        throw std::logic_error("QDRNV::SendCommand called outside the GUI thread: " + command);
    }
    std::string text = "command=" + command;
    if (!params.Text().empty()) {
        text += ";" + params.Text();
    }
    if (!params.Error().empty()) {
        // Refused before the engine sees it: the value would split into further items.
        if (reply != nullptr) {
            reply->clear();
        }
        // Messages are dispatched as after a sent command, so callers see the same behaviour
        // whether the engine or the parameters refused.
        pump_.ProcessMessages();
        LastError = params.Error();
        if (showError) {
            ShowError(RefusedCommandMessage(text, LastError));
        }
        return false;
    }
    if (command == "start") {
        // StopFlag is cleared before the engine runs, so its threads do not see the stop of an
        // earlier run.
        StopFlag.store(false);
    }
    return Execute(text, showError, reply, true);
}

bool QDRNV::IsInitialized() {
    if (commandFunction_ == nullptr) {
        return false;
    }
    std::string reply;
    // Asked without an error box: a failed command reads as not initialized.
    return SendCommand("initialized", {}, false, &reply) && common::GetKeyValue(reply, "initialized") == "1";
}

bool QDRNV::IsStarted() {
    if (!IsInitialized()) {
        return false;
    }
    std::string reply;
    return SendCommand("started", {}, true, &reply) && common::GetKeyValue(reply, "value") == "1";
}

bool QDRNV::Stop() {
    if (!IsInitialized()) {
        // An engine that is not initialized has nothing to stop, so this counts as success.
        return true;
    }
    {
        std::lock_guard lock(Lock);
        StopFlag.store(true);
    }
    // No lock while "stop" waits for callbacks in flight: a real-time procedure may wait for Lock.
    return SendCommand("stop", {}, false);
}

bool QDRNV::Exit() {
    {
        std::lock_guard lock(Lock);
        CalibrationMode.store(0);
    }
    // The calibration plug-in's filter function belongs to the set-up that ends here.
    filterFunction_.store(nullptr);
    // Stop's result is not used; Exit reports only the result of "exit".
    Stop();
    return SendCommand("exit", {}, false);
}

bool QDRNV::Wait() {
    return SendCommand("wait", {}, true);
}

bool QDRNV::PollWait(bool& ended) {
    if (commandFunction_ == nullptr) {
        throw VxError("RNV not initialized");
    }
    if (!pump_.IsOwnerThread()) {
        throw std::logic_error("QDRNV::PollWait called outside the GUI thread");
    }
    std::string reply;
    // Execute is called directly with pump false; the thread and binding checks of SendCommand are
    // repeated above.
    const bool ok = Execute("command=wait;timeout=0", true, &reply, false);
    // A failed poll counts as ended, so WaitPolling's loop returns instead of polling forever.
    ended = !ok || common::GetKeyValue(reply, "ended") == "1";
    return ok;
}

bool QDRNV::WaitPolling(std::chrono::milliseconds interval) {
    for (;;) {
        bool ended = false;
        const bool ok = PollWait(ended);
        if (ended) {
            return ok;
        }
        pump_.ProcessMessages();
        // Messages are dispatched between polls so the GUI stays responsive while the output
        // plays.
        std::this_thread::sleep_for(interval);
    }
}

int QDRNV::GetXRuns() {
    return GetXRunCounts().total;
}

XRunCounts QDRNV::GetXRunCounts() {
    XRunCounts counts;
    std::string reply;
    if (!SendCommand("xrun", {}, true, &reply)) {
        return counts;
    }
    auto read = [&](const char* key) {
        std::int32_t value = 0;
        // A missing key or a value that is no integer reads 0.
        return common::TryStrToInt(common::GetKeyValue(reply, key), value) ? value : 0;
    };
    counts.total = read("xrunproc");
    counts.server = read("server");
    counts.late = read("late");
    return counts;
}

bool QDRNV::Start(int epochLength) {
    // Example: 0 takes the store's sample count, say 4096; -1 takes EngineBufferSize, say 256;
    // either must then be at least EngineBufferSize or Start throws before sending.
    if (epochLength == 0) {
        if (epoches_ == nullptr || epoches_->GetChannelCount() == 0) {
            throw VxError("epoches not initialized");
        }
        epochLength = epoches_->GetSampleCount();
    }
    if (epochLength < 0) {
        epochLength = EngineBufferSize;
    }
    if (epochLength < EngineBufferSize) {
        throw VxError("epoche size must not be smaller than ASIO buffer size");
    }
    if (epoches_ == nullptr) {
        throw VxError("epoches not initialized");
    }
    {
        // Every start begins with a silent second and a burst on the grid.
        std::lock_guard lock(Lock);
        // The free-search generator restarts at position 0 with no burst and no trigger pulse
        // under way (-1).
        FreeSearchPosition.store(0);
        FreeSearchWindowPos = -1;
        FreeSearchNoisePos = 0;
        FreeSearchTriggerPos = -1;
    }
    RecordingSetup setup;
    setup.Used = UsedChannels;
    setup.ProbeMicOrder = ProbeMicOrder;
    // Probe microphones are saved only in in-situ mode, whatever SaveProbeMic says.
    setup.SaveProbeMics = SaveProbeMic && window_.IsInSituMode();
    setup.TriggerSamples = TriggerSamples;
    setup.TriggerDelay = TriggerDelay;
    epoches_->PrepareRecording(setup);
    // Cleared before "start" is sent, so the recording prepared above is not stopped by an earlier
    // StopFlag.
    StopFlag.store(false);
    return SendCommand("start", {}, true);
}

std::string QDRNV::GetDriver() const {
    return DriverName;
}

void QDRNV::SetEpoches(TQDEpoches* epoches) {
    epoches_ = epoches;
}

double GetHanningValue(unsigned i, unsigned n) {
    if (n == 0) {
        throw VxError("invalid window lenght passed to GetHanningValue");
    }
    // i from 0 to n rises from 0 to 1; example n = 4, i = 2: 0.5 - 0.5 cos(pi/2) = 0.5.
    return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
}

}  // namespace vorlix::engine
