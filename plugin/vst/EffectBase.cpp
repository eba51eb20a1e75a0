// Plug-in side of the effect ABI: owns the effect record and routes host calls to virtual operations.
#include "plugin/vst/EffectBase.h"

#include "platform/core/DebugOutput.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace vorlix::plugin {

namespace {

// Buffer sizes that VST 2 hosts provide for the texts of these opcodes.
constexpr std::size_t kParamTextSize = VX_MAX_PARAM_STRING;
// The buffer size used for the effect name.
constexpr std::size_t kEffectNameSize = 32;
constexpr std::size_t kVendorTextSize = VX_MAX_NAME;
// Returned for effGetVstVersion.
constexpr intptr_t kVstVersion = 2300;

// Writes the failure of a host call to the debug output.
void ReportFailure(const char* where) {
    // Rethrows the exception currently being handled, so it may only be called from inside a catch
    // block; with no active exception, throw; calls std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string(where) + ": " + e.what());
    } catch (...) {
        platform::DebugOutput(std::string(where) + ": unknown error");
    }
}

}  // namespace

void CopyToHost(const std::string& text, void* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    // One byte is kept for the terminator: "abcdef" into size 4 gives "abc". Size 0 returned
    // above, because size - 1 would wrap around.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    static_cast<char*>(buffer)[length] = '\0';
}

EffectBase::EffectBase(VxHostCallback host, int32_t programs, int32_t parameters) : host_(host) {
    effect_.magic = VX_EFFECT_MAGIC;
    effect_.dispatcher = &DispatcherEntry;
    effect_.process = &ProcessEntry;
    effect_.setParameter = &SetParameterEntry;
    effect_.getParameter = &GetParameterEntry;
    effect_.numPrograms = programs;
    effect_.numParams = parameters;
    effect_.numInputs = 1;
    effect_.numOutputs = 1;
    effect_.ioRatio = 1.0f;
    // The static entries get the object back from this pointer through FromEffect.
    effect_.object = this;
    effect_.version = 1;
    // Both process and processReplacing go to ProcessEntry, so the legacy entry also replaces its
    // outputs instead of adding to them.
    effect_.processReplacing = &ProcessEntry;
    effect_.processDoubleReplacing = nullptr;
}

EffectBase* EffectBase::FromEffect(AEffect* effect) {
    return effect == nullptr ? nullptr : static_cast<EffectBase*>(effect->object);
}

intptr_t EffectBase::vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }

intptr_t EffectBase::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Passes nullptr instead of this effect's record as the first argument of the host callback.
    return host_ == nullptr ? 0 : host_(nullptr, opcode, index, value, ptr, opt);
}

void EffectBase::SetChannels(int32_t inputs, int32_t outputs) {
    effect_.numInputs = inputs;
    effect_.numOutputs = outputs;
}

void EffectBase::SetUniqueId(int32_t id) { effect_.uniqueID = id; }

// Combined with |=, so flags already set are kept.
void EffectBase::SetCanReplacing() { effect_.flags |= VX_FLAG_CAN_REPLACING; }

intptr_t EffectBase::Dispatch(int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (op) {
    case effOpen:
        return 0;
    case effSetProgram:
        return 0;
    case effGetProgram:
        return 0;
    case effSetProgramName:
        if (ptr != nullptr) {
            // A null name is ignored.
            setProgramName(static_cast<const char*>(ptr));
        }
        return 0;
    case effGetProgramName:
        CopyToHost(getProgramName(), ptr, VX_MAX_PROGRAM_NAME);
        return 0;
    case effGetParamLabel:
        CopyToHost(getParameterLabel(index), ptr, kParamTextSize);
        return 0;
    case effGetParamDisplay:
        CopyToHost(getParameterDisplay(index), ptr, kParamTextSize);
        return 0;
    case effGetParamName:
        CopyToHost(getParameterName(index), ptr, kParamTextSize);
        return 0;
    case effSetSampleRate:
        sampleRate_ = opt;
        return 0;
    case effSetBlockSize:
        blockSize_ = static_cast<int32_t>(value);
        return 0;
    case effMainsChanged:
        // Any nonzero value resumes; only 0 suspends.
        if (value != 0) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        CopyToHost(getEffectName(), ptr, kEffectNameSize);
        // Text opcodes return 1 to say the text was supplied.
        return 1;
    case effGetVendorString:
        CopyToHost(getVendorString(), ptr, kVendorTextSize);
        return 1;
    case effGetProductString:
        CopyToHost(getProductString(), ptr, kVendorTextSize);
        return 1;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return 0;
    case effGetVstVersion:
        return kVstVersion;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        return 0;
    }
}

intptr_t EffectBase::DispatcherEntry(AEffect* effect, int32_t op, int32_t index, intptr_t value, void* ptr,
                                     float opt) {
    EffectBase* self = FromEffect(effect);
    if (self == nullptr) {
        return 0;
    }
    // Handled here rather than in Dispatch because it destroys the object; the record is a member
    // of that object, so it is freed as well and the host must not use it afterwards.
    if (op == effClose) {
        effect->object = nullptr;
        delete self;
        return 0;
    }
    // Exceptions are caught here and reported, and the host then gets 0.
    try {
        return self->Dispatch(op, index, value, ptr, opt);
    } catch (...) {
        ReportFailure("dispatcher");
        return 0;
    }
}

void EffectBase::ProcessEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    EffectBase* self = FromEffect(effect);
    // Calls with zero or negative frame counts are dropped, so processReplacing always gets at
    // least one frame.
    if (self == nullptr || frames <= 0) {
        return;
    }
    try {
        self->processReplacing(inputs, outputs, frames);
    } catch (...) {
        ReportFailure("processReplacing");
    }
}

void EffectBase::SetParameterEntry(AEffect* effect, int32_t index, float value) {
    if (EffectBase* self = FromEffect(effect)) {
        try {
            self->setParameter(index, value);
        } catch (...) {
            ReportFailure("setParameter");
        }
    }
}

float EffectBase::GetParameterEntry(AEffect* effect, int32_t index) {
    EffectBase* self = FromEffect(effect);
    // A null record gives 0.
    return self == nullptr ? 0.0f : self->getParameter(index);
}

}  // namespace vorlix::plugin
