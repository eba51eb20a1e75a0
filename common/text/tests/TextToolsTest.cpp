// Tests of the text tools: trimming, splitting, key=value look-up, upper case, error texts.
#include "common/text/TextTools.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace vorlix::common {
namespace {

TEST(TextToolsTest, TrimsInPlace) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* text;
    const char* result;
  };
  // StripBrackets removes one '[' at the start and one ']' at the end, each on its own, so "[[a]]"
  // gives "[a]". It removes nothing when blanks sit outside the brackets.
  auto strip = [](std::string& s) { StripBrackets(s); };
  auto trimQuotes = [](std::string& s) { TrimChar(s, '"'); };
  // RemoveTrailingChar and RemoveLeadingChar take off a single character. TrimChar removes every
  // repeat from both ends but leaves inner ones, so "\"a\"b\"\"" gives "a\"b".
  const Case cases[] = {
      {"strip", strip, "[a]", "a"},
      {"strip", strip, "[a", "a"},
      {"strip", strip, "a]", "a"},
      {"strip", strip, " [a] ", " [a] "},
      {"strip", strip, "[[a]]", "[a]"},
      {"strip", strip, "[", ""},
      {"strip", strip, "]", ""},
      {"trailing", [](std::string& s) { RemoveTrailingChar(s, ';'); }, "a;;", "a;"},
      {"trailing", [](std::string& s) { RemoveTrailingChar(s, ';'); }, "", ""},
      {"leading", [](std::string& s) { RemoveLeadingChar(s, '"'); }, "\"\"a", "\"a"},
      {"trim", trimQuotes, "\"\"", ""},
      {"trim", trimQuotes, "\"a\"b\"\"", "a\"b"},
      {"trim", trimQuotes, "", ""},
      {"trim", [](std::string& s) { TrimChar(s, 'x'); }, "xx a xx", " a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    std::string text = c.text;
    c.apply(text);
    EXPECT_EQ(text, c.result);
  }
}

TEST(TextToolsTest, SplitsIntoNonEmptyUnquotedItems) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // Empty items are dropped, and a quoted empty item counts as empty. Only quotes at an item's
  // ends are removed, so x="1,2" loses just its last character. Blanks inside an item are kept.
  const Case cases[] = {
      {"a;b", {"a", "b"}},
      {";a;;b;", {"a", "b"}},
      {"", {}},
      {";", {}},
      {"\"a\";\"\";b c", {"a", "b c"}},
      {"x=\"1,2\"", {"x=\"1,2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "old" shows that the list is cleared first. The plain and the ANSI splitter must give
    // identical items.
    std::vector<std::string> list{"old"};
    SplitToStrings(list, c.text, ';');
    EXPECT_EQ(list, c.items);
    SplitAnsiToStrings(list, c.text, ';');
    EXPECT_EQ(list, c.items);
  }
}

TEST(TextToolsTest, FindsKeyValuesWithoutCase) {
  struct Case {
    const char* reply;
    const char* key;
    const char* value;
  };
  // A key must match a whole key, without case, so "ab" does not match "a". The first match wins,
  // as "a=1;A=2" gives 1. The value runs to the next ';' and may contain '='. A key without '=' or
  // with an empty value gives "", and a trailing quote is removed while a leading one is kept.
  const Case cases[] = {
      {"Value=\"1,2\"", "value", "\"1,2"},
      {"a=1;b=2", "B", "2"},
      {"a=1;A=2", "a", "1"},
      {"a;b=", "a", ""},
      {"a;b=", "b", ""},
      {"a=1", "c", ""},
      {"x=a=b", "x", "a=b"},
      {"error=bad thing;;", "ERROR", "bad thing"},
      {"ab=1;a=2", "a", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reply) + " / " + c.key);
    EXPECT_EQ(GetKeyValue(c.reply, c.key), c.value);
  }
}

TEST(TextToolsTest, ReadsIntegerValuesOfNameValueLists) {
  const std::vector<std::string> list{"b=1", "program=\"123", "a=", "x=abc", "q=\"5\""};
  struct Case {
    const std::vector<std::string>* list;
    const char* name;
    bool ok;
    int32_t value;
  };
  // A null list or an empty name fails, and names match without case. "\"123", with only an
  // opening quote, reads 123. The fully quoted "\"5\"" fails, as do an empty and a non-numeric
  // value.
  const Case cases[] = {
      {nullptr, "b", false, 0},   {&list, "", false, 0},        {&list, "PROGRAM", true, 123},
      {&list, "b", true, 1},      {&list, "a", false, 0},       {&list, "x", false, 0},
      {&list, "q", false, 0},     {&list, "missing", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t value = -1;
    EXPECT_EQ(TryGetIntValue(c.list, c.name, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(TextToolsTest, ComparesAndUppersOnlyAsciiLetters) {
  // Only ASCII letters change case. The multi-byte sequences pass through unchanged, so their two
  // forms never compare equal.
  EXPECT_EQ(UpperCase("abc\xC3\xA4z1"), "ABC\xC3\xA4Z1");
  EXPECT_TRUE(SameTextAscii("Freq", "fREQ"));
  EXPECT_FALSE(SameTextAscii("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(SameTextAscii("a", "ab"));
}

TEST(TextToolsTest, LayoutIdentifierFallsBackToName) {
  // An empty identifier falls back to the name; a non-empty one is returned unchanged.
  EXPECT_EQ(GetFormId("", "formQuandor"), "formQuandor");
  EXPECT_EQ(GetFormId("Param_Freq_Level_1", "formParam"), "Param_Freq_Level_1");
}

TEST(TextToolsTest, NamesTheLastSystemError) {
  // GetLastErrorText reads errno at the moment of the call. The two codes give different non-empty
  // texts, and setting ENOENT again gives the first text back.
  errno = ENOENT;
  const std::string noEntry = GetLastErrorText();
  errno = EACCES;
  const std::string denied = GetLastErrorText();
  EXPECT_FALSE(noEntry.empty());
  EXPECT_NE(noEntry, denied);
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorText(), noEntry);
}

}  // namespace
}  // namespace vorlix::common
