// Mapping of the plug-in names of the filter chains to the plug-in libraries.
#include "engine/PluginNames.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <utility>

#include "common/text/TextTools.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"

namespace vorlix::engine {

namespace {

// The chain's names and the file names of the libraries the build puts into the program folder.
constexpr std::array<std::pair<const char*, const char*>, 5> kLibraries{{
    {PluginEq, "ZbVSTEqVX.so"},
    {PluginEqVis, "ZbVSTEqVisVX.so"},
    {PluginCal, "ZbVSTCalVX.so"},
    {PluginCalVis, "ZbVSTCalVisVX.so"},
    {PluginConv, "ZbVSTConv.so"},
}};

}  // namespace

std::string PluginLibraryName(const std::string& name) {
    for (const auto& [plugin, library] : kLibraries) {
        if (common::SameTextAscii(name, plugin)) {
            return library;
        }
    }
    constexpr std::size_t kSuffix = 4;
    if (name.size() > kSuffix && common::SameTextAscii(name.substr(name.size() - kSuffix), ".dll")) {
        return name.substr(0, name.size() - kSuffix) + ".so";
    }
    return name;
}

bool IsCalibrationPluginLibrary(const std::string& fileName) {
    return fileName == PluginLibraryName(PluginCal) || fileName == PluginLibraryName(PluginCalVis);
}

// The library is recognised by its link map, not by the path it was loaded under: the dynamic loader hands
// back a library already loaded from the same file under its first path, which is another folder once the
// program folder has been renamed or moved.
bool InCalibrationPlugin(std::uintptr_t address) {
    Dl_info info{};
    link_map* owner = nullptr;
    const void* at = reinterpret_cast<const void*>(address);
    if (::dladdr1(at, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || info.dli_fname == nullptr ||
        owner == nullptr) {
        return false;
    }
    const std::string name = platform::ExtractFileName(info.dli_fname);
    if (!IsCalibrationPluginLibrary(name)) {
        return false;
    }
    void* handle = ::dlopen((platform::ProgramDir() + name).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    link_map* loaded = nullptr;
    const bool same = ::dlinfo(handle, RTLD_DI_LINKMAP, &loaded) == 0 && loaded == owner;
    ::dlclose(handle);
    return same;
}

}  // namespace vorlix::engine
