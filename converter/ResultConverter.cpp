// The console converter Vorlix2MAT: a result document on disk turned into a MAT file.
#include "converter/ResultConverter.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <pugixml.hpp>

#include "common/mat/MatWriter.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::converter {

namespace {

// Process exit statuses: 0 also covers printing the usage text.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Absolute paths are compared first because std::filesystem::equivalent reports false, with the
// error set, when the target does not exist yet. When both exist, equivalent also catches links
// and other spellings of the same file.
bool IsSameFile(const std::string& a, const std::string& b) {
    if (platform::AbsolutePath(a) == platform::AbsolutePath(b)) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

void ConvertXmlFileToMat(const std::string& xml, const std::string& mat) {
    std::error_code error;
    // The error_code overloads keep filesystem failures from throwing. A path that cannot be
    // examined counts as missing, and a directory is refused the same way.
    if (!std::filesystem::exists(xml, error) || std::filesystem::is_directory(xml, error)) {
        throw platform::VxError("XMLFile " + xml + " not found");
    }
    // With no MAT name, the target is xml with its extension replaced, e.g. "runs/r.xml" becomes
    // "runs/r.mat". It is made absolute, so the messages show the full path.
    const std::string target = platform::AbsolutePath(
        mat.empty() ? std::filesystem::path(xml).replace_extension(".mat").string() : mat);
    if (IsSameFile(xml, target)) {
        throw platform::VxError("MATFILE " + target + " is the XMLFILE itself");
    }

    // The spike lists are parsed a piece at a time while they are exported, never as one tree.
    common::PiecewiseXml document(common::ResultListPaths());
    const pugi::xml_parse_result parsed = document.LoadFile(xml, common::kResultParseOptions);
    // Parse failures report pugixml's own description, e.g. "Start-end tags mismatch".
    if (!parsed) {
        throw platform::VxError(parsed.description());
    }
    const pugi::xml_node root = document.Root();
    if (!root || std::string(root.name()) != "Vorlix") {
        throw platform::VxError("'" + xml + "' is not a Vorlix file");
    }
    common::WriteResultMatFile(document, target);
}

int ConverterMain(int argc, const char* const* argv, std::ostream& out) {
    // Without an XMLFILE the usage line is printed and the program still exits 0.
    if (argc < 2) {
        out << "USAGE: Vorlix2MAT XMLFILE [MATFILE]\n";
        return kExitSuccess;
    }
    const std::string xml = argv[1];
    const std::string mat = argc > 2 ? argv[2] : "";
    try {
        ConvertXmlFileToMat(xml, mat);
        return kExitSuccess;
    } catch (const platform::VxError& e) {
        out << "An error occurred: " << e.what() << "\n";
    } catch (...) {
        out << "Unknown error\n";
    }
    return kExitFailure;
}

}  // namespace vorlix::converter
