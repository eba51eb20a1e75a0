// A temporary folder for test files, removed with its contents at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vorlix::plugin::test {

/// A fresh folder under the system's temporary folder.
class TempFolder {
public:
    /// Creates the folder.
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vorlix-plugin-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    /// Removes the folder and everything in it.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder with a trailing '/'.
    std::string Path() const { return path_.string() + "/"; }
    /// Writes a file into the folder and returns its full name.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string file = Path() + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace vorlix::plugin::test
