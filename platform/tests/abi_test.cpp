// Checks the plug-in record layout against the offsets that VST 2 hosts expect on LP64.
#include "platform/abi/engine_abi.h"
#include "platform/abi/vxabi.h"

#include <cstddef>

#include <gtest/gtest.h>

TEST(VxAbi, EffectRecordHasTheHostLayout) {
    // Stops the build, not only the test, on targets whose pointers are not 8 bytes, since every
    // offset below assumes 8-byte pointers.
    static_assert(sizeof(void*) == 8, "LP64 only");
    EXPECT_EQ(offsetof(AEffect, magic), 0u);
    EXPECT_EQ(offsetof(AEffect, dispatcher), 8u);
    EXPECT_EQ(offsetof(AEffect, numPrograms), 40u);
    EXPECT_EQ(offsetof(AEffect, flags), 56u);
    EXPECT_EQ(offsetof(AEffect, initialDelay), 80u);
    EXPECT_EQ(offsetof(AEffect, object), 96u);
    EXPECT_EQ(offsetof(AEffect, uniqueID), 112u);
    EXPECT_EQ(offsetof(AEffect, processReplacing), 120u);
    EXPECT_EQ(offsetof(AEffect, future), 136u);
    // The record ends 56 bytes after future begins (192 − 136), so this catches a change in that
    // trailing array that no offset check would show.
    EXPECT_EQ(sizeof(AEffect), 192u);
    EXPECT_EQ(VX_EFFECT_MAGIC, 0x56737450);
    EXPECT_EQ(offsetof(RNVBuffers, data), 8u);
}
