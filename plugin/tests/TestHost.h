// A small plug-in host for tests: loads a plug-in library as the engine does and drives one effect.
#pragma once

#include "platform/abi/engine_abi.h"
#include "platform/abi/vxabi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlix::plugin::test {

/// The path of a plug-in library in the program folder (VORLIX_PROGRAM_DIR).
std::string PluginPath(const std::string& fileName);

/// Loads a library with RTLD_NOW | RTLD_LOCAL (kept mapped, as the engine does) and looks up its entry,
/// VSTPluginMain else main. Throws std::runtime_error when either fails.
VxPluginEntry LoadEntry(const std::string& path);

/// One effect of a loaded library, opened with the host's sample rate and block size.
class TestHost {
public:
    /// Creates and opens an effect: entry, effOpen, effSetSampleRate, effSetBlockSize.
    TestHost(const std::string& fileName, float sampleRate = 44100.0f, int32_t blockSize = 512);
    /// Closes the effect unless Close was called.
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    /// The effect record.
    AEffect* Effect() const { return effect_; }
    /// Calls the dispatcher.
    intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    /// Sets the parameter found by name through effGetParamName (ignoring case); false when there is none.
    bool SetParameter(const std::string& name, float value);
    /// The parameter's value, name and display text by index.
    float GetParameter(int32_t index);
    /// The text that an opcode with a text buffer writes (buffer of `size` bytes).
    std::string Text(int32_t op, int32_t index = 0, std::size_t size = 64);
    /// effSetProgramName with the whole name.
    void SetProgramName(const std::string& name);
    /// effMainsChanged(1).
    void Resume();
    /// effMainsChanged(0).
    void Suspend();
    /// processReplacing over the signal in calls of the given frame counts (repeated cyclically).
    std::vector<float> Process(const std::vector<float>& input, const std::vector<int32_t>& frames);
    /// The legacy process entry over the signal in calls of the block size.
    std::vector<float> ProcessLegacy(const std::vector<float>& input);
    /// The vendor call with this index into a zeroed 32-byte buffer: its result and text.
    intptr_t VendorCall(int32_t index, std::string& text);
    /// The filter function that the vendor call 1234 publishes (null when the text is no full number).
    ::FilterFunction PublishedFilterFunction();
    /// effClose.
    void Close();

private:
    AEffect* effect_ = nullptr;
    int32_t blockSize_;
};

/// The host callback: version 2400, the sample rate and block size of the last TestHost, else 0.
intptr_t HostCallback(AEffect* effect, int32_t op, int32_t index, intptr_t value, void* ptr, float opt);

}  // namespace vorlix::plugin::test
