// The measurement document: load and save in place, element look-ups, writers, names, sample counts.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/SampleCount.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using test::ReadFile;

// Loading and saving without indentation must give back the text byte for byte: the declaration,
// the DOCTYPE, the comment before the root, the processing instruction inside it and the elements
// the model has no use for all come out where they went in.
TEST(MeasurementDocument, UnknownContentSurvivesLoadAndSaveInPlace) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE Vorlix><!--head--><Vorlix><?Settings pi?>"
        "<!--c--><Settings><Own>x</Own></Settings><Extra a=\"1\"/></Vorlix>";
    MeasurementDocument doc;
    doc.LoadFromString(text);
    EXPECT_EQ(doc.SaveToString(false), text);
    // The processing instruction named like the element is not an element.
    EXPECT_EQ(std::string(FindChild(doc.Root(), "Settings").first_child().name()), "Own");
}

// The raw form puts the whole tree after the declaration on one line. The indented form puts each
// element on a line of its own, four blanks per depth, and ends with a newline; an element holding
// only text stays on one line.
TEST(MeasurementDocument, IndentsWithFourBlanksOnlyWhenAsked) {
    MeasurementDocument doc;
    doc.LoadFromString("<Vorlix><Settings><A>1</A></Settings></Vorlix>");
    EXPECT_EQ(doc.SaveToString(false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vorlix><Settings><A>1</A></Settings></Vorlix>");
    EXPECT_EQ(doc.SaveToString(true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorlix>\n    <Settings>\n"
              "        <A>1</A>\n    </Settings>\n</Vorlix>\n");
}

// The file declares ISO-8859-1 and holds the single byte B5. Saving writes a UTF-8 declaration and
// the two bytes C2 B5. Loading the saved file gives the same UTF-8 text, and FileName reports the
// path last loaded.
TEST(MeasurementDocument, Latin1TemplateIsSavedAsUtf8) {
    platform::test::TempFolder folder;
    const std::string path = folder / "t.xml";
    test::WriteText(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Vorlix><Unit>\xB5s</Unit></Vorlix>");
    MeasurementDocument doc;
    doc.Load(path);
    doc.Save(path, false);
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vorlix><Unit>\xC2\xB5s</Unit></Vorlix>");
    doc.Load(path);
    EXPECT_EQ(ElementText(FindChild(doc.Root(), "Unit")), "\xC2\xB5s");
    EXPECT_EQ(doc.FileName(), path);
}

// The DOCTYPE declares an entity that refers to a file in the temporary folder. The check only
// demands that the file's content never reaches the saved text, whether the reference is dropped
// or kept unexpanded.
TEST(MeasurementDocument, ExternalEntitiesAreNotFetched) {
    platform::test::TempFolder folder;
    test::WriteText(folder / "secret.txt", "SECRET");
    MeasurementDocument doc;
    doc.LoadFromString("<!DOCTYPE Vorlix [<!ENTITY e SYSTEM \"" + (folder / "secret.txt") +
                       "\">]><Vorlix><A>&e;</A></Vorlix>");
    EXPECT_EQ(doc.SaveToString(false).find("SECRET"), std::string::npos);
}

// A missing file, an unclosed element and a save into a folder that does not exist each throw
// VxError. After the good save the folder holds only r.xml, so no side file is left behind.
TEST(MeasurementDocument, FailuresAreMessages) {
    platform::test::TempFolder folder;
    MeasurementDocument doc;
    EXPECT_THROW(doc.Load(folder / "missing.xml"), platform::VxError);
    EXPECT_THROW(doc.LoadFromString("<Vorlix><A></Vorlix>"), platform::VxError);
    doc.LoadFromString("<Vorlix/>");
    EXPECT_THROW(doc.Save(folder / "no/such/folder/r.xml", false), platform::VxError);
    doc.Save(folder / "r.xml", false);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// Saving through a symbolic link keeps the link a link and writes the new text into its target.
// The target keeps its 0600 mode, and the folder still holds just the two entries.
TEST(MeasurementDocument, SaveKeepsTheModeAndReplacesTheFileALinkPointsTo) {
    platform::test::TempFolder folder;
    const std::string real = folder / "result_0001.xml";
    test::WriteText(real, "<Vorlix/>");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    std::filesystem::create_symlink("result_0001.xml", (folder / "latest.xml"));
    MeasurementDocument doc;
    doc.LoadFromString("<Vorlix><A>1</A></Vorlix>");
    doc.Save(folder / "latest.xml", false);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "latest.xml"));
    EXPECT_EQ(ReadFile(real), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vorlix><A>1</A></Vorlix>");
    EXPECT_EQ(std::filesystem::status(real).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

// SetXMLChildValue replaces the text of an existing child in place, leaving the comment between A
// and B where it was, and appends a missing child at the end. ElementChildCount counts elements
// only, so it gives 3 (A, B, C) and not the comment.
TEST(DocumentXml, ChildValuesAreReplacedInPlaceOrAppended) {
    MeasurementDocument doc;
    doc.LoadFromString("<S><A>1</A><!--A--><B>2</B></S>");
    pugi::xml_node settings = doc.Root();
    SetXMLChildValue(settings, "A", "10");
    SetXMLChildValue(settings, "C", "3");
    EXPECT_EQ(doc.SaveToString(false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S><A>10</A><!--A--><B>2</B><C>3</C></S>");
    EXPECT_EQ(ElementChildCount(settings), 3);
    RemoveChildren(settings, "B");
    EXPECT_FALSE(FindChild(settings, "B"));
}

// Text that a load keeps in the element itself is replaced, emptied and saved as a text child would be.
TEST(DocumentXml, LoadedTextIsSetAndSavedAsATextChild) {
    // The cases cover an empty value, a value that needs escaping, text split by a child element
    // or a comment, an empty element, and mixed text in a sibling of the changed child.
    const struct {
        const char* text;
        const char* child;
        const char* value;
    } cases[] = {
        {"<S><A>1</A><B>2</B></S>", "A", "10"},
        {"<S><A>1</A><B>2</B></S>", "A", ""},
        {"<S><A>a &amp; b</A></S>", "A", "<c>"},
        {"<S><A>1<x/>2</A></S>", "A", "3"},
        {"<S><A>1<!--c--></A></S>", "A", "4"},
        {"<S><A/></S>", "A", "5"},
        {"<S>s<A>1<x>y<z/></x>2</A><B>b</B></S>", "B", "6"},
    };
    for (const auto& c : cases) {
        MeasurementDocument doc;
        doc.LoadFromString(c.text);
        pugi::xml_document plain;
        // The reference tree is parsed with the document's options minus parse_embed_pcdata, so it
        // keeps element text in separate text children. The two trees must print alike before and
        // after the change.
        ASSERT_TRUE(plain.load_string(c.text, MeasurementDocument::kParseOptions & ~pugi::parse_embed_pcdata));
        // Prints both roots with the same indent string, raw and indented, and compares the
        // results.
        auto expectSavedAlike = [&] {
            for (const unsigned flags : {pugi::format_raw, pugi::format_indent}) {
                std::ostringstream expected;
                plain.document_element().print(expected, "    ", flags);
                std::ostringstream saved;
                doc.Root().print(saved, "    ", flags);
                EXPECT_EQ(saved.str(), expected.str()) << c.text << " " << c.value;
            }
        };
        expectSavedAlike();
        // The same change goes to both trees. ElementText must then return the new value,
        // including the empty one of the second case.
        SetXMLChildValue(doc.Root(), c.child, c.value);
        SetXMLChildValue(plain.document_element(), c.child, c.value);
        EXPECT_EQ(ElementText(FindChild(doc.Root(), c.child)), c.value) << c.text;
        expectSavedAlike();
    }
}

// Text of an element on the way to streamed children is written where its text child would be.
TEST(MeasurementDocument, TextBesideStreamedChildrenIsKept) {
    const std::string text = "<Vorlix>lead<Result>r &lt;<Spikes/></Result>tail</Vorlix>";
    MeasurementDocument loaded;
    loaded.LoadFromString(text);
    // The same tree with its leading texts in text children of their own.
    MeasurementDocument built;
    built.LoadFromString("<Vorlix><Result><Spikes/></Result>tail</Vorlix>");
    built.Root().prepend_child(pugi::node_pcdata).set_value("lead");
    FindChild(built.Root(), "Result").prepend_child(pugi::node_pcdata).set_value("r <");
    // Spikes is streamed in both documents by a writer that emits "<S/>" as its content.
    auto streamed = [](MeasurementDocument& doc) {
        return std::vector<StreamedChildren>{
            {FindChild(FindChild(doc.Root(), "Result"), "Spikes"), true,
             [](pugi::xml_writer& out, const char*, unsigned, unsigned) { out.write("<S/>", 4); }}};
    };
    // Both formats must match the tree whose texts were built as text children of their own.
    for (const bool indented : {false, true}) {
        EXPECT_EQ(loaded.SaveToString(indented, streamed(loaded)), built.SaveToString(indented, streamed(built)));
    }
    // The raw form shows the exact bytes: the loaded "r <" is escaped again, and the streamed
    // "<S/>" sits inside Spikes.
    EXPECT_EQ(loaded.SaveToString(false, streamed(loaded)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vorlix>lead<Result>r &lt;<Spikes><S/></Spikes></Result>tail"
              "</Vorlix>");
}

// Inner vectors of FormatMatrix are columns: {{40, 60}, {40, 55}} gives the rows "40 40" and "60
// 55". FormatIndexList adds one to each index. IsFlagSet accepts only the exact text "1".
TEST(DocumentXml, ListsMatricesAndFlags) {
    EXPECT_EQ(FormatDoubleList({}), "[]");
    EXPECT_EQ(FormatDoubleList({0.5, -1e-5, 60}), "[0.5 -1E-5 60]");
    EXPECT_EQ(FormatIndexList({0, 4, 2}), "[1 5 3]");
    EXPECT_EQ(FormatMatrix({{40, 60}, {40, 55}}), "[40 40;60 55]");
    EXPECT_EQ(FormatMatrix({{90}}), "[90]");
    EXPECT_EQ(FormatFlag(true), "1");
    EXPECT_EQ(FormatFlag(false), "0");
    EXPECT_TRUE(IsFlagSet("1"));
    for (const char* text : {"", "0", "2", " 1", "true"}) EXPECT_FALSE(IsFlagSet(text)) << text;
}

// Letters, an underscore, inner hyphens and dots, digits after the first character, and a complete
// two-byte UTF-8 letter pass. A lone lead byte fails, and so do a blank, markup characters and a
// leading digit or hyphen.
TEST(DocumentXml, XmlNames) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"Freq", true}, {"_x", true},    {"a-b.c1", true}, {"\xC3\xA4rger", true},
                          {"", false},    {"1abc", false}, {"a b", false},   {"a<b", false},
                          {"-a", false},  {"\xC3", false}, {"a&b", false},   {"\xE2\x80\x8B", false}};
    for (const Case& c : cases) EXPECT_EQ(IsValidXmlName(c.name), c.valid) << c.name;
    // Blanks become underscores.
    EXPECT_EQ(ParameterElementName("Center Freq 2"), "Center_Freq_2");
}

// Products that fall just short of a whole number still give it: (0.35 - 0.05) * 44100 comes out a
// hair under 13230 and yields 13230. Fractions are cut off: 0.0005 * 44100 = 22.05 gives 22,
// 0.0005 * 25000 = 12.5 gives 12, and 1e-6 * 25000 = 0.025 gives 0.
TEST(SampleCount, TruncatesButKeepsWholeSampleCounts) {
    struct Case {
        double seconds;
        double rate;
        int samples;
    };
    const Case cases[] = {
        {0.0005, 44100, 22},  {0.0025, 44100, 110},        {0.0005, 25000, 12}, {0.96 / 1000, 25000, 24},
        {0.35, 44100, 15435}, {0.35 - 0.05, 44100, 13230}, {0, 48000, 0},       {1e-6, 25000, 0}};
    for (const Case& c : cases) EXPECT_EQ(SecondsToSamples(c.seconds, c.rate), c.samples) << c.seconds << " " << c.rate;
}

}  // namespace
}  // namespace vorlix::common
