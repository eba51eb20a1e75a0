// The convolution plug-in "ZbVSTConv": one instance, its impulse response and its host calls.
#include "soundengine/conv/ConvEffect.h"

#include "platform/core/DebugOutput.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vorlix::soundengine {

namespace {
// Longest impulse response accepted, in frames; with 64-tap partitions a response of this length
// gives the convolver 4095 FFT tail segments besides its direct head.
constexpr int64_t kMaxTaps = 262144;
}  // namespace

// The one-tap response {1.0} passes input through unchanged until a response is loaded; host_ is
// only stored.
ConvEffect::ConvEffect(VxHostCallback host) : host_(host), convolver_(std::make_unique<Convolver>(std::vector<float>{1.0f}))
{
    effect_.magic = VX_EFFECT_MAGIC;
    // process and processReplacing both point to the same routine, which overwrites the output
    // buffer rather than adding to it.
    effect_.dispatcher = &ConvEffect::dispatch;
    effect_.process = &ConvEffect::processReplacing;
    effect_.processReplacing = &ConvEffect::processReplacing;
    effect_.numPrograms = 1;
    effect_.numParams = 0;
    effect_.numInputs = 1;
    effect_.numOutputs = 1;
    effect_.flags = VX_FLAG_CAN_REPLACING;
    effect_.initialDelay = 0;
    effect_.ioRatio = 1.0f;
    // The record points back to its owner, which is how the static callbacks reach the instance
    // through self().
    effect_.object = this;
    effect_.uniqueID = VX_FOURCC('Z', 'b', 'C', 'v');
    effect_.version = 1;
}

ConvEffect* ConvEffect::self(AEffect* effect)
{
    // Valid only for records made by a ConvEffect constructor, since object is read back without a
    // check.
    return static_cast<ConvEffect*>(effect->object);
}

void ConvEffect::loadResponse(const std::string& programName)
{
    // Everything after the first "##" is the file path, else the whole name is: "a##b.wav" opens
    // "b.wav".
    std::size_t marker = programName.find("##");
    std::string path = marker == std::string::npos ? programName : programName.substr(marker + 2);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        platform::DebugOutput("ZbVSTConv: cannot open impulse response '" + path + "'");
        return;
    }
    std::vector<float> h;
    // The file must be mono, hold 1 to kMaxTaps frames and have a rate within 0.5 Hz of
    // sampleRate_, which stays 44100 until effSetSampleRate arrives.
    bool ok = info.channels == 1 && info.frames >= 1 && info.frames <= kMaxTaps &&
              std::fabs(info.samplerate - sampleRate_) < 0.5;
    if (ok) {
        h.resize(static_cast<std::size_t>(info.frames));
        // A short read counts as a failure.
        ok = sf_readf_float(file, h.data(), info.frames) == info.frames;
    }
    sf_close(file);
    // On any failure the previous convolver stays in use.
    if (!ok) {
        platform::DebugOutput("ZbVSTConv: impulse response '" + path +
                              "' must be mono, at the sample rate and at most 262144 samples");
        return;
    }
    // The new convolver starts from silence; the old one and its history are freed here.
    convolver_ = std::make_unique<Convolver>(std::move(h));
}

intptr_t ConvEffect::dispatch(AEffect* effect, int32_t op, int32_t, intptr_t value, void* ptr, float opt)
{
    ConvEffect* me = self(effect);
    switch (op) {
    case effClose:
        // Deletes the instance and with it effect_, so the host's record pointer is dangling from
        // here on.
        std::unique_ptr<ConvEffect>(me).reset();  // effClose ends the instance the entry point handed out
        return 1;
    case effSetProgramName:
        if (ptr) {
            me->loadResponse(static_cast<const char*>(ptr));
        }
        return 1;
    case effGetProgramName:
        if (ptr) {
            std::strncpy(static_cast<char*>(ptr), "Convolution", VX_MAX_PROGRAM_NAME);
        }
        return 1;
    case effSetSampleRate:
        // Only stored: the response already loaded is not reread, the new rate checks only the
        // next one.
        me->sampleRate_ = opt;
        return 1;
    case effMainsChanged:
        // A non-zero value switches processing on; clearing the history keeps earlier input out of
        // the new stream.
        if (value != 0) {
            me->convolver_->reset();
        }
        return 1;
    case effGetEffectName:
    case effGetProductString:
        if (ptr) {
            std::strncpy(static_cast<char*>(ptr), "ZbVSTConv", VX_MAX_NAME);
        }
        return 1;
    default:
        return 0;
    }
}

void ConvEffect::processReplacing(AEffect* effect, float** in, float** out, int32_t frames)
{
    // Only the first input and output channel are used, matching numInputs and numOutputs of 1.
    if (frames > 0) {
        self(effect)->convolver_->process(in[0], out[0], static_cast<std::size_t>(frames));
    }
}

}  // namespace vorlix::soundengine

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VxHostCallback host)
{
    try {
        auto instance = std::make_unique<vorlix::soundengine::ConvEffect>(host);
        // The host owns the instance from here through its record, and effClose deletes it.
        return instance.release()->effect();
    } catch (...) {
        return nullptr;
    }
}

// A second entry point whose symbol is named "main", forwarding to VSTPluginMain for hosts that
// look up that name.
extern "C" __attribute__((visibility("default"))) AEffect* vorlixConvMain(VxHostCallback host) __asm__("main");
extern "C" AEffect* vorlixConvMain(VxHostCallback host)
{
    return VSTPluginMain(host);
}
