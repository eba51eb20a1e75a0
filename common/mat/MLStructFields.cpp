// Field names of one MAT struct, taken from the child elements of one XML element.
#include "common/mat/MLStructFields.h"

#include <cstring>

namespace vorlix::common {

// A null node has no children in pugixml, so it yields an empty vector.
std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            children.push_back(child);
        }
    }
    return children;
}

pugi::xml_node FirstChildElement(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only element nodes are compared, so text or comment nodes never match; the comparison is
        // byte-wise and case-sensitive.
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0) {
            return child;
        }
    }
    return {};
}

MLStructFields::MLStructFields(const pugi::xml_node& element) {
    // Duplicate names are kept here, and CreateStructArray later refuses them.
    for (const pugi::xml_node& child : ElementChildren(element)) {
        names_.emplace_back(child.name());
    }
}

}  // namespace vorlix::common
