// Bracketed matrices and integer lists: items separated by exactly one separator character.
#include "common/text/Lists.h"

#include <string_view>
#include <unordered_set>

#include "common/text/Numbers.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// The text without every leading and trailing double quote (TrimChar on a view).
std::string_view TrimQuotes(std::string_view text) {
  const size_t first = text.find_first_not_of('"');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of('"') + 1 - first);
}

// The text without a first '[' and then a last ']' (StripBrackets on a view).
std::string_view WithoutBrackets(std::string_view text) {
  if (!text.empty() && text.front() == '[') text.remove_prefix(1);
  if (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return text;
}

// Calls f with every piece of the text cut at each separator, empty pieces kept, quotes trimmed;
// stops early when f returns false.
template <typename F>
void ForEachPiece(std::string_view text, char separator, F f) {
  while (true) {
    const size_t end = text.find(separator);
    if (!f(TrimQuotes(text.substr(0, end)))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// Calls f with every row of a matrix text: the items between ';', quotes trimmed, empty ones dropped.
template <typename F>
void ForEachRow(std::string_view body, F f) {
  ForEachPiece(body, ';', [&](std::string_view row) {
    if (!row.empty()) f(row);
    return true;
  });
}

}  // namespace

MatrixValues ParseMatrixValues(std::string_view text, const std::string& name) {
  const std::string_view body = WithoutBrackets(text);
  // A first pass counts rows and the columns of the first row, so that the values are stored in
  // one block of exactly the matrix's size.
  // Rows of another length are only found there: the values are then checked without being
  // stored, up to the row whose message applies.
  MatrixValues matrix;
  bool sameLengths = true;
  ForEachRow(body, [&](std::string_view row) {
    size_t pieces = 1;
    for (char c : row) pieces += c == ' ' ? 1 : 0;
    if (matrix.rows++ == 0) matrix.columns = pieces;
    sameLengths = sameLengths && pieces == matrix.columns;
  });
  if (matrix.rows == 0) return matrix;
  if (sameLengths) matrix.values.resize(matrix.rows * matrix.columns);
  size_t r = 0;
  ForEachRow(body, [&](std::string_view row) {
    // The whole row is read, and may fail on a bad value, before its length is compared.
    size_t c = 0;
    ForEachPiece(row, ' ', [&](std::string_view piece) {
      double value = 0.0;
      if (!TryStrToDouble(piece, value))
        throw platform::VxError("'" + name + "' contains invalid value (not a double)");
      if (sameLengths) matrix.values[c * matrix.rows + r] = value;
      ++c;
      return true;
    });
    if (c != matrix.columns)
      throw platform::VxError("'" + name + "' contains rows with different number of values: " + std::string(body));
    ++r;
  });
  return matrix;
}

vved ParseMatrix(const std::string& text, const std::string& name) {
  const MatrixValues matrix = ParseMatrixValues(text, name);
  vved columns(matrix.columns);
  for (size_t c = 0; c < matrix.columns; ++c) {
    const auto first = matrix.values.begin() + static_cast<std::ptrdiff_t>(c * matrix.rows);
    columns[c].assign(first, first + static_cast<std::ptrdiff_t>(matrix.rows));
  }
  return columns;
}

bool TryParseMatrix(const std::string& text, vved& matrix) {
  try {
    matrix = ParseMatrix(text, "");
    return true;
  } catch (const platform::VxError&) {
    return false;
  }
}

bool TryParseMatrixValues(std::string_view text, MatrixValues& matrix) {
  try {
    matrix = ParseMatrixValues(text, "");
    return true;
  } catch (const platform::VxError&) {
    return false;
  }
}

void ParseIntList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                  char separator, bool noDuplicates, bool nonNegative) {
  values.clear();
  if (text.empty()) return;
  std::unordered_set<int32_t> seen;
  ForEachPiece(text, separator, [&](std::string_view piece) {
    int32_t value = 0;
    if (!TryStrToInt(std::string(piece), value))
      throw platform::VxError("'" + name + "' contains invalid value (not an integer)");
    if (nonNegative && value < 0)
      throw platform::VxError("'" + name + "' contains invalid integer value (must be >= 0)");
    if (noDuplicates && !seen.insert(value).second)
      throw platform::VxError("'" + name + "' contains doublette integer value");
    values.push_back(value);
    return true;
  });
}

void ParseIndexList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                    char separator, bool noDuplicates, bool nonNegative) {
  ParseIntList(values, std::string(WithoutBrackets(text)), name, separator, noDuplicates, nonNegative);
}

}  // namespace vorlix::common
