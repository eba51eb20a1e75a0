// Window layout keys in the main ini: position, size, visibility, with defaults from [Defaults].
#include "app/core/FormLayout.h"

#include "platform/core/IniFile.h"

namespace vorlix::app {

namespace {

int ReadLayoutInt(const platform::IniFile& ini, const std::string& formId, const std::string& key, int def) {
    const int fallback = ini.ReadInteger("Defaults", LayoutDefaultsPrefix(formId) + "." + key, def);
    return ini.ReadInteger(formId, key, fallback);
}

}  // namespace

std::string LayoutDefaultsPrefix(const std::string& formId) {
    const auto underscore = formId.find('_');
    if (underscore == std::string::npos || underscore == 0) {
        return formId;
    }
    return formId.substr(0, underscore);
}

FormGeometry ReadFormGeometry(const platform::IniFile& ini, const std::string& formId) {
    FormGeometry geometry;
    geometry.left = ReadLayoutInt(ini, formId, "Left", 0);
    geometry.top = ReadLayoutInt(ini, formId, "Top", 0);
    geometry.height = ReadLayoutInt(ini, formId, "Height", 400);
    geometry.width = ReadLayoutInt(ini, formId, "Width", 400);
    return geometry;
}

bool ReadFormVisible(const platform::IniFile& ini, const std::string& formId) {
    return ReadLayoutInt(ini, formId, "Visible", 1) != 0;
}

bool ReadFormMaximized(const platform::IniFile& ini, const std::string& formId) {
    return ini.ReadBool(formId, "Maximized", false);
}

std::vector<std::pair<std::string, std::string>> LayoutValues(const LayoutSnapshot& snapshot) {
    std::vector<std::pair<std::string, std::string>> values;
    if (snapshot.clientHeight <= 9) {
        return values;
    }
    if (snapshot.normalState) {
        auto position = [](int v) { return std::to_string(v < 1 ? 0 : v); };
        values.emplace_back("Left", position(snapshot.normal.left));
        values.emplace_back("Top", position(snapshot.normal.top));
        values.emplace_back("Height", std::to_string(snapshot.normal.height));
        values.emplace_back("Width", std::to_string(snapshot.normal.width));
    }
    values.emplace_back("Visible", snapshot.visible ? "1" : "0");
    if (snapshot.isMainWindow) {
        values.emplace_back("Maximized", snapshot.maximized ? "1" : "0");
    }
    return values;
}

void SaveFormLayout(platform::IniFile& ini, const std::string& formId, const LayoutSnapshot& snapshot) {
    const auto values = LayoutValues(snapshot);
    if (!values.empty()) {
        ini.WriteSectionValues(formId, values);
    }
}

}  // namespace vorlix::app
