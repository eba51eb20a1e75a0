// Bracketed matrices and integer lists: items separated by exactly one separator character.
#include "common/text/Lists.h"

#include <algorithm>

#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// Cuts the text at every separator, keeping empty pieces, and trims double quotes off each piece.
std::vector<std::string> CutKeepingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    TrimChar(piece, '"');
    pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Reads one blank-separated row of numbers; an empty piece or a piece that is no number throws.
std::vector<double> ParseDoubleRow(const std::string& rowText, const std::string& name) {
  std::vector<double> row;
  for (const std::string& piece : CutKeepingEmpty(rowText, ' ')) {
    double value = 0.0;
    if (!TryStrToDouble(piece, value))
      throw platform::VxError("'" + name + "' contains invalid value (not a double)");
    row.push_back(value);
  }
  return row;
}

}  // namespace

vved ParseMatrix(const std::string& text, const std::string& name) {
  std::string body = text;
  StripBrackets(body);
  std::vector<std::string> rowTexts;
  SplitToStrings(rowTexts, body, ';');
  std::vector<std::vector<double>> rows;
  for (const std::string& rowText : rowTexts) {
    rows.push_back(ParseDoubleRow(rowText, name));
    if (rows.size() > 1 && rows.back().size() != rows[rows.size() - 2].size())
      throw platform::VxError("'" + name + "' contains rows with different number of values: " + body);
  }
  vved columns;
  if (rows.empty()) return columns;
  columns.resize(rows.front().size());
  for (size_t c = 0; c < columns.size(); ++c) {
    columns[c].reserve(rows.size());
    for (const std::vector<double>& row : rows) columns[c].push_back(row[c]);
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

void ParseIntList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                  char separator, bool noDuplicates, bool nonNegative) {
  values.clear();
  if (text.empty()) return;
  for (const std::string& piece : CutKeepingEmpty(text, separator)) {
    int32_t value = 0;
    if (!TryStrToInt(piece, value))
      throw platform::VxError("'" + name + "' contains invalid value (not an integer)");
    if (nonNegative && value < 0)
      throw platform::VxError("'" + name + "' contains invalid integer value (must be >= 0)");
    if (noDuplicates && std::find(values.begin(), values.end(), value) != values.end())
      throw platform::VxError("'" + name + "' contains doublette integer value");
    values.push_back(value);
  }
}

void ParseIndexList(std::vector<int32_t>& values, const std::string& text, const std::string& name,
                    char separator, bool noDuplicates, bool nonNegative) {
  std::string body = text;
  StripBrackets(body);
  ParseIntList(values, body, name, separator, noDuplicates, nonNegative);
}

}  // namespace vorlix::common
