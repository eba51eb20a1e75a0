// A small plug-in host for tests: loads a plug-in library as the engine does and drives one effect.
#include "plugin/tests/TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace vorlix::plugin::test {

namespace {

// Shared with HostCallback, which gets no TestHost; each constructor overwrites them, so with two
// hosts alive the callback reports the newer one's values.
float hostSampleRate = 44100.0f;
int32_t hostBlockSize = 512;

}  // namespace

// Builds the path only; whether the file exists is first checked by dlopen.
std::string PluginPath(const std::string& fileName) {
    const char* folder = std::getenv("VORLIX_PROGRAM_DIR");
    if (folder == nullptr) {
        throw std::runtime_error("VORLIX_PROGRAM_DIR is not set");
    }
    return std::string(folder) + "/" + fileName;
}

VxPluginEntry LoadEntry(const std::string& path) {
    // RTLD_NOW resolves every symbol here, so an unresolved one fails at load and not during a
    // test; no dlclose follows, so the library stays mapped.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    }
    // VSTPluginMain is tried first; main is used only when it is absent.
    void* entry = dlsym(library, "VSTPluginMain");
    if (entry == nullptr) {
        entry = dlsym(library, "main");
    }
    if (entry == nullptr) {
        throw std::runtime_error("no entry point in " + path);
    }
    return reinterpret_cast<VxPluginEntry>(entry);
}

intptr_t HostCallback(AEffect*, int32_t op, int32_t, intptr_t, void*, float) {
    switch (op) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        // Truncated to an integer because the callback returns intptr_t: 22050.5 gives 22050.
        return static_cast<intptr_t>(hostSampleRate);
    case audioMasterGetBlockSize:
        return hostBlockSize;
    default:
        return 0;
    }
}

TestHost::TestHost(const std::string& fileName, float sampleRate, int32_t blockSize) : blockSize_(blockSize) {
    // Set before the entry runs, so any callback made during the entry already sees this host's
    // values.
    hostSampleRate = sampleRate;
    hostBlockSize = blockSize;
    effect_ = LoadEntry(PluginPath(fileName))(&HostCallback);
    // The magic value rejects a record that was not made for this ABI.
    if (effect_ == nullptr || effect_->magic != VX_EFFECT_MAGIC) {
        throw std::runtime_error("entry gave no effect");
    }
    // Order: open, then the sample rate (passed in opt), then the block size (passed in value).
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, blockSize);
}

TestHost::~TestHost() { Close(); }

void TestHost::Close() {
    if (effect_ != nullptr) {
        // effClose deletes the plug-in object, so effect_ is cleared; a second Close, or the
        // destructor after Close, then does nothing.
        Dispatch(effClose);
        effect_ = nullptr;
    }
}

intptr_t TestHost::Dispatch(int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    // Requires an open effect: after Close, effect_ is null.
    return effect_->dispatcher(effect_, op, index, value, ptr, opt);
}

bool TestHost::SetParameter(const std::string& name, float value) {
    for (int32_t i = 0; i < effect_->numParams; ++i) {
        const std::string candidate = Text(effGetParamName, i);
        // The four-iterator std::equal needs equal lengths, so "fft" does not match "fftlen"; the
        // first matching index wins.
        if (std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            effect_->setParameter(effect_, i, value);
            return true;
        }
    }
    return false;
}

float TestHost::GetParameter(int32_t index) { return effect_->getParameter(effect_, index); }

std::string TestHost::Text(int32_t op, int32_t index, std::size_t size) {
    // Filled with 0x7f rather than zeros: if the plug-in writes no terminator, find returns npos
    // and the whole marked buffer comes back, so a missing write shows.
    std::string buffer(size, '\x7f');
    Dispatch(op, index, 0, buffer.data());
    return buffer.substr(0, buffer.find('\0'));
}

void TestHost::SetProgramName(const std::string& name) {
    // The dispatcher takes void*; the name is passed for reading only.
    Dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
}

void TestHost::Resume() { Dispatch(effMainsChanged, 0, 1); }

void TestHost::Suspend() { Dispatch(effMainsChanged, 0, 0); }

std::vector<float> TestHost::Process(const std::vector<float>& input, const std::vector<int32_t>& frames) {
    std::vector<float> output(input.size(), 0.0f);
    std::vector<float> in;
    std::vector<float> out;
    std::size_t position = 0;
    for (std::size_t call = 0; position < input.size(); ++call) {
        // Frame counts repeat in a cycle and the last call is cut to what is left: input 1000 with
        // frames {300, 500} gives calls of 300, 500 and 200.
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(frames[call % frames.size()]),
                                                 input.size() - position);
        // Each chunk is copied into its own vector, so the plug-in gets buffers exactly count
        // frames long.
        in.assign(input.begin() + static_cast<std::ptrdiff_t>(position),
                  input.begin() + static_cast<std::ptrdiff_t>(position + count));
        // Prefilled with 12345, so any sample the plug-in leaves unwritten shows in the result.
        out.assign(count, 12345.0f);
        float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        effect_->processReplacing(effect_, inputs, outputs, static_cast<int32_t>(count));
        std::copy(out.begin(), out.end(), output.begin() + static_cast<std::ptrdiff_t>(position));
        position += count;
    }
    return output;
}

std::vector<float> TestHost::ProcessLegacy(const std::vector<float>& input) {
    std::vector<float> output(input.size(), 0.0f);
    std::vector<float> in = input;
    // Fixed chunks of the block size, the last one shorter; the output starts at zero, so an entry
    // that adds to its outputs gives the same result as one that replaces them.
    for (std::size_t position = 0; position < input.size(); position += static_cast<std::size_t>(blockSize_)) {
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(blockSize_), input.size() - position);
        float* inputs[] = {in.data() + position};
        float* outputs[] = {output.data() + position};
        effect_->process(effect_, inputs, outputs, static_cast<int32_t>(count));
    }
    return output;
}

intptr_t TestHost::VendorCall(int32_t index, std::string& text) {
    // Zeroed so the text ends at the first NUL; with no NUL, all 32 bytes are taken.
    char buffer[32] = {};
    const intptr_t result = Dispatch(effVendorSpecific, index, 0, buffer);
    text.assign(buffer, std::find(buffer, buffer + sizeof buffer, '\0'));
    return result;
}

::FilterFunction TestHost::PublishedFilterFunction() {
    std::string text;
    if (VendorCall(VX_VENDOR_FILTER_FUNCTION, text) != 1) {
        return nullptr;
    }
    uintptr_t address = 0;
    // Base-10 parse: "140234" gives 140234, while "12ab" fails the end check and empty text fails
    // with an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), address);
    if (error != std::errc() || end != text.data() + text.size()) {
        return nullptr;
    }
    return reinterpret_cast<::FilterFunction>(address);
}

}  // namespace vorlix::plugin::test
