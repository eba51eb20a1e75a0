// Bracketed matrices and integer lists of measurement documents, settings and engine replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/Types.h"

namespace vorlix::common {

/// Reads "[a b;c d]" into a matrix held by columns (element [column][row]); throws VxError
/// "'<name>' contains invalid value (not a double)" or "'<name>' contains rows with different
/// number of values: <text>". The empty text and "[]" give an empty matrix.
vved ParseMatrix(const std::string& text, const std::string& name);

/// ParseMatrix with an empty name; false instead of an exception, matrix replaced only on success.
bool TryParseMatrix(const std::string& text, vved& matrix);

/// ParseMatrix into one column-major block, with the same rules and messages; besides the values
/// it holds no memory per value or per row, so a wide text costs little more than its doubles.
MatrixValues ParseMatrixValues(std::string_view text, const std::string& name);

/// ParseMatrixValues with an empty name; false instead of an exception, matrix replaced only on success.
bool TryParseMatrixValues(std::string_view text, MatrixValues& matrix);

/// Reads a bracketed integer list cut at the separator into values (cleared first); throws
/// VxError "'<name>' contains invalid value (not an integer)", "... invalid integer value
/// (must be >= 0)" or "... doublette integer value"; values read before a bad item stay.
void ParseIndexList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                    char separator, bool noDuplicates, bool nonNegative);

/// ParseIndexList on a text without brackets.
void ParseIntList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                  char separator, bool noDuplicates, bool nonNegative);

}  // namespace vorlix::common
