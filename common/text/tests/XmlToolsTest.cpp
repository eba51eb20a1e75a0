// Tests of reading the text of a named child element.
#include "common/text/XmlTools.h"

#include "common/text/XmlChildIndex.h"

#include <gtest/gtest.h>

#include <utility>

namespace vorlix::common {
namespace {

// Parse flags that keep the declaration, doctype, comments and processing instructions as nodes,
// so the readers under test have to skip those node types to reach the element text.
constexpr unsigned kPlain =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;

// Every reading gives the same whether a parse keeps an element's leading text in a text child or in the
// element itself.
class XmlToolsTest : public ::testing::TestWithParam<unsigned> {};

// Each test runs twice: once with plain flags, and once with parse_embed_pcdata, under which
// pugixml stores an element's leading text in the element's own value instead of in a text child.
INSTANTIATE_TEST_SUITE_P(ParseOptions, XmlToolsTest, ::testing::Values(kPlain, kPlain | pugi::parse_embed_pcdata));

TEST_P(XmlToolsTest, ReadsTheFirstElementChildWithSingleText) {
  pugi::xml_document doc;
  const unsigned flags = GetParam();
  ASSERT_TRUE(doc.load_string("<Root><?A pi?><!--A--><A>x</A><a>lower</a><B/><C>1<!--c-->2</C>"
                              "<D><![CDATA[c<d]]></D><E><F>f</F></E><G>first</G><G>second</G>"
                              "<H> </H><I>&lt;&#181;s</I></Root>",
                              flags));
  const pugi::xml_node root = doc.child("Root");
  struct Case {
    const char* name;
    const char* value;
  };
  // C reads "" because a comment splits its text into two pieces. E and F read "" because E holds
  // only an element and F is not a direct child. G takes the first match. H reads "" because
  // whitespace-only text is dropped without parse_ws_pcdata. I's entities are decoded, with &#181;
  // becoming its two UTF-8 bytes. Matching is case-sensitive ("a" and "A").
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
  // Find hands back the first G node itself, not only its text.
  EXPECT_EQ(index.Find("G").text().get(), std::string("first"));
  EXPECT_FALSE(index.Find("Missing"));
  // An index built over a null node finds nothing.
  EXPECT_FALSE(XmlChildIndex(pugi::xml_node()).Find("A"));
  const size_t children = std::distance(root.begin(), root.end());
  GetXMLChildValue(root, "New");
  // Reading an absent name must not add a child to the element.
  EXPECT_EQ(static_cast<size_t>(std::distance(root.begin(), root.end())), children);
  EXPECT_EQ(GetXMLChildValue(pugi::xml_node(), "A"), "");
}

TEST_P(XmlToolsTest, WholeTextJoinsEveryTextBelowTheElement) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<Root><A>a<b>x<c>y</c></b>c</A><B>1<!--c-->2<![CDATA[3]]></B><C><d/>e</C><D/>"
                              "<E><![CDATA[c]]>d</E><F>f</F></Root>",
                              GetParam()));
  const pugi::xml_node root = doc.child("Root");
  // Text and CDATA pieces are joined in document order through all depths, and comments are
  // skipped: A gives "a" + "x" + "y" + "c". C's empty element d adds nothing.
  const std::pair<const char*, const char*> cases[] = {{"A", "axyc"}, {"B", "123"}, {"C", "e"},
                                                       {"D", ""},     {"E", "cd"},  {"F", "f"}};
  for (const auto& [name, text] : cases) EXPECT_EQ(XmlWholeText(root.child(name)), text) << name;
}

}  // namespace
}  // namespace vorlix::common
