// Window layout keys in the main ini: position, size, visibility, with defaults from [Defaults].
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::app {

/// A window's normal position and size.
struct FormGeometry {
    int left = 0;
    int top = 0;
    int width = 400;
    int height = 400;
    bool operator==(const FormGeometry&) const = default;
};

/// What a window looks like when its layout is saved.
struct LayoutSnapshot {
    FormGeometry normal;        ///< the normal (not minimised, not maximised) geometry
    bool normalState = true;    ///< the window is neither minimised nor maximised
    bool visible = true;
    int clientHeight = 400;     ///< height of the window's client area
    bool isMainWindow = false;  ///< only the main window writes "Maximized"
    bool maximized = false;
};

/// The [Defaults] prefix of a layout identifier: the text before its first '_' when that '_' is not
/// the first character, else the whole identifier ("Cluster_3" → "Cluster").
std::string LayoutDefaultsPrefix(const std::string& formId);

/// "Left", "Top", "Width", "Height" of the section formId; a missing or unparsable key takes
/// [Defaults] prefix + ".Left" and so on, else the value of fallback (0, 0, 400, 400 unless given).
FormGeometry ReadFormGeometry(const platform::IniFile& ini, const std::string& formId,
                              const FormGeometry& fallback = {});
/// True when the section formId holds a "Left" and a "Top" of its own that parse.
bool HasOwnPosition(const platform::IniFile& ini, const std::string& formId);
/// How far a window is moved right and down from a spot that another window holds.
inline constexpr int kCascadeStep = 30;
/// The first spot from wanted on, in steps of kCascadeStep right and down, whose top-left corner is none
/// of taken; a step that would leave area (when area can hold the window) starts again at the area's top
/// edge, one column further right. The size stays that of wanted.
FormGeometry FreeSpot(const FormGeometry& wanted, const std::vector<FormGeometry>& taken, const FormGeometry& area);
/// "Visible" of the section, else [Defaults] prefix + ".Visible" (non-zero = true), else true.
bool ReadFormVisible(const platform::IniFile& ini, const std::string& formId);
/// "Maximized" of the section (the main window's), default false.
bool ReadFormMaximized(const platform::IniFile& ini, const std::string& formId);

/// The keys to write for a snapshot: nothing when the client height is 9 or less; "Left", "Top",
/// "Height", "Width" only in normal state (values below 1 as 0 for the position); "Visible" always;
/// "Maximized" for the main window.
std::vector<std::pair<std::string, std::string>> LayoutValues(const LayoutSnapshot& snapshot);
/// Writes LayoutValues into the section formId in one write (nothing when there is nothing to write).
void SaveFormLayout(platform::IniFile& ini, const std::string& formId, const LayoutSnapshot& snapshot);

}  // namespace vorlix::app
