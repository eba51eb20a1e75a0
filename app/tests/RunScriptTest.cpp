// scripts/run.sh on the build's own program tree, without a display: it prepares the tree and refuses
// to start; a demo result recorded in that tree is then saved again by the program it starts offscreen
// with command=result_save.
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "EngineLog.h"

namespace vorlix::app::test {
namespace {

struct ScriptRun {
    int status = -1;
    std::string output;
};

/// Runs scripts/run.sh on the build folder with the arguments; the environment loses the display
/// variables, and gets QT_QPA_PLATFORM only when offscreen is set.
ScriptRun RunScript(const std::vector<std::string>& arguments, bool offscreen, const std::string& engineLog = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(name);
    }
    if (offscreen) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    if (!engineLog.empty()) {
        environment.insert("MURVANEVX_LOG", QString::fromStdString(engineLog));
    }
    QStringList list{VORLIX_RUN_SCRIPT, VORLIX_BUILD_ROOT};
    for (const std::string& argument : arguments) {
        list << QString::fromStdString(argument);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", list);
    ScriptRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.output = process.readAll().toStdString();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

TEST(RunScriptTest, WithoutADisplayItPreparesTheTreeThenResultSaveWritesTheNextResultAndExits) {
    Application();
    RuntimeFolder runtime;  // no hand-over to another instance of this user
    const std::string root = std::string(VORLIX_BUILD_ROOT) + "/";
    const ScriptRun refused = RunScript({}, false);
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("No display"), std::string::npos) << refused.output;
    ASSERT_TRUE(std::filesystem::exists(root + "settings/default/Vorlix.ini"));
    ASSERT_TRUE(std::filesystem::exists(root + "Templates/demo.xml"));

    // Record and save the demo template in that tree.
    std::filesystem::create_directories(root + "Results/");
    const platform::test::TempFolder results(root + "Results/");
    const std::string& folder = results.Path();
    const std::string sub = std::filesystem::path(folder).parent_path().filename().string();
    auto prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};
    platform::SetProgramDirOverride(root + "bin/");
    common::SetSettingsProfileName("default");
    {
        MainWindowOptions options;
        options.handoverSocket = std::string();
        TformQuandor main(std::move(options));
        main.show();
        ASSERT_TRUE(main.GetEngine().IsLoaded());
        ASSERT_TRUE(EngineControl(root + "bin/", "command=clock;mode=lockstep"));
        main.ExecuteParameters(true, {"command=measure", "file=" + root + "Templates/demo.xml", "resultpath=" + sub});
        ASSERT_EQ(main.GetState(), 1) << ::testing::PrintToString(prompter->Failures());
        main.btnRunClick();
        ASSERT_EQ(main.SaveResult(false), platform::IDYES) << ::testing::PrintToString(prompter->Failures());
        ASSERT_TRUE(EngineControl(root + "bin/", "command=reset"));
    }
    platform::SetProgramDirOverride("");
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    ASSERT_TRUE(std::filesystem::exists(folder + "result_0001.xml"));

    // The program started by the script loads the engine and the result, saves silently and ends with 0.
    const std::string log = folder + "engine.log";
    const ScriptRun saved = RunScript({"command=result_save", "file=" + folder + "result_0001.xml"}, true, log);
    EXPECT_EQ(saved.status, 0) << saved.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "result_0002.xml")) << saved.output;
    // The engine was bound (its log has commands) and unloaded at the end ("exit" last).
    const std::string last = LastLine(log);
    EXPECT_NE(last.find("| command=exit"), std::string::npos) << last;
}

}  // namespace
}  // namespace vorlix::app::test
