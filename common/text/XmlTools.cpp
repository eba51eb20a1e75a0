// Reading the text of a named child element of an XML node.
#include "common/text/XmlTools.h"

namespace vorlix::common {

namespace {

bool IsText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

}  // namespace

std::string GetXMLChildValue(const pugi::xml_node& node, const std::string& name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && name == child.name()) return std::string(XmlElementValue(child));
  }
  return {};
}

std::string_view XmlElementValue(const pugi::xml_node& element) {
  // Only an element whose content is one text node has a value; an empty one has the empty text. A
  // parse may keep an element's leading text in the element itself instead of in a text child.
  const pugi::xml_node content = element.first_child();
  if (HasOwnText(element)) return content ? std::string_view() : std::string_view(element.value());
  if (!content || content.next_sibling() || !IsText(content)) return {};
  return content.value();
}

bool HasOwnText(const pugi::xml_node& element) {
  return element.type() == pugi::node_element && element.value()[0] != '\0';
}

std::string XmlWholeText(const pugi::xml_node& element) {
  std::string text;
  if (HasOwnText(element)) text = element.value();
  // An iterative walk of the subtree, so that deep nesting cannot exhaust the stack.
  pugi::xml_node node = element.first_child();
  while (node) {
    if (IsText(node) || HasOwnText(node)) text += node.value();
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling() && node != element) node = node.parent();
    if (!node || node == element) break;
    node = node.next_sibling();
  }
  return text;
}

}  // namespace vorlix::common
