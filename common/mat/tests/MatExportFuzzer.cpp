// Fuzz target: any document given to the MAT export either writes a file or fails with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "common/mat/MatWriter.h"
#include "platform/core/VxError.h"
#include "platform/testsupport/TempFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder per fuzzing process, removed when the process ends.
    static const vorlix::platform::test::TempFolder folder;
    static const std::string file = folder / "fuzz.mat";
    pugi::xml_document document;
    if (!document.load_buffer(data, size, pugi::parse_default | pugi::parse_comments | pugi::parse_pi)) {
        return 0;
    }
    try {
        vorlix::common::WriteResultMatFile(document.document_element(), file);
    } catch (const vorlix::platform::VxError&) {
    }
    return 0;
}
