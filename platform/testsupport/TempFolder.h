// A temporary folder of one test: a fresh name made by mkdtemp, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vorlix::platform::test {

/// A fresh folder, by default below the system's temporary folder ($TMPDIR or /tmp); Path() ends with '/'. The
/// destructor removes it, so a test that fails (an ASSERT returns, an exception unwinds) leaves nothing either.
class TempFolder {
public:
    /// Creates the folder below `parent` (an existing folder); throws std::runtime_error when it cannot.
    explicit TempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "vorlix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder like " + pattern);
        }
        path_ = pattern + "/";
    }
    /// Removes the folder and its content, also when a test took away its own write permission.
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder with a trailing '/'.
    const std::string& Path() const { return path_; }
    /// The folder + name.
    std::string operator/(const std::string& name) const { return path_ + name; }

    /// Writes a file of this name into the folder with exactly this content; returns its full name.
    std::string Write(const std::string& name, const std::string& content) const
    {
        WriteFile(path_ + name, content);
        return path_ + name;
    }
    /// Writes a file of this full name with exactly this content.
    static void WriteFile(const std::string& file, const std::string& content)
    {
        std::ofstream(file, std::ios::binary) << content;
    }
    /// The whole content of a file ("" when it is missing).
    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace vorlix::platform::test
