// Fuzz target: any document given to the MAT export either writes a file or fails with a message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <pugixml.hpp>
#include <unistd.h>

#include "common/mat/MatWriter.h"
#include "platform/core/VxError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file per fuzzing process, removed when the process ends.
    struct OwnFile {
        std::string path =
            (std::filesystem::temp_directory_path() / ("vorlix_mat_fuzz_" + std::to_string(::getpid()) + ".mat")).string();
        ~OwnFile() { std::filesystem::remove(path); }
    };
    static const OwnFile own;
    const std::string& file = own.path;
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
