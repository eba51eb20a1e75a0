// The element children of one XML node by name, found in one pass over its children.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

namespace vorlix::common {

/// The first element child of each name (with case) of one node; look-ups cost no walk over the
/// children, so reading every child of an element by name stays linear in the element's size.
/// Valid while no child of the node is renamed, added or removed.
class XmlChildIndex {
public:
  /// Indexes the element children of the node (an empty node gives an empty index).
  explicit XmlChildIndex(const pugi::xml_node& node);

  /// The first element child of that name; an empty node when there is none.
  pugi::xml_node Find(std::string_view name) const;

  /// GetXMLChildValue of the indexed node: the single text of the named child, else "".
  std::string Value(std::string_view name) const;

private:
  std::unordered_map<std::string_view, pugi::xml_node> first_;
};

}  // namespace vorlix::common
