// The measurement document: one XML tree from loading a template or result to saving it.
#include "common/model/MeasurementDocument.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "common/files/ReplacingFile.h"
#include "common/model/DocumentXml.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

std::string ParseFailure(const pugi::xml_parse_result& result) {
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

unsigned SaveFlags(bool formatXml) { return (formatXml ? pugi::format_indent : pugi::format_raw); }

// Writes all bytes to the descriptor; false on any failure.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void MeasurementDocument::Load(const std::string& fileName) {
    pugi::xml_document loaded;
    const pugi::xml_parse_result result = loaded.load_file(fileName.c_str(), kParseOptions);
    if (result.status == pugi::status_file_not_found) throw VxError("File '" + fileName + "' not found");
    if (!result) throw VxError("Invalid XML in '" + fileName + "': " + ParseFailure(result));
    doc_ = std::move(loaded);  // takes the parsed tree over instead of copying it
    fileName_ = fileName;
    RebuildEpocheCache();
}

void MeasurementDocument::LoadFromString(std::string_view text) {
    pugi::xml_document loaded;
    const pugi::xml_parse_result result = loaded.load_buffer(text.data(), text.size(), kParseOptions);
    if (!result) throw VxError("Invalid XML: " + ParseFailure(result));
    doc_ = std::move(loaded);  // takes the parsed tree over instead of copying it
    fileName_.clear();
    RebuildEpocheCache();
}

void MeasurementDocument::DeclareUtf8() {
    pugi::xml_node declaration;
    for (pugi::xml_node node = doc_.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_declaration) {
            declaration = node;
            break;
        }
    }
    if (!declaration) {
        declaration = doc_.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
    }
    pugi::xml_attribute encoding = declaration.attribute("encoding");
    if (!encoding) encoding = declaration.append_attribute("encoding");
    encoding = "UTF-8";
}

std::string MeasurementDocument::SaveToString(bool formatXml) {
    DeclareUtf8();
    std::ostringstream out;
    doc_.save(out, "    ", SaveFlags(formatXml), pugi::encoding_utf8);
    return out.str();
}

void MeasurementDocument::Save(const std::string& fileName, bool formatXml) {
    const std::string text = SaveToString(formatXml);
    // Written unnamed beside the file that the name stands for, so that a killed save leaves nothing.
    ReplacingFile file(fileName);
    if (!WriteAll(file.Descriptor(), text)) throw VxError("Cannot write '" + fileName + "': " + std::strerror(errno));
    file.Commit();
    fileName_ = fileName;
}

void MeasurementDocument::Clear() {
    doc_.reset();
    fileName_.clear();
    RebuildEpocheCache();
}

pugi::xml_node MeasurementDocument::Root() const { return doc_.document_element(); }

pugi::xml_document& MeasurementDocument::Document() { return doc_; }

const std::string& MeasurementDocument::FileName() const { return fileName_; }

void MeasurementDocument::SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

const std::vector<pugi::xml_node>& MeasurementDocument::EpocheNodes() {
    // Result and Epoches sit near the front of their parents, so this check costs a few steps.
    if (FindChild(FindChild(Root(), "Result"), "Epoches") != epochesNode_) RebuildEpocheCache();
    return epocheNodes_;
}

pugi::xml_node MeasurementDocument::EpochesNode() {
    EpocheNodes();
    return epochesNode_;
}

void MeasurementDocument::RebuildEpocheCache() {
    epocheNodes_.clear();
    epochesNode_ = FindChild(FindChild(Root(), "Result"), "Epoches");
    for (pugi::xml_node child = epochesNode_.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) epocheNodes_.push_back(child);
    }
}

}  // namespace vorlix::common
