// One hosted plug-in effect: loading through the VST 2-compatible ABI, control calls and processing.
#include "soundengine/PluginInstance.h"

#include "soundengine/CommandParser.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace vorlix::soundengine {

namespace {

std::atomic<double> hostSampleRate{48000};
std::atomic<int32_t> hostBlockSize{512};

intptr_t hostCallback(AEffect*, int32_t op, int32_t, intptr_t, void*, float)
{
    switch (op) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return static_cast<intptr_t>(hostSampleRate.load());
    case audioMasterGetBlockSize:
        return hostBlockSize.load();
    default:
        return 0;
    }
}

}  // namespace

void setHostFormat(double sampleRate, int32_t blockSize)
{
    hostSampleRate.store(sampleRate);
    hostBlockSize.store(blockSize);
}

std::string PluginInstance::resolvePath(const std::string& fileName)
{
    namespace fs = std::filesystem;
    // Only absolute paths are accepted; an empty name also fails here, because front() is checked
    // only after empty().
    if (fileName.empty() || fileName.front() != '/') {
        throw CommandError("plug-in path must be absolute: '" + fileName + "'");
    }
    std::string name = fileName;
    // A Windows-style name maps to a shared library in the same place: "/fx/Echo.DLL" becomes
    // "/fx/Echo.so". The suffix test ignores case.
    if (name.size() >= 4 && equalsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".dll")) {
        name = name.substr(0, name.size() - 4) + ".so";
    }
    std::error_code ec;
    // An exact existing file wins at once, without scanning the directory.
    if (fs::is_regular_file(name, ec)) {
        return name;
    }
    fs::path path(name);
    std::string wanted = path.filename().string();
    std::vector<std::string> matches;
    // The parent directory is scanned for names equal ignoring case, so "/fx/echo.so" finds
    // "Echo.so". If the directory cannot be read, ec is set, the loop does nothing and the name is
    // reported as not found.
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        if (equalsIgnoreCase(entry.path().filename().string(), wanted) && entry.is_regular_file(ec)) {
            matches.push_back(entry.path().string());
        }
    }
    // Two or more case-insensitive matches (for example "Echo.so" and "ECHO.so") are refused
    // instead of picking one.
    if (matches.size() != 1) {
        throw CommandError(matches.empty() ? "plug-in '" + fileName + "' not found"
                                           : "plug-in name '" + fileName + "' is ambiguous");
    }
    return matches.front();
}

std::unique_ptr<PluginInstance> PluginInstance::load(const std::string& fileName, double sampleRate,
                                                     int32_t blockSize)
{
    std::string path = resolvePath(fileName);
    // The library is never closed, so filter functions handed out stay callable.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw CommandError("cannot load plug-in '" + path + "': " + (why ? why : "unknown error"));
    }
    void* entry = dlsym(library, "VSTPluginMain");
    // "VSTPluginMain" is looked up first; "main" is tried only when it is absent.
    if (!entry) {
        entry = dlsym(library, "main");
    }
    if (!entry) {
        throw CommandError("plug-in '" + path + "' has no entry point");
    }
    VxPluginEntry main = nullptr;
    // The symbol's object pointer is copied bit for bit into the entry function type.
    std::memcpy(&main, &entry, sizeof main);
    // The host values are stored before the entry runs, so a plug-in that asks for rate or block
    // size while being created gets this load's values.
    setHostFormat(sampleRate, blockSize);
    AEffect* effect = main(hostCallback);
    // Effects need at least one input and one output, in-place processing, and both dispatcher and
    // processReplacing; process() relies on all of these.
    if (!effect || effect->magic != VX_EFFECT_MAGIC || effect->numInputs < 1 || effect->numOutputs < 1 ||
        (effect->flags & VX_FLAG_CAN_REPLACING) == 0 || !effect->dispatcher || !effect->processReplacing) {
        throw CommandError("plug-in '" + path + "' is not a usable effect");
    }
    // The wrapper exists before effOpen, so its destructor sends effClose from here on.
    std::unique_ptr<PluginInstance> plugin(new PluginInstance(effect, blockSize));
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    // Order is open, then sample rate, then block size.
    effect->dispatcher(effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    return plugin;
}

PluginInstance::PluginInstance(AEffect* effect, int32_t blockSize)
    : effect_(effect)
{
    // Each channel buffer holds blockSize frames. The pointer tables are filled once and the
    // vectors never change size afterwards, so the pointers stay valid.
    const auto frames = static_cast<std::size_t>(blockSize);
    inputs_.assign(static_cast<std::size_t>(effect->numInputs), std::vector<float>(frames, 0.0f));
    outputs_.assign(static_cast<std::size_t>(effect->numOutputs), std::vector<float>(frames, 0.0f));
    for (auto& buffer : inputs_) {
        inputPtrs_.push_back(buffer.data());
    }
    for (auto& buffer : outputs_) {
        outputPtrs_.push_back(buffer.data());
    }
}

PluginInstance::~PluginInstance()
{
    close();
}

void PluginInstance::setParameter(const std::string& name, float value)
{
    for (int32_t i = 0; i < effect_->numParams; ++i) {
        char buffer[64] = {};
        effect_->dispatcher(effect_, effGetParamName, i, 0, buffer, 0.0f);
        // The last byte is forced to zero, so a name that fills all 64 bytes is still terminated.
        buffer[63] = '\0';
        // The first parameter whose name matches wins. If the effect has no setParameter, a match
        // is accepted without setting anything.
        if (equalsIgnoreCase(buffer, name)) {
            if (effect_->setParameter) {
                effect_->setParameter(effect_, i, value);
            }
            return;
        }
    }
    throw CommandError("unknown plug-in parameter '" + name + "'");
}

void PluginInstance::setProgramName(const std::string& name)
{
    // The dispatcher takes a non-const pointer, so it gets a copy, not the caller's string.
    std::string copy = name;
    effect_->dispatcher(effect_, effSetProgramName, 0, 0, copy.data(), 0.0f);
}

std::string PluginInstance::filterFunction() const
{
    char buffer[32] = {};
    intptr_t rc = effect_->dispatcher(effect_, effVendorSpecific, VX_VENDOR_FILTER_FUNCTION, 0, buffer, 0.0f);
    buffer[31] = '\0';
    std::string text(buffer);
    auto address = parseAddress(text);
    // The text is returned only if the call reported 1 and parsed to a non-zero address.
    if (rc != 1 || !address || *address == 0) {
        return {};
    }
    Dl_info info{};
    void* fn = reinterpret_cast<void*>(*address);
    void* probe = nullptr;
    std::memcpy(&probe, &effect_->dispatcher, sizeof probe);
    Dl_info own{};
    // The address must lie in the same loaded image as the effect's dispatcher; otherwise nothing
    // is returned.
    if (dladdr(fn, &info) == 0 || dladdr(probe, &own) == 0 || info.dli_fbase != own.dli_fbase) {
        return {};
    }
    return text;
}

void PluginInstance::resume()
{
    // Suspending first means a resumed effect always sees mains off before mains on.
    suspend();
    effect_->dispatcher(effect_, effMainsChanged, 0, 1, nullptr, 0.0f);
    resumed_ = true;
}

void PluginInstance::suspend()
{
    if (resumed_) {
        effect_->dispatcher(effect_, effMainsChanged, 0, 0, nullptr, 0.0f);
        resumed_ = false;
    }
}

void PluginInstance::close()
{
    // The flag makes close idempotent, so an explicit close followed by the destructor sends
    // effClose once.
    if (!closed_) {
        suspend();
        effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
        closed_ = true;
    }
}

// frames must not exceed the block size given at load, which is the size of the input copy.
void PluginInstance::process(float* data, int32_t frames)
{
    // The effect reads its own copy of the block and writes its first output straight back into it.
    std::copy(data, data + frames, inputs_[0].begin());
    // Only output 0 is redirected to the caller's block; any further outputs go to internal
    // buffers.
    outputPtrs_[0] = data;
    effect_->processReplacing(effect_, inputPtrs_.data(), outputPtrs_.data(), frames);
}

}  // namespace vorlix::soundengine
