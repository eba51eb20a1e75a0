// Tests of reading the text of a named child element.
#include "common/text/XmlTools.h"

#include "common/text/XmlChildIndex.h"

#include <gtest/gtest.h>

namespace vorlix::common {
namespace {

TEST(XmlToolsTest, ReadsTheFirstElementChildWithSingleText) {
  pugi::xml_document doc;
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                         pugi::parse_comments | pugi::parse_pi;
  ASSERT_TRUE(doc.load_string("<Root><?A pi?><!--A--><A>x</A><a>lower</a><B/><C>1<!--c-->2</C>"
                              "<D><![CDATA[c<d]]></D><E><F>f</F></E><G>first</G><G>second</G>"
                              "<H> </H><I>&lt;&#181;s</I></Root>",
                              flags));
  const pugi::xml_node root = doc.child("Root");
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"A", "x"},  {"a", "lower"}, {"B", ""},      {"C", ""},        {"D", "c<d"},
      {"E", ""},   {"F", ""},      {"G", "first"}, {"H", ""},        {"I", "<\xC2\xB5s"},
      {"Missing", ""},             {"", ""},
  };
  // The index built in one pass gives every value the walk gives.
  const XmlChildIndex index(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetXMLChildValue(root, c.name), c.value);
    EXPECT_EQ(index.Value(c.name), c.value);
  }
  EXPECT_EQ(index.Find("G").text().get(), std::string("first"));
  EXPECT_FALSE(index.Find("Missing"));
  EXPECT_FALSE(XmlChildIndex(pugi::xml_node()).Find("A"));
  const size_t children = std::distance(root.begin(), root.end());
  GetXMLChildValue(root, "New");
  EXPECT_EQ(static_cast<size_t>(std::distance(root.begin(), root.end())), children);
  EXPECT_EQ(GetXMLChildValue(pugi::xml_node(), "A"), "");
}

}  // namespace
}  // namespace vorlix::common
