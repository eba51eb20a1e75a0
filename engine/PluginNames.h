// The plug-in files of the filter chains and their library names in the program folder.
#pragma once

#include <cstdint>
#include <string>

namespace vorlix::engine {

/// FFT filter plug-in without display.
inline constexpr const char* PluginEq = "ZbVstEqVX.dll";
/// FFT filter plug-in with display window.
inline constexpr const char* PluginEqVis = "ZbVstEqVisVX.dll";
/// FFT filter plug-in with the calibration interface.
inline constexpr const char* PluginCal = "ZbVstCalVX.dll";
/// FFT filter plug-in with the calibration interface and display window.
inline constexpr const char* PluginCalVis = "ZbVstCalVisVX.dll";
/// The convolution plug-in for impulse-response equalisation.
inline constexpr const char* PluginConv = "ZbVSTConv.dll";

/// The library file that a plug-in name stands for: a known plug-in gets its library's spelling
/// ("ZbVstEqVX.dll" -> "ZbVSTEqVX.so"), any other name ".so" in place of a final ".dll" (any case).
std::string PluginLibraryName(const std::string& name);
/// True when the library file name (without folder) is one of the calibration plug-ins.
bool IsCalibrationPluginLibrary(const std::string& fileName);
/// True when the address lies in a calibration plug-in library as loaded from the program folder: the
/// library loaded from that folder's file, whatever path it was first loaded under.
bool InCalibrationPlugin(std::uintptr_t address);

}  // namespace vorlix::engine
