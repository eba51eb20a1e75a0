// Argument look-up and the dispatch of "command" to the document functions.
#include "app/core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/IDocumentCommands.h"

namespace vorlix::app {
namespace {

class RecordingCommands : public IDocumentCommands {
public:
    bool LoadTemplate(const std::string& file) override { return Record("LoadTemplate " + file); }
    bool AppendMeasurement(const std::string& file) override { return Record("AppendMeasurement " + file); }
    bool LoadResult(const std::string& file) override { return Record("LoadResult " + file); }
    bool SaveResult(bool silent) override { return Record(std::string("SaveResult ") + (silent ? "silent" : "ask")); }

    bool Record(const std::string& call) {
        calls.push_back(call);
        return succeed;
    }
    std::vector<std::string> calls;
    bool succeed = true;
};

TEST(CommandLineTest, ArgumentNamesIgnoreCaseValuesStayAndTheFirstWins) {
    const std::vector<std::string> args = {"RESULTPATH=abc", "x", "File=a=b.xml", "resultpath=second", "=v"};
    EXPECT_EQ(ArgumentValue(args, "resultpath"), "abc");
    EXPECT_EQ(ArgumentValue(args, "file"), "a=b.xml");
    EXPECT_EQ(ArgumentValue(args, "subpath"), "");
    EXPECT_EQ(ArgumentValue(args, "x"), "");
}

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
        RecordingCommands target;
        target.succeed = row.loadSucceeds;
        EXPECT_EQ(ExecuteCommand(row.args, target), row.close) << row.args.front();
        EXPECT_EQ(target.calls, row.calls) << row.args.front();
    }
}

}  // namespace
}  // namespace vorlix::app
