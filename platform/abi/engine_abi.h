/* C types that cross between the main program, the audio engine and the calibration plug-ins. */
#ifndef VORLIX_PLATFORM_ABI_ENGINE_ABI_H
#define VORLIX_PLATFORM_ABI_ENGINE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers handed to the engine's buffer procedures: data[i][0..frames-1], full scale +-1.0. */
typedef struct RNVBuffers {
    int32_t count;      /* tracks (output side) or input positions (input side) */
    int32_t frames;     /* samples per buffer */
    float* const* data; /* owned by the engine, valid during the call only */
} RNVBuffers;

/* Buffer procedure registered with "init" (one argument) and the data-notify procedure (none). */
typedef void (*RNVBufferProc)(const RNVBuffers* buffers);
typedef void (*RNVNotifyProc)(void);

/* The command channel exported by the engine library; returns 1 on success, 0 with "error=..." otherwise. */
typedef int (*MurvaneCommandFn)(const char* command, char* reply, int replySize);

/* Filter function of a calibration plug-in, published as an address through the vendor call.
   cmd: the command number; buf/cap: the caller's float array and its capacity.
   Commands that set values read *len values from buf. Commands that deliver values set *len to the
   number they have and write them only when that fits in cap (else the caller retries with more room).
   text: the file name that a load needs, may be NULL. Returns 1 when a current effect acted, else 0. */
typedef int (*FilterFunction)(int cmd, float* buf, size_t cap, size_t* len, const char* text);

#ifdef __cplusplus
}
#endif

#endif
