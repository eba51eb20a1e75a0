// The hand-over between two processes: a second start of the program hands its command line to
// the running main window of this process.
#include "AppTestSupport.h"
#include "app/core/ExternalCallRule.h"

namespace vorlix::app::test {
namespace {

class HandoverTest : public MainWindowTest {
protected:
    RuntimeFolder runtime;
};

// The call is executed, and what the second start wrote to the profile for it is gone once taken, however
// many arguments came with it.
TEST_F(HandoverTest, ATakenCallIsExecutedAndLeavesNothingInTheProfile) {
    TformQuandor& w = Make(std::nullopt);
    w.show();
    for (const std::size_t extra : {std::size_t{0}, std::size_t{2000}}) {
        SCOPED_TRACE(extra);
        w.SetState(1);
        document.calls.clear();
        std::vector<std::string> arguments = {"command=measure", "file=x.xml"};
        for (std::size_t i = 0; i < extra; ++i) {
            arguments.push_back("extra" + std::to_string(i) + "=" + std::string(8, 'v'));
        }
        SecondStart second(tree.bin);
        const int code = second.Run(arguments, [&] { return !document.calls.empty(); });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadTemplate x.xml"}));
        EXPECT_EQ(w.ExternalParams, (std::vector<std::string>{"command=measure", "file=x.xml"}));
        EXPECT_FALSE(platform::IniFile(tree.profile + common::kMainIniName).SectionExists("IPC"));
    }
}

TEST_F(HandoverTest, OneArgumentOnlyRaisesTheWindow) {
    TformQuandor& w = Make(std::nullopt);
    w.show();
    SecondStart second(tree.bin);
    EXPECT_EQ(second.Run({"command=measure"}), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(document.calls.empty());
    EXPECT_EQ(ReadSetting("IPC", "ParamCount"), "");
    EXPECT_TRUE(w.ExternalParams.empty());
}

TEST_F(HandoverTest, WhileMeasuringTheCallIsRefusedWithTheStatusText) {
    TformQuandor& w = Make(std::nullopt);
    w.show();
    w.SetState(6);
    SecondStart second(tree.bin);
    EXPECT_EQ(second.Run({"command=measure", "file=x.xml"}, [&] { return !w.StatusText().empty(); }), 0);
    EXPECT_EQ(w.StatusText(), kExternalCallRefused);
    EXPECT_TRUE(document.calls.empty());
}

}  // namespace
}  // namespace vorlix::app::test
