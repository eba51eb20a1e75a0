// Entry points of one equaliser plug-in library; the build switches choose display and calibration interface.
#include "platform/abi/vxabi.h"
#include "plugin/eq/CZbVSTEq.h"

#include <memory>

#ifndef VORLIX_PLUGIN_DISPLAY
#define VORLIX_PLUGIN_DISPLAY 0
#endif
#if VORLIX_PLUGIN_DISPLAY
#include "plugin/display/EqDisplayWindow.h"
#endif
#ifndef VORLIX_PLUGIN_CALIBRATION
#define VORLIX_PLUGIN_CALIBRATION 0
#endif

namespace {

// Makes an effect for a host that reports a version; the host owns it through the record (effClose).
AEffect* CreateEffect(VxHostCallback host) {
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    try {
#if VORLIX_PLUGIN_DISPLAY
        const vorlix::plugin::EqVariant variant{true, VORLIX_PLUGIN_CALIBRATION != 0,
                                                &vorlix::plugin::MakeEqDisplayWindow};
#else
        const vorlix::plugin::EqVariant variant{false, VORLIX_PLUGIN_CALIBRATION != 0, nullptr};
#endif
        auto effect = std::make_unique<vorlix::plugin::CZbVSTEq>(host, variant);
        return effect.release()->Effect();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

/// The entry point that hosts look up first.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VxHostCallback host) {
    return CreateEffect(host);
}

/// The same entry under the classic name "main" for older hosts.
extern "C" __attribute__((visibility("default"))) AEffect* VorlixPluginMainAlias(VxHostCallback host) asm("main");

AEffect* VorlixPluginMainAlias(VxHostCallback host) { return CreateEffect(host); }
