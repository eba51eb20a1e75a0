// Ini file on disk with Windows profile semantics; every write reaches the disk at once.
#pragma once

#include "platform/core/IniDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::platform {

/// An ini file read and written like a Windows private-profile file (rules: IniDocument).
///
/// Every write locks "<file>.lock" with flock, re-reads the file, applies the change, writes a
/// temporary file in the same folder, fsyncs it and renames it over the target, so two processes
/// writing at once lose nothing and readers never see a partial file. Every read re-stats the file
/// (mtime in ns, size, inode) and reloads it when it changed, so reads see writes of other processes.
/// A missing file reads as empty; a new file is created with createMode (0600 for settings); a
/// replaced file keeps its mode. Write failures throw VxError "Unable to write to <file>: <reason>".
/// Names and values with CR, LF or NUL, keys with '=' or a leading ';' or '[', and section names with
/// ']' are refused with VxError before anything is written. Integers are read and written without
/// locale; floats are stored as text by the callers. One object may be used from several threads.
class IniFile {
public:
    /// Opens (does not create) the ini file; new files get createMode.
    explicit IniFile(std::string fileName, unsigned createMode = 0600);
    /// Releases the cached content.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    /// The file name given at construction.
    const std::string& FileName() const;

    /// The key's value (trimmed, one pair of quotes stripped), or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    /// Writes the key as text.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    /// The key as a 32-bit integer (decimal with sign, or hex after "$" or "0x"), else def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    /// Writes the integer in decimal.
    void WriteInteger(std::string_view section, std::string_view key, int value);
    /// True when the key's integer is not 0; def when the key is missing or not an integer.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    /// Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    /// True when the section exists.
    bool SectionExists(std::string_view section) const;
    /// True when the key exists in the section.
    bool ValueExists(std::string_view section, std::string_view key) const;
    /// The section's keys in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    /// The section's key=value lines in file order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;
    /// The names of all sections in file order.
    std::vector<std::string> ReadSections() const;
    /// The section's lines in file order: trimmed, without empty lines and ';' comments.
    std::vector<std::string> RawSectionLines(std::string_view section) const;

    /// Removes the section with all its keys.
    void EraseSection(std::string_view section);
    /// Removes one key.
    void DeleteKey(std::string_view section, std::string_view key);
    /// Writes several keys of one section in one atomic write (each replaced in place or appended).
    void WriteSectionValues(std::string_view section, const std::vector<IniPair>& values);
    /// Erases the section and writes it anew at the end of the file with these keys, in one atomic write.
    void ReplaceSection(std::string_view section, const std::vector<IniPair>& values);

    /// Parses an integer as ReadInteger does; false for anything else.
    static bool ParseInteger(std::string_view text, int& value);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlix::platform
