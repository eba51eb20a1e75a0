// A level 5 MAT file being written through matio: created, variables put one by one, closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <matio.h>

namespace vorlix::common {

/// A MAT file open for writing; every write is checked against the bytes that reached the file. matio
/// writes each variable (or piece of one) alone into a scratch file in memory, and its bytes are
/// appended from there, so that a large struct array can be written a piece at a time without all of
/// it in memory.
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
    /// Starts the variable `name`: a 1 x n struct array given a piece at a time to PutPiece and
    /// finished by EndPieces, written as PutVariable writes the whole array.
    void BeginPieces(const std::string& name);
    /// Appends the elements of a 1 x k struct array with the fields of the variable's first piece;
    /// throws VxError like PutVariable.
    void PutPiece(matvar_t& piece);
    /// Finishes the variable begun last (nothing is written when no piece came); throws VxError
    /// like PutVariable.
    void EndPieces();
    /// Closes the file and flushes it to disk; throws VxError on failure.
    void Close();

private:
    std::uint64_t Stage(const std::string& name, matvar_t& array);
    void Append(std::uint64_t from, std::uint64_t bytes, const std::string& name);
    void Read(std::uint64_t at, void* into, std::size_t bytes, const std::string& name) const;
    [[noreturn]] void ThrowWriteError(const std::string& name, int error = 0) const;
    [[noreturn]] void ThrowTooLarge(const std::string& name) const;
    void CheckSize(std::uint64_t bytes, const std::string& name) const;

    std::string shownName_;
    std::uint64_t maxVariableBytes_;
    int scratch_ = -1;
    std::string scratchPath_;
    int fd_ = -1;
    std::uint64_t size_;
    bool closed_ = false;
    // The variable being written in pieces: its start in the file, its header (tag to field names)
    // as the first piece had it, the elements so far and their bytes.
    std::string pieceName_;
    std::uint64_t pieceStart_ = 0;
    std::vector<unsigned char> pieceHeader_;
    std::uint64_t pieceElements_ = 0;
    std::uint64_t pieceBytes_ = 0;
};

}  // namespace vorlix::common
