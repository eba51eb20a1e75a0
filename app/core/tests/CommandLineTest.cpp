// Argument look-up and the dispatch of "command" to the document functions.
#include "app/core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/tests/RecordingDocument.h"

namespace vorlix::app {
namespace {

// Names match whatever their case, and the first "name=" argument wins, so the later
// "resultpath=second" is ignored. The value is everything after the first "=", which gives
// "a=b.xml". An argument without "=" such as "x", or a name that is absent, yields an empty
// string.
TEST(CommandLineTest, ArgumentNamesIgnoreCaseValuesStayAndTheFirstWins) {
    const std::vector<std::string> args = {"RESULTPATH=abc", "x", "File=a=b.xml", "resultpath=second", "=v"};
    EXPECT_EQ(ArgumentValue(args, "resultpath"), "abc");
    EXPECT_EQ(ArgumentValue(args, "file"), "a=b.xml");
    EXPECT_EQ(ArgumentValue(args, "subpath"), "");
    EXPECT_EQ(ArgumentValue(args, "x"), "");
}

// ExecuteCommand returns whether the program should close. Only "result_save" after a successful
// load returns true, and it adds a silent SaveResult. Command values are compared
// case-sensitively, and an unknown or empty command calls nothing. A missing file argument still
// reaches the loader as an empty name.
TEST(CommandLineTest, CommandsReachTheDocumentFunctions) {
    struct Row {
        std::vector<std::string> args;
        bool loadSucceeds;
        std::vector<std::string> calls;
        bool close;
    };
    const Row rows[] = {
        {{"COMMAND=result", "file=R"}, true, {"LoadResult R"}, false},
        {{"file=R", "Command=measure"}, true, {"LoadTemplate R"}, false},
        {{"command=append", "FILE=A"}, true, {"AppendMeasurement A"}, false},
        {{"command=Result", "file=R"}, true, {}, false},        // values compared exactly
        {{"command=", "file=R"}, true, {}, false},
        {{"command=run", "file=R"}, true, {}, false},
        {{"command=measure"}, false, {"LoadTemplate "}, false},  // the loader reports the missing file
        {{"command=result_save", "file=R"}, true, {"LoadResult R", "SaveResult silent"}, true},
        // A failed load saves nothing and keeps the program open.
        {{"command=result_save", "file=missing.xml"}, false, {"LoadResult missing.xml"}, false},
        {{"settings=lab", "resultpath=abc"}, true, {}, false},
    };
    for (const Row& row : rows) {
        // RecordingDocument logs each call it receives as text, and succeed sets whether its loads
        // report success.
        test::RecordingDocument target;
        target.succeed = row.loadSucceeds;
        EXPECT_EQ(ExecuteCommand(row.args, target), row.close) << row.args.front();
        EXPECT_EQ(target.calls, row.calls) << row.args.front();
    }
}

}  // namespace
}  // namespace vorlix::app
