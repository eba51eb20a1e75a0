// Field names of one MAT struct, taken from the child elements of one XML element.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vorlix::common {

/// The element children of a node in document order (comments, text and instructions skipped).
std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& node);

/// The first element child of that name (with case); empty when there is none.
pugi::xml_node FirstChildElement(const pugi::xml_node& node, const char* name);

/// The names of the element children of an element, in document order (duplicates kept).
class MLStructFields {
public:
    /// Collects the names of the element's element children.
    explicit MLStructFields(const pugi::xml_node& element);

    /// The field names in document order.
    const std::vector<std::string>& Names() const { return names_; }

    /// The number of field names.
    std::size_t Count() const { return names_.size(); }

private:
    std::vector<std::string> names_;
};

}  // namespace vorlix::common
