// Thin layer over matio offering the MAT-file calls of the export: struct arrays, double matrices, texts.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <matio.h>

namespace vorlix::common {

/// Frees a matio variable together with everything it owns.
struct MatVarDeleter {
    /// Calls Mat_VarFree.
    void operator()(matvar_t* var) const noexcept;
};

/// An owned matio variable (mxArray); null only after a move.
using MatArray = std::unique_ptr<matvar_t, MatVarDeleter>;

/// True when the name is a valid MATLAB identifier: a letter, then up to 62 letters, digits or '_'.
bool IsMatIdentifier(std::string_view name);

/// A 1 x n struct array with the given fields, all values unset; throws VxError "error calling
/// mxCreateStructArray" when a field name is no MATLAB identifier or appears twice.
MatArray CreateStructArray(std::size_t n, const std::vector<std::string>& fieldNames);

/// Puts the value into field `field` of struct element `index`; the struct owns it afterwards.
/// Throws VxError when an index is out of range (the value is freed then).
void SetFieldByNumber(matvar_t& structArray, std::size_t index, std::size_t field, MatArray value);

/// A rows x columns double matrix copied from column-major values (rows * columns of them).
MatArray CreateDoubleMatrix(std::size_t rows, std::size_t columns, std::span<const double> columnMajor);

/// A 1 x n character array of the UTF-8 text as UTF-16 code units (invalid bytes become U+FFFD).
MatArray CreateString(std::string_view utf8);

/// The UTF-8 text as UTF-16 code units; invalid or truncated sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace vorlix::common
