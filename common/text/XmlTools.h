// Reading the text of a named child element of an XML node.
#pragma once

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vorlix::common {

/// Text of the first element child of that name (with case) when it holds exactly one text or
/// CDATA node, "" when it is empty; "" on any failure. Never creates a node.
std::string GetXMLChildValue(const pugi::xml_node& node, const std::string& name);

/// The value of an element: the text of its single text or CDATA child, "" for anything else
/// (a view into the document, valid while the node is unchanged).
std::string_view XmlElementValue(const pugi::xml_node& element);

/// True for an element that holds its leading text itself (as a parse with pugi::parse_embed_pcdata
/// stores it) instead of in a text child.
bool HasOwnText(const pugi::xml_node& element);

/// All text and CDATA below the element in document order, comments and instructions skipped:
/// "ac" for <C>a<b/>c</C>, "" for an empty or missing element.
std::string XmlWholeText(const pugi::xml_node& element);

/// Calls action for every element child of the node, in document order.
template <class F>
void ForEachElement(const pugi::xml_node& node, F action) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) action(child);
    }
}

}  // namespace vorlix::common
