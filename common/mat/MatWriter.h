// Export of a result document as a MAT file: one struct variable per part of the result.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/mat/MatApi.h"
#include "common/mat/MatFile.h"
#include "common/text/PiecewiseXml.h"

namespace vorlix::common {

/// Hands a list of elements to the visitor a piece at a time, in order.
using ElementPieces = std::function<void(const std::function<void(std::span<const pugi::xml_node>)>& visit)>;

/// Parse options of a result read for export: declarations, DOCTYPE, comments and instructions kept.
inline constexpr unsigned kResultParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                                pugi::parse_comments | pugi::parse_pi;
/// The lists of a result that an export reads a piece at a time: Result/Spikes, Result/NonSelectedSpikes.
std::vector<PiecewiseXml::Path> ResultListPaths();
/// Writes the result of a document read with the lists of ResultListPaths held back, as the
/// overload for a tree writes it, with the spike lists taken from the text a piece at a time.
void WriteResultMatFile(const PiecewiseXml& document, const std::string& fileName);
/// Exports the result file into the MAT file (WriteResultMatFile of the file read with its spike
/// lists held back); throws VxError "File '<name>' not found", "Invalid XML in '<name>': <reason>" or
/// the export's messages.
void ExportResultFile(const std::string& xmlFile, const std::string& matFile);
/// Writes the result below root into the MAT file (Settings, Parameters, StimulusSequence, Stimuli,
/// Spikes, NonSelectedSpikes, Epoches). The file is replaced only when it was written completely;
/// throws VxError with the message of the failed check or write.
void WriteResultMatFile(const pugi::xml_node& root, const std::string& fileName);

/// Writes the element as a 1 x 1 struct of its children, or with asArray as a 1 x n struct with one
/// element per child (fields from the first child); nothing for no children. An empty name means
/// the element's own name.
void WriteStructVariable(MatFile& file, const pugi::xml_node& element, bool asArray, const std::string& name);

/// Writes the elements that the pieces hand out as the 1 x n struct variable `name` (fields from
/// the first element), built and written a piece at a time; nothing for no elements.
void WriteStructArray(MatFile& file, const std::string& name, const ElementPieces& pieces);
/// The value of a field from its element (empty when missing), with text = the element's whole text
/// (all text below it, so mixed content such as a<b/>c gives "ac"): for a field named "data" (any
/// case) whose text is Base64 of whole little-endian doubles, a 1 x n row of them; otherwise a
/// matrix text as a double matrix (empty text 0 x 0), anything else as characters.
MatArray FieldToMxArray(const pugi::xml_node& child, std::string_view fieldName);

/// FieldToMxArray of the first element child of that name (with case).
MatArray NodeFieldToMxArray(const pugi::xml_node& element, const std::string& fieldName);

}  // namespace vorlix::common
