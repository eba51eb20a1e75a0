// The convolution plug-in "ZbVSTConv": one instance, its impulse response and its host calls.
#pragma once

#include "platform/abi/vxabi.h"
#include "soundengine/conv/Convolver.h"

#include <memory>
#include <string>

namespace vorlix::soundengine {

/// One effect instance; the AEffect record is its first member so the host's pointer finds it.
class ConvEffect {
public:
    /// Creates an instance with the δ response.
    explicit ConvEffect(VxHostCallback host);
    /// The record handed to the host.
    AEffect* effect() { return &effect_; }

private:
    static ConvEffect* self(AEffect* effect);
    static intptr_t dispatch(AEffect* effect, int32_t op, int32_t index, intptr_t value, void* ptr, float opt);
    static void processReplacing(AEffect* effect, float** in, float** out, int32_t frames);
    void loadResponse(const std::string& programName);

    AEffect effect_{};
    VxHostCallback host_;
    double sampleRate_ = 44100;
    std::unique_ptr<Convolver> convolver_;
};

}  // namespace vorlix::soundengine
