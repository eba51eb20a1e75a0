/* Compiles the ABI headers as C so that no C++ construct creeps into them. */
#include "platform/abi/engine_abi.h"
#include "platform/abi/vxabi.h"

int vorlix_abi_c_check(void) { return (int)sizeof(AEffect) + (int)sizeof(RNVBuffers); }
