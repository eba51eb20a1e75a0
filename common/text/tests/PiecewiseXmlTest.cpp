// Tests of documents read with the children of their long lists held back and parsed in pieces.
#include "common/text/PiecewiseXml.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text/tests/PlainXml.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using test::kPlainOptions;
using test::PrintRaw;

// The element children of the element at the path in a plain parse, printed one after another.
std::string PlainChildren(const pugi::xml_document& plain, const PiecewiseXml::Path& path) {
    // A name missing along the path leaves an empty node, whose element children print as the
    // empty string.
    pugi::xml_node node = plain.document_element();
    for (const std::string& name : path) node = node.child(name.c_str());
    return test::PrintElementChildren(node);
}

// The plain parse with the children of the element at the path removed.
std::string PlainWithout(const std::string& xml, const std::vector<PiecewiseXml::Path>& paths) {
    pugi::xml_document plain;
    // The load result is not checked; it is only reached for texts whose plain parse succeeded.
    plain.load_buffer(xml.data(), xml.size(), kPlainOptions);
    for (const PiecewiseXml::Path& path : paths) {
        // Each path is walked from the document element, and the list's children are then removed.
        // The list keeps only its own tags, which is the form the test expects of Tree().
        pugi::xml_node node = plain.document_element();
        for (const std::string& name : path) node = node.child(name.c_str());
        while (node.first_child()) node.remove_child(node.first_child());
    }
    std::ostringstream out;
    // format_raw prints without indentation or line breaks, so the two trees compare as exact
    // strings.
    plain.save(out, "", pugi::format_raw);
    return out.str();
}

TEST(PiecewiseXmlTest, PiecesAndTreeHoldWhatAPlainParseHolds) {
    // Names start below the root. {"R", "L"} is the first L child of the first R child of the
    // document element, which is how PlainChildren resolves it.
    const std::vector<PiecewiseXml::Path> paths = {{"R", "L"}, {"R", "M"}};
    struct Case {
        const char* name;
        std::string xml;
        bool whole;
    };
    // The last field says whether IsWhole must be true. An internal DTD subset, a non-UTF-8
    // encoding, mismatched tags and a second root all give true. Comments, CDATA, instructions and
    // attribute values containing "</L>" still let the lists be held back.
    const Case cases[] = {
        {"plain lists", "<?xml version=\"1.0\"?><V><S>1</S><R><L><a>1</a><a>2</a><a>3</a><a>4</a><a>5</a></L>"
                        "<M><b/><b x=\"1\"/></M></R></V>", false},
        {"markup that looks like tags", "<!DOCTYPE V><V><R><L><!-- </L> --><a t=\"</L>\" u='>'>1</a>"
                                        "<a><![CDATA[</L><a>]]></a><?p </L>?>text<a>3</a></L></R></V>", false},
        {"only the first element of a name", "<V><L><a>0</a></L><R><X><L><a>9</a></L></X><L><a>1</a></L>"
                                            "<L><a>2</a></L></R><R><L><a>3</a></L></R></V>", false},
        {"empty and missing lists", "<V><R><L/><N><a>1</a></N></R></V>", false},
        {"lists nested in lists", "<V><R><L><a><L><a>1</a></L></a><a><a>2</a></a><a/></L></R></V>", false},
        {"internal subset", "<!DOCTYPE V [<!ENTITY e \"x\">]><V><R><L><a>1</a></L></R></V>", true},
        {"encoding other than UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><V><R><L><a>\xB5</a></L></R></V>",
         true},
        {"tags that do not nest", "<V><R><L><a>1</b></L></R></V>", true},
        {"two roots", "<V><R><L><a>1</a></L></R></V><W/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document plain;
        const pugi::xml_parse_result expected = plain.load_buffer(c.xml.data(), c.xml.size(), kPlainOptions);
        // With at most 2 elements per piece, the five items of the first case arrive as pieces of
        // 2, 2 and 1.
        PiecewiseXml document(paths, 2);
        const pugi::xml_parse_result parsed = document.LoadText(c.xml, kPlainOptions);
        // The load must give the same status as the plain parse, whether success or the same
        // failure.
        EXPECT_EQ(parsed.status, expected.status);
        EXPECT_EQ(document.IsWhole(), c.whole);
        // When the plain parse fails there is no list or tree to compare with.
        if (!expected) continue;
        for (std::size_t p = 0; p < paths.size(); ++p) {
            std::string pieces;
            // Every piece holds one or two elements. Their printed text must equal the list's
            // element children in the plain parse, so comments, instructions and text inside the
            // list, as in the second case, are in no piece.
            document.ForEachPiece(p, [&](std::span<const pugi::xml_node> elements) {
                EXPECT_LE(elements.size(), 2u);
                EXPECT_FALSE(elements.empty());
                for (const pugi::xml_node& element : elements) pieces += PrintRaw(element);
            });
            EXPECT_EQ(pieces, PlainChildren(plain, paths[p]));
        }
        // The tree is compared only when lists were held back. It must equal the plain parse with
        // each list's children removed.
        if (!c.whole) {
            std::ostringstream tree;
            document.Tree().save(tree, "", pugi::format_raw);
            EXPECT_EQ(tree.str(), PlainWithout(c.xml, paths));
        }
    }
}

TEST(PiecewiseXmlTest, FaultsAreReportedAsAPlainParseReportsThem) {
    const std::vector<PiecewiseXml::Path> paths = {{"R", "L"}};
    // Outside the lists: the load fails as the plain parse does.
    for (const std::string xml : {"<V><R><L><a>1</a></L></R>", "<V><R x=1><L><a>1</a></L></R></V>"}) {
        SCOPED_TRACE(xml);
        pugi::xml_document plain;
        PiecewiseXml document(paths);
        // The first text lacks the end tag of V, and the second has an unquoted attribute on R.
        // Both faults lie outside the list, so LoadText itself fails with the plain parse's
        // status.
        EXPECT_EQ(document.LoadText(xml, kPlainOptions).status, plain.load_buffer(xml.data(), xml.size(), kPlainOptions).status);
    }
    // Inside a list, found when its piece is parsed: the plain parse's description.
    const std::string xml = "<V><R><L><a>1</a><a x=1>2</a></L></R></V>";
    pugi::xml_document plain;
    const pugi::xml_parse_result expected = plain.load_buffer(xml.data(), xml.size(), kPlainOptions);
    ASSERT_FALSE(expected);
    // The fault sits inside the held-back list, so the load succeeds. With one element per piece,
    // the first item reaches the callback. The unquoted attribute in the second item then throws a
    // VxError carrying the plain parse's description, so exactly one piece is counted.
    PiecewiseXml document(paths, 1);
    ASSERT_TRUE(document.LoadText(xml, kPlainOptions));
    int pieces = 0;
    try {
        document.ForEachPiece(0, [&](std::span<const pugi::xml_node>) { ++pieces; });
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_EQ(std::string(e.what()), expected.description());
    }
    EXPECT_EQ(pieces, 1);
}

TEST(PiecewiseXmlTest, MissingFileIsReportedAsPugixmlReportsIt) {
    PiecewiseXml document(std::vector<PiecewiseXml::Path>{{"R", "L"}});
    // A missing file yields pugixml's file-not-found status in the result rather than an
    // exception.
    EXPECT_EQ(document.LoadFile("/nonexistent/folder/file.xml", kPlainOptions).status, pugi::status_file_not_found);
}

}  // namespace
}  // namespace vorlix::common
