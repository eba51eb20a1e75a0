// Export of a result document as a MAT file: one struct variable per part of the result.
#include "common/mat/MatWriter.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/files/ReplacingFile.h"
#include "common/mat/MLStructFields.h"
#include "common/text/Lists.h"
#include "common/text/TextTools.h"
#include "common/text/XmlChildIndex.h"
#include "common/text/XmlTools.h"
#include "platform/core/Base64.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

// A 1 x n row of the little-endian doubles the text encodes; null when the text is no Base64 of
// whole doubles (such a field is then exported like any other).
MatArray DecodeDoubleRow(std::string_view base64) {
    std::vector<double> values;
    try {
        values = platform::Base64DecodeDoubles(base64);
    } catch (const platform::VxError&) {
        return nullptr;
    }
    return CreateDoubleMatrix(1, values.size(), values);
}

void Require(const pugi::xml_node& node, const char* message) {
    if (!node) {
        throw platform::VxError(message);
    }
}

}  // namespace

MatArray FieldToMxArray(const pugi::xml_node& child, std::string_view fieldName) {
    // A single text is read in place; other content is joined into the element's whole text.
    std::string whole;
    std::string_view text = XmlElementValue(child);
    if (text.empty() && child.first_child()) {
        whole = XmlWholeText(child);
        text = whole;
    }
    if (SameTextAscii(std::string(fieldName), "data")) {
        if (MatArray row = DecodeDoubleRow(text)) {
            return row;
        }
    }
    MatrixValues matrix;
    if (TryParseMatrixValues(text, matrix)) {
        return CreateDoubleMatrix(matrix.rows, matrix.columns, matrix.values);
    }
    return CreateString(text);
}

MatArray NodeFieldToMxArray(const pugi::xml_node& element, const std::string& fieldName) {
    return FieldToMxArray(FirstChildElement(element, fieldName.c_str()), fieldName);
}

namespace {

// The elements as a 1 x n struct array of the fields.
MatArray StructOf(std::span<const pugi::xml_node> elements, const MLStructFields& fields) {
    MatArray structArray = CreateStructArray(elements.size(), fields.Names());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // One pass over the element's children, so that wide elements cost no more per field.
        const XmlChildIndex children(elements[i]);
        for (std::size_t f = 0; f < fields.Count(); ++f) {
            const std::string& field = fields.Names()[f];
            SetFieldByNumber(*structArray, i, f, FieldToMxArray(children.Find(field), field));
        }
    }
    return structArray;
}

// The element children of the element, a piece at a time.
ElementPieces TreePieces(const pugi::xml_node& element) {
    return [element](const std::function<void(std::span<const pugi::xml_node>)>& visit) {
        PiecewiseXml::ForEachChildPiece(element, PiecewiseXml::kPieceElements, visit);
    };
}

}  // namespace

void WriteStructVariable(MatFile& file, const pugi::xml_node& element, bool asArray, const std::string& name) {
    const std::string variable = name.empty() ? std::string(element.name()) : name;
    if (asArray) {
        WriteStructArray(file, variable, TreePieces(element));
        return;
    }
    const pugi::xml_node elements[] = {element};
    file.PutVariable(variable, *StructOf(elements, MLStructFields(element)));
}

void WriteStructArray(MatFile& file, const std::string& name, const ElementPieces& pieces) {
    std::optional<MLStructFields> fields;
    file.BeginPieces(name);
    pieces([&](std::span<const pugi::xml_node> elements) {
        if (!fields) fields.emplace(elements.front());
        file.PutPiece(*StructOf(elements, *fields));
    });
    file.EndPieces();
}

namespace {

// The parts of a result; the spike lists come a piece at a time.
struct ResultParts {
    pugi::xml_node settings;
    pugi::xml_node parameters;
    pugi::xml_node allStimuli;
    pugi::xml_node result;
    pugi::xml_node epoches;
    pugi::xml_node spikes;
    pugi::xml_node nonSelectedSpikes;
    ElementPieces spikePieces;
    ElementPieces nonSelectedPieces;
};

void WriteResult(const ResultParts& parts, const std::string& fileName) {
    const std::string target = platform::AbsolutePath(fileName);
    const std::string folder = platform::ExtractFileDir(target);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw platform::VxError("Output directory " + folder + " does not exist");
    }

    Require(parts.result, "file contains no result");
    Require(parts.settings, "file contains no Settings");
    Require(parts.parameters, "file contains no Parameters");
    Require(parts.allStimuli, "file contains no Stimuli");
    Require(parts.spikes ? parts.spikes : parts.nonSelectedSpikes, "file contains no Spikes");
    Require(parts.epoches, "file contains no Epoches");

    // Written unnamed beside the file that the target names, so that a killed export leaves nothing.
    ReplacingFile replacement(target);
    MatFile file(replacement.Path(), target);
    WriteStructVariable(file, parts.settings, false, "");
    WriteStructVariable(file, parts.parameters, true, "");
    MatArray sequence = NodeFieldToMxArray(parts.result, "StimulusSequence");
    file.PutVariable("StimulusSequence", *sequence);
    sequence.reset();
    WriteStructVariable(file, parts.allStimuli, true, "Stimuli");
    if (parts.spikes) {
        WriteStructArray(file, parts.spikes.name(), parts.spikePieces);
    }
    if (parts.nonSelectedSpikes) {
        WriteStructArray(file, parts.nonSelectedSpikes.name(), parts.nonSelectedPieces);
    }
    WriteStructVariable(file, parts.epoches, true, "");
    file.Close();
    replacement.Commit();
}

ResultParts FindParts(const pugi::xml_node& root) {
    ResultParts parts;
    parts.result = FirstChildElement(root, "Result");
    parts.settings = FirstChildElement(root, "Settings");
    parts.parameters = FirstChildElement(root, "Parameters");
    parts.allStimuli = FirstChildElement(root, "AllStimuli");
    parts.spikes = FirstChildElement(parts.result, "Spikes");
    parts.nonSelectedSpikes = FirstChildElement(parts.result, "NonSelectedSpikes");
    parts.epoches = FirstChildElement(parts.result, "Epoches");
    return parts;
}

}  // namespace

void WriteResultMatFile(const pugi::xml_node& root, const std::string& fileName) {
    ResultParts parts = FindParts(root);
    parts.spikePieces = TreePieces(parts.spikes);
    parts.nonSelectedPieces = TreePieces(parts.nonSelectedSpikes);
    WriteResult(parts, fileName);
}

std::vector<PiecewiseXml::Path> ResultListPaths() { return {{"Result", "Spikes"}, {"Result", "NonSelectedSpikes"}}; }

void WriteResultMatFile(const PiecewiseXml& document, const std::string& fileName) {
    ResultParts parts = FindParts(document.Root());
    // The paths of ResultListPaths in their order.
    parts.spikePieces = [&document](const std::function<void(std::span<const pugi::xml_node>)>& visit) {
        document.ForEachPiece(0, visit);
    };
    parts.nonSelectedPieces = [&document](const std::function<void(std::span<const pugi::xml_node>)>& visit) {
        document.ForEachPiece(1, visit);
    };
    WriteResult(parts, fileName);
}

void ExportResultFile(const std::string& xmlFile, const std::string& matFile) {
    PiecewiseXml document(ResultListPaths());
    const pugi::xml_parse_result parsed = document.LoadFile(xmlFile, kResultParseOptions);
    if (parsed.status == pugi::status_file_not_found) throw platform::VxError("File '" + xmlFile + "' not found");
    if (!parsed) throw platform::VxError("Invalid XML in '" + xmlFile + "': " + parsed.description());
    WriteResultMatFile(document, matFile);
}

}  // namespace vorlix::common
