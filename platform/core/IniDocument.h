// In-memory ini text with Windows profile semantics: parsing, look-ups and in-place edits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::platform {

/// One key and its value, as handed to the batched section writes.
using IniPair = std::pair<std::string, std::string>;

/// The lines of an ini file with the look-up and edit rules of Windows profile files.
///
/// Sections and keys are compared without regard to ASCII case. A key line is "key=value"; key and
/// value are trimmed of blanks, tabs and stray CRs, and one pair of surrounding double or single quotes is
/// stripped from the value when read. Lines before the first section header, blank lines, comment
/// lines (first non-blank character ';') and lines without '=' belong to no key. When a section or key
/// occurs twice, the first one counts. Edits keep every other line byte for byte: an existing key is
/// replaced in place, a new key is appended after the last non-blank line of its section, and a new
/// section is appended at the end of the text after one empty line.
class IniDocument {
public:
    /// Makes an empty document.
    IniDocument() = default;
    /// Parses file content; accepts LF and CR LF line ends and any bytes, never throws.
    explicit IniDocument(std::string_view content);

    /// The text to write to disk, every line ended by LF.
    std::string Text() const;

    /// The value of the key (trimmed, one pair of quotes stripped), or nothing when it is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    /// True when the section header exists.
    bool HasSection(std::string_view section) const;
    /// The section names in file order (first spelling of each, duplicates left out).
    std::vector<std::string> Sections() const;
    /// The keys of the section in file order (duplicates left out).
    std::vector<std::string> Keys(std::string_view section) const;
    /// The key=value lines of the section in file order, keys and values as Value() reads them.
    std::vector<std::string> KeyValueLines(std::string_view section) const;
    /// The section's lines in file order: trimmed, without empty lines and lines starting with ';'.
    std::vector<std::string> RawSectionLines(std::string_view section) const;

    /// Sets the key, replacing an existing line in place or appending; validates names and value first.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    /// Sets several keys of one section in order, as SetValue would one after another.
    void SetValues(std::string_view section, const std::vector<IniPair>& values);
    /// Removes the section (every occurrence) with all its lines; nothing when it is absent.
    void EraseSection(std::string_view section);
    /// Removes the key's line (every occurrence in the section); nothing when it is absent.
    void DeleteKey(std::string_view section, std::string_view key);

    /// Throws VxError when the section name holds CR, LF, NUL or ']' or is empty.
    static void CheckSectionName(std::string_view section);
    /// Throws VxError when the key is empty, holds CR, LF, NUL or '=' or starts with ';' or '['.
    static void CheckKey(std::string_view key);
    /// Throws VxError when the value holds CR, LF or NUL.
    static void CheckValue(std::string_view value);

private:
    /// Where one section header sits and which lines follow it.
    struct SectionSpan {
        std::string name;         // trimmed name from the header
        std::size_t header = 0;   // line index of the header
        std::size_t end = 0;      // one past the section's last line
    };

    void Reindex();
    const SectionSpan* FindSection(std::string_view section) const;
    std::size_t AppendSection(std::string_view section);
    std::size_t InsertionPoint(const SectionSpan& span) const;

    std::vector<std::string> lines_;
    std::vector<SectionSpan> sections_;
};

}  // namespace vorlix::platform
