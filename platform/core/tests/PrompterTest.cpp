// Tests of the prompter: the scripted prompter's queue and failures, defaults and the current prompter.
#include "platform/core/ScriptedPrompter.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

// The script lists six expectations in the order the prompts are then asked. Each Expect pairs a
// prompt kind with text that prompt must contain, plus an optional answer that the prompt returns.
TEST(ScriptedPrompter, AnswersTheScriptInOrder) {
    auto script = std::make_shared<ScriptedPrompter>();
    ScriptedAnswer checked;
    checked.checked = true;
    ScriptedAnswer typed;
    typed.text = "run7";
    ScriptedAnswer chosen;
    chosen.files = {"/t/a.xml"};
    // Expected text is a substring, so "MaxSearch" matches "MaxSearch disabled". The empty text of
    // the Task entry matches the task's "Levels" text.
    script->Expect(PromptKind::Warning, "MaxSearch")
        .ExpectButton(PromptKind::Question, "Delete directory", IDNO)
        .Expect(PromptKind::Task, "", checked)
        .Expect(PromptKind::Input, "subdirectory", typed)
        .Expect(PromptKind::OpenFile, "*.xml", chosen)
        .Expect(PromptKind::SaveFile, "*.flt");
    // For as long as scope lives, CurrentPrompter() is the script. The last test checks that the
    // former prompter comes back when the scope ends.
    ScopedPrompter scope(script);

    Prompter& prompter = CurrentPrompter();
    prompter.Warning("MaxSearch disabled");
    EXPECT_EQ(prompter.Question("Delete directory and raw data?", true), IDNO);
    EXPECT_TRUE(prompter.ShowTask(TaskRequest{"Warning", "Levels", "Don't show this again", false}).checked);
    EXPECT_EQ(prompter.InputQuery(InputRequest{"Subpath", "Please enter a subdirectory for the results", ""}),
              "run7");
    EXPECT_EQ(prompter.OpenFiles(FileRequest{"", "XML-file|*.xml", "", "", "", false, true}),
              std::vector<std::string>{"/t/a.xml"});
    // The SaveFile entry was given no answer, so the script returns nullopt here, just as a
    // cancelled dialog does.
    EXPECT_EQ(prompter.SaveFile(FileRequest{"", "Filter Files|*.flt", "", "", "flt", false, true}), std::nullopt);

    EXPECT_TRUE(script->AllMet());
    const auto shown = script->Shown();
    // Every prompt that was asked is recorded, six here. Warning() and Question() were passed no
    // caption, yet the recorded captions are the kind names.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[1].caption, "Question");
}

// Each case runs twice. A recording prompter must log exactly one failure containing the given
// text and report AllMet false. One constructed with true must throw VxError instead.
TEST(ScriptedPrompter, UnexpectedPromptsAreFailures) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPrompter&)> script;
        std::function<void(Prompter&)> prompt;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"nothing expected", [](ScriptedPrompter&) {}, [](Prompter& p) { p.Error("boom"); },
         "unexpected prompt: Error [Error] 'boom'"},
        {"other kind", [](ScriptedPrompter& s) { s.Expect(PromptKind::Warning, ""); },
         [](Prompter& p) { p.Error("boom"); }, "expected Warning containing '', got Error"},
        {"other text", [](ScriptedPrompter& s) { s.Expect(PromptKind::Error, "bang"); },
         [](Prompter& p) { p.Error("boom"); }, "expected Error containing 'bang'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter recording;
        c.script(recording);
        c.prompt(recording);
        ASSERT_EQ(recording.Failures().size(), 1u);
        EXPECT_THAT(recording.Failures()[0], ::testing::HasSubstr(c.failure));
        EXPECT_FALSE(recording.AllMet());

        ScriptedPrompter throwing(true);
        c.script(throwing);
        EXPECT_THROW(c.prompt(throwing), VxError);
    }
    // An expectation that no prompt used stays pending, so AllMet is false even though nothing
    // failed.
    ScriptedPrompter unmet;
    unmet.Expect(PromptKind::Message, "");
    EXPECT_EQ(unmet.Pending(), 1u);
    EXPECT_FALSE(unmet.AllMet());
}

// ConsolePrompter answers at once. Questions get IDYES unless a default is passed, messages get
// IDOK, input gets nullopt even with a preset value, files come back empty and the task comes back
// unchecked. The question is written to debug output.
TEST(Prompter, DefaultPrompterWritesAndAnswersTheDefault) {
    DebugCapture capture;
    ConsolePrompter console;
    EXPECT_EQ(console.Question("Save?", true), IDYES);
    EXPECT_EQ(console.Question("Save?", true, IDCANCEL), IDCANCEL);
    EXPECT_EQ(console.ShowMessage(MessageRequest{"", "x", PromptIcon::None, PromptButtons::OkCancel, 0}), IDOK);
    EXPECT_EQ(console.InputQuery(InputRequest{"Subpath", "p", "v"}), std::nullopt);
    EXPECT_TRUE(console.OpenFiles(FileRequest{}).empty());
    EXPECT_FALSE(console.ShowTask(TaskRequest{}).checked);
    EXPECT_TRUE(capture.Contains("question [Question] Save?"));

    auto script = std::make_shared<ScriptedPrompter>();
    {
        ScopedPrompter scope(script);
        EXPECT_EQ(&CurrentPrompter(), script.get());
    }
    // Once the scope has ended, the current prompter is a ConsolePrompter again.
    EXPECT_NE(dynamic_cast<ConsolePrompter*>(&CurrentPrompter()), nullptr);
}

}  // namespace
}  // namespace vorlix::platform
