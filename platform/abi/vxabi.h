/* Plug-in ABI shared by the engine host and our filter plug-ins, binary compatible with VST 2 hosts (LP64). */
#ifndef VORLIX_PLATFORM_ABI_VXABI_H
#define VORLIX_PLATFORM_ABI_VXABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct AEffect;

/* Dispatcher of an effect, and the host callback (same shape). */
typedef intptr_t (*VxDispatcher)(struct AEffect* effect, int32_t op, int32_t index, intptr_t value, void* ptr, float opt);
typedef VxDispatcher VxHostCallback;
/* Block processing: in[channel][frame] to out[channel][frame]. */
typedef void (*VxProcess)(struct AEffect* effect, float** in, float** out, int32_t frames);
typedef void (*VxProcessDouble)(struct AEffect* effect, double** in, double** out, int32_t frames);
typedef void (*VxSetParameter)(struct AEffect* effect, int32_t index, float value);
typedef float (*VxGetParameter)(struct AEffect* effect, int32_t index);

/* The effect record that an entry point hands to its host. */
typedef struct AEffect {
    int32_t magic; /* VX_EFFECT_MAGIC */
    VxDispatcher dispatcher;
    VxProcess process; /* legacy accumulating call; ours forwards to processReplacing */
    VxSetParameter setParameter;
    VxGetParameter getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    VxProcess processReplacing;
    VxProcessDouble processDoubleReplacing;
    char future[56];
} AEffect;

/* Entry point exported by a plug-in library as "VSTPluginMain" and as "main". */
typedef AEffect* (*VxPluginEntry)(VxHostCallback host);

#define VX_FOURCC(a, b, c, d) \
    ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum {
    VX_EFFECT_MAGIC = VX_FOURCC('V', 's', 't', 'P'),
    VX_FLAG_HAS_EDITOR = 1 << 0,
    VX_FLAG_CAN_REPLACING = 1 << 4
};

/* Dispatcher opcodes (host to plug-in). */
enum {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72
};

/* Host callback opcodes (plug-in to host). */
enum {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17
};

/* Vendor-specific index under which a calibration plug-in publishes its filter function. */
enum { VX_VENDOR_FILTER_FUNCTION = 1234 };

/* Lengths of the text buffers that the host passes with the name opcodes. */
enum { VX_MAX_PROGRAM_NAME = 24, VX_MAX_PARAM_STRING = 8, VX_MAX_NAME = 64 };

#ifdef __cplusplus
}
#endif

#endif
