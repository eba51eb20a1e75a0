// Fuzz target: arbitrary file content through the ini reader, its look-ups and an edit.
#include "platform/core/IniDocument.h"

#include "platform/core/VxError.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorlix::platform::IniDocument;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    IniDocument doc(content);
    const auto sections = doc.Sections();
    for (const auto& section : sections) {
        for (const auto& key : doc.Keys(section)) {
            if (!doc.Value(section, key)) {
                std::abort();  // every listed key must be readable
            }
        }
        doc.RawSectionLines(section);
    }
    // Writing the text back and reading it again gives the same structure.
    if (IniDocument(doc.Text()).Sections() != sections) {
        std::abort();
    }
    // An edit with names taken from the input either is refused or leaves a readable value.
    const std::string_view name = content.substr(0, content.size() / 2);
    const std::string_view value = content.substr(content.size() / 2);
    try {
        doc.SetValue(name, name, value);
        if (doc.Value(name, name).has_value() == false) {
            std::abort();
        }
        doc.EraseSection(name);
    } catch (const vorlix::platform::VxError&) {
    }
    return 0;
}
