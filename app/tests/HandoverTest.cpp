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

TEST_F(HandoverTest, TwoArgumentsInStateOneAreWrittenToIPCAndExecuted) {
    TformQuandor& w = Make(std::nullopt);
    w.show();
    w.SetState(1);
    SecondStart second(tree.bin);
    const int code = second.Run({"command=measure", "file=x.xml"}, [&] { return !document.calls.empty(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadTemplate x.xml"}));
    EXPECT_EQ(ReadSetting("IPC", "ParamCount"), "2");
    EXPECT_EQ(ReadSetting("IPC", "Param1"), "command=measure");
    EXPECT_EQ(ReadSetting("IPC", "Param2"), "file=x.xml");
    EXPECT_EQ(w.ExternalParams, (std::vector<std::string>{"command=measure", "file=x.xml"}));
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
