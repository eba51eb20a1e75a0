// Reading the text of a named child element of an XML node.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace vorlix::common {

/// Text of the first element child of that name (with case) when it holds exactly one text or
/// CDATA node, "" when it is empty; "" on any failure. Never creates a node.
std::string GetXMLChildValue(const pugi::xml_node& node, const std::string& name);

}  // namespace vorlix::common
