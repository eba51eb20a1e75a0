// Fuzz target: matrices, index lists, key values and numbers read from arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/core/VxError.h"

using namespace vorlix::common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  try {
    const vved matrix = ParseMatrix(text, "Level");
    // Every column holds one value per row.
    for (const std::vector<double>& column : matrix)
      if (column.size() != matrix.front().size()) std::abort();
  } catch (const vorlix::platform::VxError&) {
  }
  vved matrix;
  TryParseMatrix(text, matrix);

  std::vector<int32_t> values;
  const bool noDuplicates = flags & 2;
  const bool nonNegative = flags & 4;
  try {
    ParseIndexList(values, text, "Channels", (flags & 1) ? ',' : ' ', noDuplicates, nonNegative);
  } catch (const vorlix::platform::VxError&) {
  }
  // Values kept, also those before a bad item, passed the checks that were asked for.
  for (size_t i = 0; i < values.size(); ++i) {
    if (nonNegative && values[i] < 0) std::abort();
    for (size_t j = 0; noDuplicates && j < i; ++j)
      if (values[j] == values[i]) std::abort();
  }

  // The key is the text up to the first '=' of the input, so that hits are likely.
  const std::string key = text.substr(0, text.find('=') == std::string::npos ? 0 : text.find('='));
  const std::string value = GetKeyValue(text, key);
  if (value.size() > text.size()) std::abort();

  double number = 0.0;
  TryStrToDouble(text, number);
  int32_t integer = 0;
  TryStrToInt(text, integer);
  return 0;
}
