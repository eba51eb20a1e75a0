// Plug-in side of the effect ABI: owns the effect record and routes host calls to virtual operations.
#pragma once

#include "platform/abi/vxabi.h"

#include <cstdint>
#include <string>

namespace vorlix::plugin {

/// Base of an effect: fills the AEffect record, answers the dispatcher opcodes and forwards them to the
/// virtual operations below. No exception leaves a call from the host: failures go to the debug output.
/// The host owns the object through the record: effClose deletes it.
class EffectBase {
public:
    /// Makes the record for an effect with the given host callback, programs and parameters.
    EffectBase(VxHostCallback host, int32_t programs, int32_t parameters);
    /// Destroys the effect.
    virtual ~EffectBase() = default;
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    /// The record handed to the host.
    AEffect* Effect() { return &effect_; }
    /// The object behind a record made by this class.
    static EffectBase* FromEffect(AEffect* effect);

    /// Sets a parameter to a value in 0 ... 1.
    virtual void setParameter(int32_t index, float value) = 0;
    /// The value of a parameter.
    virtual float getParameter(int32_t index) = 0;
    /// Replaces the outputs by the processed inputs.
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    /// Stores the program name (any length).
    virtual void setProgramName(const char* name) = 0;
    /// The program name, cut to the host's limit of VX_MAX_PROGRAM_NAME bytes with terminator.
    virtual std::string getProgramName() = 0;
    /// The unit label of a parameter.
    virtual std::string getParameterLabel(int32_t index) = 0;
    /// The value of a parameter as text.
    virtual std::string getParameterDisplay(int32_t index) = 0;
    /// The name of a parameter.
    virtual std::string getParameterName(int32_t index) = 0;
    /// Processing stops (mains off).
    virtual void suspend() = 0;
    /// Processing starts (mains on).
    virtual void resume() = 0;
    /// The plug-in category.
    virtual intptr_t getPlugCategory() = 0;
    /// The effect's name.
    virtual std::string getEffectName() = 0;
    /// The vendor's name.
    virtual std::string getVendorString() = 0;
    /// The product's name.
    virtual std::string getProductString() = 0;
    /// The vendor's version number.
    virtual intptr_t getVendorVersion() = 0;
    /// Vendor-specific call; 0 when not handled.
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);
    /// Processing is about to start.
    virtual intptr_t startProcess() = 0;
    /// Processing has stopped.
    virtual intptr_t stopProcess() = 0;

    /// The sample rate the host set (44100 until then).
    float SampleRate() const { return sampleRate_; }
    /// The block size the host set (1024 until then).
    int32_t BlockSize() const { return blockSize_; }

protected:
    /// Asks the host callback; 0 without a host.
    intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    /// Sets the channel counts of the record.
    void SetChannels(int32_t inputs, int32_t outputs);
    /// Sets the unique identifier of the record.
    void SetUniqueId(int32_t id);
    /// Marks the effect as able to replace its outputs.
    void SetCanReplacing();

private:
    intptr_t Dispatch(int32_t op, int32_t index, intptr_t value, void* ptr, float opt);
    static intptr_t DispatcherEntry(AEffect* effect, int32_t op, int32_t index, intptr_t value, void* ptr, float opt);
    static void ProcessEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void SetParameterEntry(AEffect* effect, int32_t index, float value);
    static float GetParameterEntry(AEffect* effect, int32_t index);

    AEffect effect_{};
    VxHostCallback host_;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 1024;
};

/// Copies text into a host buffer of `size` bytes, cut to fit, always terminated.
void CopyToHost(const std::string& text, void* buffer, std::size_t size);

}  // namespace vorlix::plugin
