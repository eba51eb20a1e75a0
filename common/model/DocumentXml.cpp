// Element look-ups and text writers of the measurement document (lists, matrices, flags, indices).
#include "common/model/DocumentXml.h"

#include <cstdint>

#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"

namespace vorlix::common {

namespace {

// Code point ranges allowed as the first character of a name. Digits, '-', '.', U+00B7 and
// combining marks are deliberately absent, since IsNameChar adds them only for later positions.
bool IsNameStartChar(std::uint32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Accepts everything a first character may be, plus the characters that may only follow it.
bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes the next UTF-8 character at pos; false for a malformed or overlong sequence.
bool NextCodePoint(std::string_view text, std::size_t& pos, std::uint32_t& c) {
    // The lead byte fixes the sequence length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three
    // and 11110xxx four. A stray continuation byte or a lead of 0xF8 and above falls through to
    // the rejection below.
    const auto lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // This rejects a sequence cut off by the end before any continuation byte is read. For
    // example, a lone "\xC3" with pos 0 and size 1 gives 0 + 1 >= 1.
    if (extra > 0 && pos + extra >= text.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    // The smallest value each length may encode rules out overlong forms; C0 80 decodes to 0,
    // which is below 0x80. Surrogates and values past 0x10FFFF are refused as well.
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // pos moves only on success, so a failed call leaves it at the bad byte.
    pos += extra + 1;
    return true;
}

}  // namespace

// Only element children count; text and comment nodes with a matching name are passed over. An
// empty node is returned when nothing matches.
pugi::xml_node FindChild(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && name == child.name()) return child;
    }
    return {};
}

// Counts element children only, so comments and text between them do not change the result.
int ElementChildCount(const pugi::xml_node& node) {
    int count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) ++count;
    }
    return count;
}

std::string ElementText(const pugi::xml_node& element) { return std::string(ElementTextView(element)); }

std::string_view ElementTextView(const pugi::xml_node& element) { return XmlElementValue(element); }

// Updates the first child named name, or appends a new one when none exists. Text is replaced in
// place only when the new text is non-empty and the child holds a single text form. Otherwise the
// child's own text and every child node, nested elements and comments included, are removed before
// one text node is added.
pugi::xml_node SetXMLChildValue(pugi::xml_node node, std::string_view name, std::string_view text) {
    pugi::xml_node child = FindChild(node, name);
    if (!child) return AppendXMLChild(node, name, text);
    const pugi::xml_node only = child.first_child();
    const bool ownText = HasOwnText(child);
    if (!text.empty() && (ownText ? !only : only.type() == pugi::node_pcdata && !only.next_sibling())) {
        // The one text takes the new text in place (pugixml reuses its buffer when it fits).
        child.text().set(std::string(text).c_str());
        return child;
    }
    if (ownText) child.text().set("");
    while (child.first_child()) child.remove_child(child.first_child());
    // An empty text leaves the element with no children at all.
    if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return child;
}

// A new element is always appended, even when one with the same name exists. Empty text adds no
// text node.
pugi::xml_node AppendXMLChild(pugi::xml_node node, std::string_view name, std::string_view text) {
    pugi::xml_node child = node.append_child(std::string(name).c_str());
    if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return child;
}

void RemoveChildren(pugi::xml_node node, std::string_view name) {
    // One pass: the next sibling is taken before a child is removed.
    for (pugi::xml_node child = node.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && name == child.name()) node.remove_child(child);
        child = next;
    }
}

// Values are separated by single spaces inside brackets; an empty vector gives "[]".
std::string FormatDoubleList(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ' ';
        text += DoubleToStr(values[i]);
    }
    return text + "]";
}

// Turns zero-based indices into one-based text, so {0, 1} gives "[1 2]". Widening to long long
// keeps the +1 from overflowing at INT_MAX.
std::string FormatIndexList(const std::vector<int>& indices) {
    std::string text = "[";
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(static_cast<long long>(indices[i]) + 1);
    }
    return text + "]";
}

// The input is a list of columns, and the row count comes from the first column. Columns {60,70}
// and {65,75} give the rows "60 65" and "70 75" joined by ';'. A shorter later column makes at()
// throw std::out_of_range.
std::string FormatMatrix(const vved& columns) {
    std::string text = "[";
    const std::size_t rows = columns.empty() ? 0 : columns[0].size();
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ';';
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) text += ' ';
            text += DoubleToStr(columns[c].at(r));
        }
    }
    return text + "]";
}

std::string FormatFlag(bool set) { return set ? "1" : "0"; }

// Only the exact text "1" is true; "true", " 1" and "" are false.
bool IsFlagSet(std::string_view text) { return text == "1"; }

// The name is decoded code point by code point, and any malformed UTF-8 fails. An empty name is
// rejected because first is never cleared.
bool IsValidXmlName(std::string_view name) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < name.size()) {
        std::uint32_t c = 0;
        if (!NextCodePoint(name, pos, c)) return false;
        if (first ? !IsNameStartChar(c) : !IsNameChar(c)) return false;
        first = false;
    }
    return !first;
}

// Only ASCII spaces become '_', which is safe byte by byte in UTF-8. The result is not checked and
// may still be an invalid name.
std::string ParameterElementName(std::string_view name) {
    std::string element(name);
    for (char& c : element) {
        if (c == ' ') c = '_';
    }
    return element;
}

// A plain prefix test: "Level" is false, while "Level_" and "Level_1" are true.
bool IsLevelElementName(std::string_view elementName) { return elementName.starts_with("Level_"); }

}  // namespace vorlix::common
