// A level 5 MAT file being written through matio: created, variables put one by one, closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <matio.h>

namespace vorlix::common {

/// A MAT file open for writing; every write is checked against the bytes that reached the file.
class MatFile {
public:
    /// Largest variable a level 5 MAT file can hold, in bytes after its tag.
    static constexpr std::uint64_t kMaxVariableBytes = std::uint64_t{1} << 31;

    /// Creates (truncates) the file at path; messages name shownName. Throws VxError on failure.
    MatFile(const std::string& path, const std::string& shownName,
            std::uint64_t maxVariableBytes = kMaxVariableBytes);
    /// Closes the file when Close was not called; errors are ignored then.
    ~MatFile();
    MatFile(const MatFile&) = delete;
    MatFile& operator=(const MatFile&) = delete;

    /// Writes the array as the variable `name`; throws VxError naming the variable when the write
    /// fails or the variable is larger than the limit.
    void PutVariable(const std::string& name, matvar_t& array);

    /// Closes the file and flushes it to disk; throws VxError on failure.
    void Close();

private:
    struct MatCloser {
        void operator()(mat_t* mat) const noexcept;
    };

    std::unique_ptr<mat_t, MatCloser> mat_;
    std::string shownName_;
    std::uint64_t maxVariableBytes_;
    int fd_ = -1;
    std::uint64_t size_;
};

}  // namespace vorlix::common
