// One hosted plug-in effect: loading through the VST 2-compatible ABI, control calls and processing.
#pragma once

#include "platform/abi/vxabi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlix::soundengine {

/// A loaded effect; its library stays mapped for the life of the process.
class PluginInstance {
public:
    /// Maps a plug-in name: ".dll" becomes ".so", then the exact file or the single case-insensitive match.
    static std::string resolvePath(const std::string& fileName);
    /// Loads and opens the effect, sets rate and block size; throws CommandError on any failure.
    static std::unique_ptr<PluginInstance> load(const std::string& fileName, double sampleRate, int32_t blockSize);
    /// Closes the effect (effClose) unless already closed.
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    /// Sets the first parameter whose name matches ignoring case; throws CommandError when none does.
    void setParameter(const std::string& name, float value);
    /// Sends the whole text as the program name.
    void setProgramName(const std::string& name);
    /// Asks for the filter function address; nothing when the answer is not valid.
    std::string filterFunction() const;
    /// Resumes (effMainsChanged 1), suspending first when still resumed.
    void resume();
    /// Suspends (effMainsChanged 0) when resumed.
    void suspend();
    /// Sends effClose once.
    void close();
    /// Processes one block in place: `data` holds `frames` samples.
    void process(float* data, int32_t frames);

private:
    PluginInstance(AEffect* effect, int32_t blockSize);

    AEffect* effect_;
    bool resumed_ = false;
    bool closed_ = false;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPtrs_;
    std::vector<float*> outputPtrs_;
};

/// Host-side values the plug-ins may ask for through the host callback.
void setHostFormat(double sampleRate, int32_t blockSize);

}  // namespace vorlix::soundengine
