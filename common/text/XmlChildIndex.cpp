// The element children of one XML node by name, found in one pass over its children.
#include "common/text/XmlChildIndex.h"

#include "common/text/XmlTools.h"

namespace vorlix::common {

XmlChildIndex::XmlChildIndex(const pugi::xml_node& node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) first_.try_emplace(child.name(), child);
  }
}

pugi::xml_node XmlChildIndex::Find(std::string_view name) const {
  const auto found = first_.find(name);
  return found == first_.end() ? pugi::xml_node() : found->second;
}

std::string XmlChildIndex::Value(std::string_view name) const { return std::string(XmlElementValue(Find(name))); }

}  // namespace vorlix::common
