// Mapping of the plug-in names of the filter chains to the plug-in libraries.
#include "engine/PluginNames.h"

#include <array>
#include <utility>

#include "common/text/TextTools.h"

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

}  // namespace vorlix::engine
