// Tests of bracketed matrices and integer lists, each under the C locale and a comma-decimal locale.
#include "common/text/Lists.h"

#include <optional>

#include <gtest/gtest.h>

#include "common/text/tests/LocaleFixture.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using ListsTest = testing::LocaleTest;

// The message of the VxError that f throws, or "" when it throws none.
template <typename F>
std::string ErrorOf(F f) {
  // Only VxError is caught; any other exception leaves through the test framework's own handler. A
  // call that returns normally yields the empty string, which is also what the cases expect for a
  // success.
  try {
    f();
  } catch (const platform::VxError& e) {
    return e.what();
  }
  return {};
}

TEST_P(ListsTest, ParsesMatricesByColumns) {
  struct Case {
    const char* text;
    vved columns;
  };
  // Each inner vector is one column of row values: "[60 65;70 75]" has rows 60 65 and 70 75, so
  // the columns are {60, 70} and {65, 75}. Empty text, "[]" and "[;]" give no columns, and an
  // empty row between semicolons is skipped. Numbers may be quoted, and the brackets are optional.
  const Case cases[] = {
      {"[60;70;80]", {{60, 70, 80}}},
      {"[60 65;70 75]", {{60, 70}, {65, 75}}},
      {"[60 70 80]", {{60}, {70}, {80}}},
      {"[]", {}},
      {"", {}},
      {"[;]", {}},
      {"[1 2;;3 4]", {{1, 3}, {2, 4}}},
      {"[\"60\" \"65\";\"70\" \"75\"]", {{60, 70}, {65, 75}}},
      {"60 65", {{60}, {65}}},
      {"[1.5e2 -2]", {{150}, {-2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMatrix(c.text, "Level"), c.columns);
    // The block form holds the same values column by column.
    const MatrixValues block = ParseMatrixValues(c.text, "Level");
    EXPECT_EQ(block.columns, c.columns.size());
    // With no columns the block must report 0 rows, so the expected row count is taken from the
    // first column only when one exists.
    EXPECT_EQ(block.rows, c.columns.empty() ? 0u : c.columns.front().size());
    std::vector<double> columnMajor;
    // Joining the expected columns gives column-major order. For "[60 65;70 75]" that is 60, 70,
    // 65, 75: value (r, c) sits at c * rows + r.
    for (const std::vector<double>& column : c.columns) columnMajor.insert(columnMajor.end(), column.begin(), column.end());
    EXPECT_EQ(block.values, columnMajor);
  }
}

TEST_P(ListsTest, RefusesBadMatricesWithTheirMessages) {
  const std::string invalid = "'Level' contains invalid value (not a double)";
  struct Case {
    const char* text;
    std::string message;
  };
  // Values are separated by exactly one space and rows by a bare ';'. A blank beside ';', a double
  // space, a blank just inside a bracket, a comma decimal, nan and an overflowing exponent are all
  // "not a double". Rows of unequal length give the second message, which repeats the text without
  // its brackets.
  const Case cases[] = {
      {"[1 2; 3 4]", invalid},
      {"[1 2 ;3 4]", invalid},
      {"[1  2]", invalid},
      {"[ 1 2]", invalid},
      {"[1 2 ]", invalid},
      {"[1,5]", invalid},
      {"[nan]", invalid},
      {"[1e999]", invalid},
      {"[1 2;x]", invalid},
      {"[1 2;3]", "'Level' contains rows with different number of values: 1 2;3"},
      {"[1 2;3 4;5]", "'Level' contains rows with different number of values: 1 2;3 4;5"},
      {"[1 2;3 4 5]", "'Level' contains rows with different number of values: 1 2;3 4 5"},
      // A row is read whole before its length is compared; rows after the first bad one are not read.
      {"[1 2;3 x 5]", invalid},
      {"[1 2 3;4 5;x]", "'Level' contains rows with different number of values: 1 2 3;4 5;x"},
      {"[1 2 3 4 5 6;x;y]", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The vector form and the block form must report the same message for every case.
    EXPECT_EQ(ErrorOf([&] { ParseMatrix(c.text, "Level"); }), c.message);
    EXPECT_EQ(ErrorOf([&] { ParseMatrixValues(c.text, "Level"); }), c.message);
  }
}

TEST_P(ListsTest, TryParseMatrixReplacesOnlyOnSuccess) {
  vved matrix{{9}};
  // A failed parse leaves the target as it was: the matrix keeps {{9}} after the uneven "[1 2;3]".
  // Only the successful "[1;2]" replaces it, with one column holding 1 and 2.
  EXPECT_FALSE(TryParseMatrix("[1 2;3]", matrix));
  EXPECT_EQ(matrix, (vved{{9}}));
  EXPECT_TRUE(TryParseMatrix("[1;2]", matrix));
  EXPECT_EQ(matrix, (vved{{1, 2}}));
  // The block starts as 1 x 1 holding 9, so an untouched block can be told apart after the failed
  // call.
  MatrixValues block{1, 1, {9}};
  EXPECT_FALSE(TryParseMatrixValues("[1 2;3]", block));
  EXPECT_EQ(block.values, std::vector<double>{9});
  EXPECT_TRUE(TryParseMatrixValues("[1;2]", block));
  EXPECT_EQ(block.values, (std::vector<double>{1, 2}));
}

TEST_P(ListsTest, ParsesIndexListsWithTheirChecks) {
  struct Case {
    const char* text;
    char separator;
    bool noDuplicates;
    bool nonNegative;
    std::vector<int32_t> values;  // also the values kept before a failure
    std::string message;
  };
  const std::string name = "'OutputChannels' contains ";
  // Values read before the failing item stay in the list. For example, "[3 1 3]" with noDuplicates
  // keeps 3 and 1 before the repeated 3 throws, and "[2 -1 2]" keeps only 2 because the sign check
  // fails first. "$10" and "0x10" both read as 16, quoted items are accepted, and a blank after a
  // comma separator is allowed.
  const Case cases[] = {
      {"[3 1 3]", ' ', true, true, {3, 1}, name + "doublette integer value"},
      {"[3 1 3]", ' ', false, true, {3, 1, 3}, ""},
      {"[]", ' ', true, true, {}, ""},
      {"", ' ', true, true, {}, ""},
      {"[1 -2]", ' ', false, true, {1}, name + "invalid integer value (must be >= 0)"},
      {"[1 -2]", ' ', false, false, {1, -2}, ""},
      {"[2 -1 2]", ' ', true, true, {2}, name + "invalid integer value (must be >= 0)"},
      {"[1 x]", ' ', true, true, {1}, name + "invalid value (not an integer)"},
      {"[1  2]", ' ', true, true, {1}, name + "invalid value (not an integer)"},
      {"[1 2.5]", ' ', true, true, {1}, name + "invalid value (not an integer)"},
      {"[\"1\" \"2\"]", ' ', true, true, {1, 2}, ""},
      {"[$10 0x10]", ' ', false, true, {16, 16}, ""},
      {"10,10,10", ',', false, false, {10, 10, 10}, ""},
      {"1, 2", ',', false, false, {1, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 42 never appears in any expected list, so every case also shows that the list is emptied
    // before parsing, on success and on failure alike.
    std::vector<int32_t> values{42};
    EXPECT_EQ(ErrorOf([&] { ParseIndexList(values, c.text, "OutputChannels", c.separator, c.noDuplicates,
                                           c.nonNegative); }),
              c.message);
    EXPECT_EQ(values, c.values);
  }
}

TEST_P(ListsTest, IntListKeepsBrackets) {
  std::vector<int32_t> values;
  // ParseIntList, unlike ParseIndexList, refuses "[1]": the brackets are not stripped, so the item
  // is not an integer.
  EXPECT_THROW(ParseIntList(values, "[1]", "trackload", ',', false, false), platform::VxError);
  ParseIntList(values, "4,5", "trackload", ',', false, false);
  EXPECT_EQ(values, (std::vector<int32_t>{4, 5}));
}

// Each test runs under "C" and "de_DE.UTF-8". Test names come from LocaleName, which keeps only
// letters and digits, giving "deDEUTF8".
INSTANTIATE_TEST_SUITE_P(Locales, ListsTest, testing::NumberLocales(), testing::LocaleName);

}  // namespace
}  // namespace vorlix::common
