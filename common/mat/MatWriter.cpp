// Export of a result document as a MAT file: one struct variable per part of the result.
#include "common/mat/MatWriter.h"

#include <filesystem>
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

pugi::xml_node RequireChild(const pugi::xml_node& node, const char* name, const char* message) {
    const pugi::xml_node child = FirstChildElement(node, name);
    if (!child) {
        throw platform::VxError(message);
    }
    return child;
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

void WriteStructVariable(MatFile& file, const pugi::xml_node& element, bool asArray, const std::string& name) {
    const std::vector<pugi::xml_node> elements = asArray ? ElementChildren(element)
                                                         : std::vector<pugi::xml_node>{element};
    if (elements.empty()) {
        return;
    }
    const MLStructFields fields(elements.front());
    MatArray structArray = CreateStructArray(elements.size(), fields.Names());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // One pass over the element's children, so that wide elements cost no more per field.
        const XmlChildIndex children(elements[i]);
        for (std::size_t f = 0; f < fields.Count(); ++f) {
            const std::string& field = fields.Names()[f];
            SetFieldByNumber(*structArray, i, f, FieldToMxArray(children.Find(field), field));
        }
    }
    file.PutVariable(name.empty() ? std::string(element.name()) : name, *structArray);
}

void WriteResultMatFile(const pugi::xml_node& root, const std::string& fileName) {
    const std::string target = platform::AbsolutePath(fileName);
    const std::string folder = platform::ExtractFileDir(target);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw platform::VxError("Output directory " + folder + " does not exist");
    }

    const pugi::xml_node result = RequireChild(root, "Result", "file contains no result");
    const pugi::xml_node settings = RequireChild(root, "Settings", "file contains no Settings");
    const pugi::xml_node parameters = RequireChild(root, "Parameters", "file contains no Parameters");
    const pugi::xml_node allStimuli = RequireChild(root, "AllStimuli", "file contains no Stimuli");
    const pugi::xml_node spikes = FirstChildElement(result, "Spikes");
    const pugi::xml_node nonSelectedSpikes = FirstChildElement(result, "NonSelectedSpikes");
    if (!spikes && !nonSelectedSpikes) {
        throw platform::VxError("file contains no Spikes");
    }
    const pugi::xml_node epoches = RequireChild(result, "Epoches", "file contains no Epoches");

    // Written unnamed beside the file that the target names, so that a killed export leaves nothing.
    ReplacingFile replacement(target);
    MatFile file(replacement.Path(), target);
    WriteStructVariable(file, settings, false, "");
    WriteStructVariable(file, parameters, true, "");
    MatArray sequence = NodeFieldToMxArray(result, "StimulusSequence");
    file.PutVariable("StimulusSequence", *sequence);
    sequence.reset();
    WriteStructVariable(file, allStimuli, true, "Stimuli");
    if (spikes) {
        WriteStructVariable(file, spikes, true, "");
    }
    if (nonSelectedSpikes) {
        WriteStructVariable(file, nonSelectedSpikes, true, "");
    }
    WriteStructVariable(file, epoches, true, "");
    file.Close();
    replacement.Commit();
}

}  // namespace vorlix::common
