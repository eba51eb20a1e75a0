// Export of a result document as a MAT file: one struct variable per part of the result.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "common/mat/MatApi.h"
#include "common/mat/MatFile.h"

namespace vorlix::common {

/// Writes the result below root into the MAT file (Settings, Parameters, StimulusSequence, Stimuli,
/// Spikes, NonSelectedSpikes, Epoches). The file is replaced only when it was written completely;
/// throws VxError with the message of the failed check or write.
void WriteResultMatFile(const pugi::xml_node& root, const std::string& fileName);

/// Writes the element as a 1 x 1 struct of its children, or with asArray as a 1 x n struct with one
/// element per child (fields from the first child); nothing for no children. An empty name means
/// the element's own name.
void WriteStructVariable(MatFile& file, const pugi::xml_node& element, bool asArray, const std::string& name);

/// The value of a field from its element (empty when missing), with text = the element's whole text
/// (all text below it, so mixed content such as a<b/>c gives "ac"): for a field named "data" (any
/// case) whose text is Base64 of whole little-endian doubles, a 1 x n row of them; otherwise a
/// matrix text as a double matrix (empty text 0 x 0), anything else as characters.
MatArray FieldToMxArray(const pugi::xml_node& child, std::string_view fieldName);

/// FieldToMxArray of the first element child of that name (with case).
MatArray NodeFieldToMxArray(const pugi::xml_node& element, const std::string& fieldName);

}  // namespace vorlix::common
