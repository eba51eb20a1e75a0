// The program as composed over a private JACK server: a server at another rate than the template is named
// at Run and at Calibrate, and switching the driver in the settings keeps each driver's channel roles.
#include "BoxRecorder.h"
#include "ComposedRunFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "dialogs/TformSettings.h"
#include "platform/testsupport/JackServer.h"

namespace vorlix::app::test {
namespace {

constexpr int kServerRate = 44100;  // the fixture's template plays at 48000 Hz

class JackDriverTest : public ComposedRunTest {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<platform::test::JackServer>("messages", kServerRate, 1024, 8, 4);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ComposedRunTest::SetUp();
        if (const std::string problem = server->EnsureRunning(); !problem.empty()) {
            if (platform::test::JackServer::Required()) {
                FAIL() << problem;
            }
            GTEST_SKIP() << problem;
        }
    }

    /// Runs the step once the settings dialog shows (opened from the settings menu), then cancels it.
    void WhileSettingsShown(TformQuandor& w, const std::function<void(dialogs::TformSettings&)>& step) {
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            dialogs::TformSettings* settings = objects->formSettings();
            if (settings == nullptr || !settings->isVisible() || QApplication::activeModalWidget() != settings) {
                return;
            }
            poll.stop();
            ran = true;
            step(*settings);
            if (settings->isVisible()) {
                settings->btnCancel->click();
            }
        });
        poll.start(5);
        w.miSettingsClick();
        EXPECT_TRUE(ran);
    }

    /// Selects the driver in the dialog as the user does.
    static void SelectDriver(dialogs::TformSettings& settings, const char* driver) {
        const int index = settings.cbDrivers->findText(driver);
        ASSERT_GE(index, 0) << driver;
        settings.cbDrivers->setCurrentIndex(index);
        emit settings.cbDrivers->activated(index);
    }

    /// The dialog's channel roles: checked outputs and inputs, then the four role choices.
    static std::vector<int> Roles(const dialogs::TformSettings& settings) {
        std::vector<int> roles;
        for (const QTreeWidget* list : {settings.lvOutput, settings.lvInput}) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->checkState(0) == Qt::Checked) {
                    roles.push_back(i);
                }
            }
            roles.push_back(-2);
        }
        for (const QComboBox* box : {settings.cbTriggerOut, settings.cbTriggerIn, settings.cbMonitorOut, settings.cbMicIn}) {
            roles.push_back(box->currentIndex());
        }
        return roles;
    }

    static std::unique_ptr<platform::test::JackServer> server;
};

std::unique_ptr<platform::test::JackServer> JackDriverTest::server;

// The server runs at 44100 Hz, the template at 48000 Hz: Run names the rate and the server's reason in one
// box before anything else is reported, and so does Calibrate, saying that it uses the template's rate.
TEST_F(JackDriverTest, AServerAtAnotherRateIsNamedFirstAtRunAndAtCalibrate) {
    WriteSetting("SoundSettings", "Driver", "JACK");
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("FFT", {{"system:playback_1", "110"}, {"system:playback_2", "104"}});
    auto recorder = std::make_shared<BoxRecorder>();
    platform::ScopedPrompter scope(recorder);
    TformQuandor& w = Open();
    std::filesystem::create_directories(ResultFolder("rate"));
    w.ExecuteParameters(true, {"command=measure", "file=" + templates + "demo.xml", "resultpath=rate"});
    ASSERT_EQ(w.GetState(), 1) << ::testing::PrintToString(recorder->boxes);
    const std::string mismatch = "JACK runs at 44100 Hz, not 48000 Hz";
    std::size_t first = recorder->boxes.size();
    w.btnRunClick();
    ASSERT_EQ(recorder->boxes.size(), first + 1) << ::testing::PrintToString(recorder->boxes);
    EXPECT_EQ(recorder->boxes.back(), "Error initializing RNV for Vorlix: The sound engine refused to set up the sound "
                                      "driver at 48000 Hz, the sample rate of the loaded template: " + mismatch);
    EXPECT_EQ(w.GetEpoches().EpochCounter.load(), 0);

    first = recorder->boxes.size();
    WhileSettingsShown(w, [](dialogs::TformSettings& settings) {
        settings.lvOutput->topLevelItem(0)->setSelected(true);
        settings.miCalibrateClick();
    });
    ASSERT_EQ(recorder->boxes.size(), first + 1) << ::testing::PrintToString(recorder->boxes);
    EXPECT_EQ(recorder->boxes.back(),
              "Error initializing RNV calibration for Vorlix: The sound engine refused to set up the sound driver at "
              "48000 Hz, the sample rate of the loaded template: " + mismatch +
                  ". The calibration runs at the loaded template's rate.");
}

// Switching to JACK and back to the Simulation in the settings brings the Simulation's roles back, both
// the ones the profile holds for the current driver and, after a saving with JACK, the ones kept for it.
TEST_F(JackDriverTest, SwitchingTheDriverBackRestoresItsChannelRoles) {
    TformQuandor& w = Open();
    std::vector<int> simulation;
    WhileSettingsShown(w, [&](dialogs::TformSettings& settings) {
        simulation = Roles(settings);
        SelectDriver(settings, "JACK");
        EXPECT_NE(Roles(settings), simulation);
        SelectDriver(settings, "Simulation");
        EXPECT_EQ(Roles(settings), simulation);
    });
    ASSERT_GT(simulation.size(), 6u);

    // The JACK driver saved with roles of its own: the Simulation's move to their own section.
    engine::QDRNV& rnv = w.GetEngine();
    rnv.SetDriver("JACK");
    for (const int output : {0, 1}) {
        rnv.HWChannels.SetChannelType(output, 1, engine::RowOutputs);
    }
    for (const int electrode : {1, 2}) {
        rnv.HWChannels.SetChannelType(electrode, 4, engine::RowInputs);
    }
    rnv.HWChannels.SetTriggerChannel(3, engine::RowOutputs);
    rnv.HWChannels.SetTriggerChannel(0, engine::RowInputs);
    rnv.ChannelsOut = {0, 1};
    rnv.ChannelsIn = {1, 2};
    rnv.TriggerOut = 3;
    rnv.TriggerIn = 0;
    rnv.MonitorOut = rnv.MicIn = -1;
    rnv.WriteSettings();
    EXPECT_EQ(ReadSetting("SoundSettings", "Driver"), "JACK");
    WhileSettingsShown(w, [&](dialogs::TformSettings& settings) {
        const std::vector<int> jack = Roles(settings);
        EXPECT_EQ(jack, (std::vector<int>{0, 1, -2, 1, 2, -2, 3, 0, -1, -1}));
        SelectDriver(settings, "Simulation");
        EXPECT_EQ(Roles(settings), simulation);
        SelectDriver(settings, "JACK");
        EXPECT_EQ(Roles(settings), jack);
    });
}

}  // namespace
}  // namespace vorlix::app::test
