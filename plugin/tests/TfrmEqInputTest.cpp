// The display window itself: series layout, the dB scale of the spectrum axis, the log setting and labels.
#include "plugin/display/TfrmEqInput.h"
#include "platform/testsupport/TempFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

namespace chart = platform::chart;

// Members are built in order: argc_, name_ and argv_ exist before app_, and app_ before window_;
// the window is destroyed before the application.
class TfrmEqInputTest : public testing::Test {
protected:
    int argc_ = 1;
    // A writable array, because QApplication takes char** and keeps a reference to argc.
    char name_[8] = "display";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    TfrmEqInput window_;
};

TEST_F(TfrmEqInputTest, SeriesAndAxisFollowFftLengthAndSampleRate) {
    // 512-point FFT at 44100 Hz: 256 points spaced 44100 / 512 = 86.1328125 Hz apart, from bin 1
    // up to 256 × 86.1328125 = 22050.
    window_.SetupSeries(512, 44100.0f);
    for (chart::LineSeries* series :
         {&window_.RawFilterSeries(), &window_.PreSpecSeriesL(), &window_.PostSpecSeriesL()}) {
        ASSERT_EQ(series->count(), 256u);
        EXPECT_DOUBLE_EQ(series->xValues().front(), 86.1328125);
        EXPECT_DOUBLE_EQ(series->xValues().back(), 22050.0);
        EXPECT_DOUBLE_EQ(series->yValues().front(), 1.0);
    }
    const auto& bottom = window_.Chart().model().axis(chart::BottomAxis);
    EXPECT_DOUBLE_EQ(bottom.minimum(), 86.1328125);
    EXPECT_DOUBLE_EQ(bottom.maximum(), 22050.0);
    window_.UpdateRawFilterDisplay(std::vector<float>(256, 0.5f));
    EXPECT_DOUBLE_EQ(window_.RawFilterSeries().yValues().back(), 0.5);
}

TEST_F(TfrmEqInputTest, LinearMagnitudesLineUpWithTheDecibelAxis) {
    window_.SetupSeries(512, 44100.0f);
    auto& model = window_.Chart().model();
    // pixelOf gives meaningful positions only after a layout at a definite size.
    model.layout(QSize(788, 700));
    const struct {
        double gain;
        double db;
    } cases[] = {{1.0, 0.0}, {0.001, -60.0}, {100.0, 40.0}, {1e-7, -140.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(model.pixelOf(chart::RightAxis, c.gain), model.pixelOf(chart::LeftAxis, c.db), 1e-6) << c.gain;
    }
}

TEST_F(TfrmEqInputTest, LogSettingChoosesTheFrequencyAxis) {
    platform::test::TempFolder folder;
    window_.SetupSeries(512, 44100.0f);
    const auto& bottom = window_.Chart().model().axis(chart::BottomAxis);

    // With no settings file, the box is expected to be checked after the click, with labels from
    // 10 to 30000 and the last one left blank.
    window_.ReadLogSetting(folder.Path() + "missing.ini");
    window_.cbLogClick();
    EXPECT_TRUE(window_.LogBox().isChecked());
    EXPECT_TRUE(bottom.logarithmic());
    ASSERT_FALSE(bottom.customLabels().empty());
    EXPECT_EQ(bottom.customLabels().front().value, 10.0);
    EXPECT_EQ(bottom.customLabels().front().text, "10");
    EXPECT_EQ(bottom.customLabels().back().value, 30000.0);
    EXPECT_TRUE(bottom.customLabels().back().text.isEmpty());

    // A stored 0 is expected to give a linear axis and clear the custom labels.
    window_.ReadLogSetting(folder.Write("host.ini", "[Debug]\nFFTPluginLogChecked=0\n"));
    window_.cbLogClick();
    EXPECT_FALSE(window_.LogBox().isChecked());
    EXPECT_FALSE(bottom.logarithmic());
    EXPECT_TRUE(bottom.customLabels().empty());

    // Reading a stored 1 checks the box without a click.
    window_.ReadLogSetting(folder.Write("on.ini", "[Debug]\nFFTPluginLogChecked=1\n"));
    EXPECT_TRUE(window_.LogBox().isChecked());
}

TEST_F(TfrmEqInputTest, StateCopiesApplyWhatChanged) {
    DisplayState state;
    state.fftlen = 256;
    state.sampleRate = 48000.0f;
    state.layoutChanged = true;
    state.caption = "Speaker Left";
    state.captionChanged = true;
    // 128 values, half of the FFT length of 256.
    state.pre.assign(128, 0.25f);
    state.post.assign(128, 0.125f);
    state.spectraChanged = true;
    window_.Apply(state);
    EXPECT_EQ(window_.windowTitle(), "Speaker Left");
    EXPECT_EQ(window_.PreSpecSeriesL().count(), 128u);
    EXPECT_DOUBLE_EQ(window_.PreSpecSeriesL().yValues()[5], 0.25);
    EXPECT_DOUBLE_EQ(window_.PostSpecSeriesL().yValues()[5], 0.125);
    // The raw filter series is not in the state; after the new layout it is expected to be at 1.0.
    EXPECT_DOUBLE_EQ(window_.RawFilterSeries().yValues()[5], 1.0);
}

}  // namespace
}  // namespace vorlix::plugin
