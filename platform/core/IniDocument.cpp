// In-memory ini text with Windows profile semantics: parsing, look-ups and in-place edits.
#include "platform/core/IniDocument.h"

#include "platform/core/AsciiText.h"
#include "platform/core/VxError.h"

#include <string>
#include <unordered_map>

namespace vorlix::platform {

namespace {

// Blanks, tabs and stray carriage returns around names and values are not part of them.
constexpr std::string_view kBlanks = " \t\r\v\f";

// Returns a view into text, with no copy. For example, "  a b \r" gives "a b", and a line of only
// blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The name of a section header line, or nothing when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
    // Only a line whose first non-blank character is '[' is a header.
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    // The name runs up to the first ']', and text after it is ignored. "[ Main ] x" gives "Main";
    // with no ']', the rest of the line is the name.
    std::string_view inner = trimmed.substr(1);
    const auto close = inner.find(']');
    if (close != std::string_view::npos) {
        inner = inner.substr(0, close);
    }
    return Trim(inner);
}

// Key and raw value of a key line; nothing for blank, comment and header lines and lines without '='.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> SplitKeyLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    // Only ';' at the start, after trimming, marks a comment, so "a=1 ;x" has the value "1 ;x".
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return std::nullopt;
    }
    // The first '=' splits the line: "a=b=c" has the key "a" and the value "b=c".
    const auto eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = Trim(trimmed.substr(0, eq));
    // A line such as "=x" has no key and is skipped, like a comment.
    if (key.empty()) {
        return std::nullopt;
    }
    return KeyLine{key, Trim(trimmed.substr(eq + 1))};
}

// A value as read: one pair of surrounding double or single quotes removed.
std::string_view Unquote(std::string_view value) {
    // Only a matching pair is removed: "\"x\"" reads as x, while "\"x'" and a lone quote stay as
    // they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

void RefuseLineBreaks(std::string_view text, const char* what) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            // The explicit length 3 puts the NUL into the search set; without it, the literal
            // would end at the NUL. The error quotes the text up to the first bad character.
            throw VxError(std::string("Invalid character (line end or NUL) in ini ") + what + " '" +
                          std::string(text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)))) + "'");
        }
    }
}

// Written with no blanks around '=' and with the value verbatim. A value that starts and ends with
// the same quote is therefore read back without those quotes.
std::string MakeLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

}  // namespace

IniDocument::IniDocument(std::string_view content) {
    std::size_t pos = 0;
    while (pos < content.size()) {
        // Splits at '\n' and drops one '\r' before it, so CR LF and LF input both become plain
        // lines.
        auto end = content.find('\n', pos);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        std::string_view line = content.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines_.emplace_back(line);
        // A final '\n' adds no empty last line: "a\nb\n" and "a\nb" both give the two lines "a"
        // and "b".
        pos = end + 1;
    }
    Reindex();
}

std::string IniDocument::Text() const {
    std::string text;
    std::size_t size = 0;
    for (const auto& line : lines_) {
        // Every line, including the last, is followed by '\n', so CR LF input comes back with LF
        // line ends.
        size += line.size() + 1;
    }
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

void IniDocument::Reindex() {
    // Spans hold line indices, so every edit that inserts or removes lines must call this. Each
    // section runs from its header to the next header, or to the end of the document. Lines before
    // the first header belong to no section.
    sections_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = HeaderName(lines_[i])) {
            if (!sections_.empty()) {
                sections_.back().end = i;
            }
            sections_.push_back(SectionSpan{std::string(*name), i, lines_.size()});
        }
    }
}

const IniDocument::SectionSpan* IniDocument::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    // The first section whose trimmed name matches, ignoring ASCII case, wins; a later section
    // with the same name is hidden from look-ups.
    for (const auto& span : sections_) {
        if (EqualsNoCase(span.name, wanted)) {
            return &span;
        }
    }
    return nullptr;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
    const SectionSpan* span = FindSection(section);
    if (span == nullptr) {
        return std::nullopt;
    }
    const std::string_view wanted = Trim(key);
    // With repeated keys, the first one in the section gives the value.
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto kv = SplitKeyLine(lines_[i]);
        if (kv && EqualsNoCase(kv->key, wanted)) {
            return std::string(Unquote(kv->value));
        }
    }
    return std::nullopt;
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    for (const auto& span : sections_) {
        // A repeated section name is listed once, at its first occurrence.
        if (FindSection(span.name) == &span) {
            names.push_back(span.name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    for (const auto& line : KeyValueLines(section)) {
        // The key ends at the first '=' of the rebuilt line; that is exactly where SplitKeyLine
        // cut it, because a key cannot contain '='.
        keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

std::vector<std::string> IniDocument::KeyValueLines(std::string_view section) const {
    std::vector<std::string> result;
    const SectionSpan* span = FindSection(section);
    if (span == nullptr) {
        return result;
    }
    // Keys are deduplicated by their lower-case form. The first occurrence keeps its spelling, and
    // its value is unquoted.
    std::unordered_map<std::string, bool> seen;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto kv = SplitKeyLine(lines_[i]);
        if (kv && seen.emplace(LowerAscii(kv->key), true).second) {
            result.push_back(MakeLine(kv->key, Unquote(kv->value)));
        }
    }
    return result;
}

std::vector<std::string> IniDocument::RawSectionLines(std::string_view section) const {
    std::vector<std::string> result;
    const SectionSpan* span = FindSection(section);
    if (span == nullptr) {
        return result;
    }
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const std::string_view trimmed = Trim(lines_[i]);
        // Unlike KeyValueLines, this keeps every non-blank, non-comment line, including lines
        // without '=', trimmed but not unquoted or deduplicated.
        if (!trimmed.empty() && trimmed.front() != ';') {
            result.emplace_back(trimmed);
        }
    }
    return result;
}

void IniDocument::CheckSectionName(std::string_view section) {
    RefuseLineBreaks(section, "section name");
    if (Trim(section).empty()) {
        throw VxError("Empty ini section name");
    }
    // A ']' in the name would end the header early, so the name would read back differently.
    if (section.find(']') != std::string_view::npos) {
        throw VxError("Invalid character ']' in ini section name '" + std::string(section) + "'");
    }
}

void IniDocument::CheckKey(std::string_view key) {
    RefuseLineBreaks(key, "key");
    const std::string_view trimmed = Trim(key);
    if (trimmed.empty()) {
        throw VxError("Empty ini key");
    }
    // SplitKeyLine cuts at the first '=', so a key containing '=' could not be read back.
    if (key.find('=') != std::string_view::npos) {
        throw VxError("Invalid character '=' in ini key '" + std::string(key) + "'");
    }
    // Such a line would read back as a comment or a header instead of a key.
    if (trimmed.front() == ';' || trimmed.front() == '[') {
        throw VxError("Invalid first character in ini key '" + std::string(key) + "'");
    }
}

void IniDocument::CheckValue(std::string_view value) {
    RefuseLineBreaks(value, "value");
}

std::size_t IniDocument::AppendSection(std::string_view section) {
    // A blank line separates the new header from nonblank text before it; a document that already
    // ends with a blank line gets none.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) {
        lines_.emplace_back();
    }
    std::string header = "[";
    header += Trim(section);
    header += ']';
    lines_.push_back(std::move(header));
    Reindex();
    // The header was appended last and Reindex keeps document order, so the new section is the
    // last span.
    return sections_.size() - 1;
}

std::size_t IniDocument::InsertionPoint(const SectionSpan& span) const {
    std::size_t at = span.end;
    // New keys go before the blank lines at the end of the section. With a header at 0, "a=1" at
    // 1, a blank line at 2 and the next header at 3, end is 3 and the result is 2.
    while (at > span.header + 1 && Trim(lines_[at - 1]).empty()) {
        --at;
    }
    return at;
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    SetValues(section, {IniPair(std::string(key), std::string(value))});
}

void IniDocument::SetValues(std::string_view section, const std::vector<IniPair>& values) {
    // Every pair is checked before any change, so one refused key or value leaves the document
    // untouched.
    CheckSectionName(section);
    for (const auto& [key, value] : values) {
        CheckKey(key);
        CheckValue(value);
    }
    const SectionSpan* found = FindSection(section);
    // A copy is kept because later edits call Reindex and replace sections_. In-place replacements
    // do not move lines, so the copy stays valid until the insertion.
    const SectionSpan span = found != nullptr ? *found : sections_[AppendSection(section)];

    // Existing keys of the section by lower-case name (first occurrence), then keys added by this call.
    std::unordered_map<std::string, std::size_t> existing;
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        if (const auto kv = SplitKeyLine(lines_[i])) {
            // emplace keeps the first occurrence of a key. Later duplicates in the section are
            // left unchanged, and Value never reads them.
            existing.emplace(LowerAscii(kv->key), i);
        }
    }
    std::unordered_map<std::string, std::size_t> added;
    std::vector<std::string> newLines;
    for (const auto& [key, value] : values) {
        const std::string lower = LowerAscii(Trim(key));
        if (const auto it = existing.find(lower); it != existing.end()) {
            const auto kv = SplitKeyLine(lines_[it->second]);
            // The existing line keeps its original key spelling; only its value is replaced.
            lines_[it->second] = MakeLine(kv->key, value);
        } else if (const auto jt = added.find(lower); jt != added.end()) {
            // When a key repeats within one call, its last value and spelling win, and it still
            // gets a single new line.
            newLines[jt->second] = MakeLine(Trim(key), value);
        } else {
            added.emplace(lower, newLines.size());
            newLines.push_back(MakeLine(Trim(key), value));
        }
    }
    if (!newLines.empty()) {
        const std::size_t at = InsertionPoint(span);
        // All new keys are inserted together, in call order, after the section's last nonblank
        // line.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), newLines.begin(), newLines.end());
        Reindex();
    }
}

void IniDocument::EraseSection(std::string_view section) {
    const std::string_view wanted = Trim(section);
    std::vector<std::string> kept;
    kept.reserve(lines_.size());
    std::size_t next = 0;
    for (const auto& span : sections_) {
        // Every section with that name is removed, duplicates included, from its header up to the
        // next header. The lines between removed sections are kept.
        if (!EqualsNoCase(span.name, wanted)) {
            continue;
        }
        kept.insert(kept.end(), lines_.begin() + static_cast<std::ptrdiff_t>(next),
                    lines_.begin() + static_cast<std::ptrdiff_t>(span.header));
        next = span.end;
    }
    // A removed section always sets next to its end, which is greater than 0, so next == 0 means
    // no section matched.
    if (next == 0) {
        return;
    }
    kept.insert(kept.end(), lines_.begin() + static_cast<std::ptrdiff_t>(next), lines_.end());
    lines_ = std::move(kept);
    Reindex();
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const SectionSpan* span = FindSection(section);
    if (span == nullptr) {
        return;
    }
    const std::string_view wanted = Trim(key);
    bool removed = false;
    // The loop runs backwards, so erasing a line does not shift lines still to be checked; every
    // occurrence of the key is removed.
    for (std::size_t i = span->end; i > span->header + 1; --i) {
        const auto kv = SplitKeyLine(lines_[i - 1]);
        if (kv && EqualsNoCase(kv->key, wanted)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i - 1));
            removed = true;
        }
    }
    if (removed) {
        Reindex();
    }
}

}  // namespace vorlix::platform
