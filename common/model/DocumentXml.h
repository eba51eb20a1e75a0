// Element look-ups and text writers of the measurement document (lists, matrices, flags, indices).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/text/Types.h"

namespace vorlix::common {

/// First element child of that name (compared with case); an empty node when there is none.
pugi::xml_node FindChild(const pugi::xml_node& node, std::string_view name);

/// Number of element children of the node (other nodes are not counted).
int ElementChildCount(const pugi::xml_node& node);

/// The element's value: the text of its single text or CDATA child, "" for anything else.
std::string ElementText(const pugi::xml_node& element);

/// ElementText as a view into the document (valid while the node is unchanged).
std::string_view ElementTextView(const pugi::xml_node& element);

/// Sets the text of the first element child of that name, appending the child when it is missing.
pugi::xml_node SetXMLChildValue(pugi::xml_node node, std::string_view name, std::string_view text);

/// Appends an element child of that name holding the text.
pugi::xml_node AppendXMLChild(pugi::xml_node node, std::string_view name, std::string_view text);

/// Removes every element child of that name.
void RemoveChildren(pugi::xml_node node, std::string_view name);

/// "[a b c]" with every value written by DoubleToStr; "[]" for an empty list.
std::string FormatDoubleList(const std::vector<double>& values);

/// "[i+1 j+1 ...]": 0-based indices in memory written 1-based.
std::string FormatIndexList(const std::vector<int>& indices);

/// A matrix held by columns written by rows: "[a b;c d]" (columns of equal length).
std::string FormatMatrix(const vved& columns);

/// "1" for set, "0" for clear.
std::string FormatFlag(bool set);

/// True only for the text "1" (the rule of the document's plain flags).
bool IsFlagSet(std::string_view text);

/// True when the text is an XML 1.0 name (UTF-8), usable as an element name.
bool IsValidXmlName(std::string_view name);

/// The element name that stands for a parameter name: every blank replaced by '_'.
std::string ParameterElementName(std::string_view name);

/// True when an element named so holds a level column (its name begins with "Level_"); a parameter is
/// tested by its element name, so "Level shift" is a level column as "Level_shift".
bool IsLevelElementName(std::string_view elementName);

}  // namespace vorlix::common
