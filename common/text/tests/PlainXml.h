// What the tests of documents read in pieces compare with: a plain parse's options and printed nodes.
#pragma once

#include <sstream>
#include <string>

#include <pugixml.hpp>

namespace vorlix::common::test {

/// The options of the documents' loads: declarations, DOCTYPE, comments and instructions kept.
inline constexpr unsigned kPlainOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;

/// The node as pugixml prints it raw.
inline std::string PrintRaw(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

/// The element children of the node printed raw one after another.
inline std::string PrintElementChildren(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) text += PrintRaw(child);
    }
    return text;
}

}  // namespace vorlix::common::test
