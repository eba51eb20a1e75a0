// Window layout keys in the main ini: position, size, visibility, with defaults from [Defaults].
#include "app/core/FormLayout.h"

#include "platform/core/IniFile.h"

#include <algorithm>

namespace vorlix::app {

namespace {

// Looks up three places in turn. Example: "Cluster_3" with key "Left" reads [Cluster_3] Left, else
// [Defaults] Cluster.Left, else def.
int ReadLayoutInt(const platform::IniFile& ini, const std::string& formId, const std::string& key, int def) {
    const int fallback = ini.ReadInteger("Defaults", LayoutDefaultsPrefix(formId) + "." + key, def);
    return ini.ReadInteger(formId, key, fallback);
}

}  // namespace

// Examples: "Cluster_3" gives "Cluster", "A_B_C" gives "A", and both "_X" and "Main" are returned
// whole.
std::string LayoutDefaultsPrefix(const std::string& formId) {
    const auto underscore = formId.find('_');
    if (underscore == std::string::npos || underscore == 0) {
        return formId;
    }
    return formId.substr(0, underscore);
}

FormGeometry ReadFormGeometry(const platform::IniFile& ini, const std::string& formId, const FormGeometry& fallback) {
    FormGeometry geometry;
    geometry.left = ReadLayoutInt(ini, formId, "Left", fallback.left);
    geometry.top = ReadLayoutInt(ini, formId, "Top", fallback.top);
    geometry.height = ReadLayoutInt(ini, formId, "Height", fallback.height);
    geometry.width = ReadLayoutInt(ini, formId, "Width", fallback.width);
    return geometry;
}

// Only the section itself counts here; [Defaults] is not read. Both keys parse into the same
// scratch value because only success matters.
bool HasOwnPosition(const platform::IniFile& ini, const std::string& formId) {
    int value = 0;
    return platform::IniFile::ParseInteger(ini.ReadString(formId, "Left", ""), value) &&
           platform::IniFile::ParseInteger(ini.ReadString(formId, "Top", ""), value);
}

// Wrapping applies only when the area is at least as wide and as tall as the window; otherwise the
// spot keeps stepping right and down past the area.
FormGeometry FreeSpot(const FormGeometry& wanted, const std::vector<FormGeometry>& taken, const FormGeometry& area) {
    const bool bounded = area.width >= wanted.width && area.height >= wanted.height;
    auto isTaken = [&](const FormGeometry& spot) {
        for (const FormGeometry& other : taken) {
            if (other.left == spot.left && other.top == spot.top) {
                return true;
            }
        }
        return false;
    };
    FormGeometry spot = wanted;
    int column = 0;
    // Every window can take at most one spot, so this many steps always reach a free one.
    for (std::size_t step = 0; step <= taken.size() && isTaken(spot); ++step) {
        spot.left += kCascadeStep;
        spot.top += kCascadeStep;
        // Example: wanted 100,100 with size 400×300 in area 0,0,1000×800. The top steps 130 … 520,
        // then 550 would put the bottom at 850, beyond 800. So the next column starts at left
        // min(100, 600) + 30 = 130 and top 0.
        if (bounded && (spot.left + spot.width > area.left + area.width || spot.top + spot.height > area.top + area.height)) {
            ++column;
            // min keeps the column start inside the area's right edge when wanted lies far to the
            // right.
            spot.left = std::min(wanted.left, area.left + area.width - spot.width) + column * kCascadeStep;
            spot.top = area.top;
        }
    }
    return spot;
}

bool ReadFormVisible(const platform::IniFile& ini, const std::string& formId) {
    return ReadLayoutInt(ini, formId, "Visible", 1) != 0;
}

bool ReadFormMaximized(const platform::IniFile& ini, const std::string& formId) {
    return ini.ReadBool(formId, "Maximized", false);
}

std::vector<std::pair<std::string, std::string>> LayoutValues(const LayoutSnapshot& snapshot) {
    std::vector<std::pair<std::string, std::string>> values;
    // A window whose client area is 9 or less high writes nothing, so the stored layout stays as
    // it was.
    if (snapshot.clientHeight <= 9) {
        return values;
    }
    if (snapshot.normalState) {
        // Positions of 0 or below are written as 0; width and height are written as they are.
        auto position = [](int v) { return std::to_string(v < 1 ? 0 : v); };
        values.emplace_back("Left", position(snapshot.normal.left));
        values.emplace_back("Top", position(snapshot.normal.top));
        values.emplace_back("Height", std::to_string(snapshot.normal.height));
        values.emplace_back("Width", std::to_string(snapshot.normal.width));
    }
    // Minimised or maximised windows still write Visible. Their position keys are skipped, so the
    // last normal geometry in the file is kept.
    values.emplace_back("Visible", snapshot.visible ? "1" : "0");
    if (snapshot.isMainWindow) {
        values.emplace_back("Maximized", snapshot.maximized ? "1" : "0");
    }
    return values;
}

void SaveFormLayout(platform::IniFile& ini, const std::string& formId, const LayoutSnapshot& snapshot) {
    const auto values = LayoutValues(snapshot);
    // Skips the write when LayoutValues returned nothing.
    if (!values.empty()) {
        ini.WriteSectionValues(formId, values);
    }
}

}  // namespace vorlix::app
