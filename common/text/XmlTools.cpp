// Reading the text of a named child element of an XML node.
#include "common/text/XmlTools.h"

namespace vorlix::common {

std::string GetXMLChildValue(const pugi::xml_node& node, const std::string& name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || name != child.name()) continue;
    // Only an element whose content is one text node has a value; an empty one has the empty text.
    const pugi::xml_node content = child.first_child();
    if (!content) return {};
    if (content.next_sibling()) return {};
    if (content.type() != pugi::node_pcdata && content.type() != pugi::node_cdata) return {};
    return content.value();
  }
  return {};
}

}  // namespace vorlix::common
