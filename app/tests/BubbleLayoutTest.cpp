// The parameter windows, the search plot and the bubble-data and vector-strength windows keep their layout in
// each window mode; duplicate parameter windows are refused.
#include <QAction>
#include <QCoreApplication>

#include "WindowModeFixture.h"
#include "app/BubbleWindows.h"
#include "common/model/TQDStimuli.h"
#include "windows/TformBubbleData.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformVectorStrength.h"

namespace vorlix::app::test {
namespace {

// Runs once for each mode that AllWindowModes() yields; Free() tells the tests whether the current
// mode leaves placing the frames to the window system.
class BubbleLayoutTest : public WindowModeTest {
protected:
    /// The shown main window with two stimulus parameters registered.
    TformQuandor& MakeShownWithParameters() {
        TformQuandor& w = MakeShown();
        // Values and TextValues hold one list per registered parameter, in the order of
        // registration. Here Frequency is {1000, 2000} and Level_1 is {50, 60}, and the text
        // values stay empty.
        common::QDStimParameters& parameters = w.GetStimuli().Parameters;
        parameters.RegisterParameter("Frequency", "Hz", true, false);
        parameters.RegisterParameter("Level_1", "dB", false, false);
        parameters.Values = {{1000, 2000}, {50, 60}};
        parameters.TextValues = {{"", ""}, {"", ""}};
        return w;
    }

    // Places the window's frame; in free mode only the size counts (window systems place top-level windows).
    void Place(TformQuandor& w, QWidget& window, const QRect& geometry) { w.FrameOf(window)->setGeometry(geometry); }

    // The size and the Width key are checked in every mode. The position and the Left key are
    // checked only outside free mode, because there the window system chooses where a top-level
    // frame goes. section is the main ini section the window writes to.
    void ExpectPlaced(TformQuandor& w, QWidget& window, const QRect& geometry, const std::string& section) {
        const QRect now = w.FrameOf(window)->geometry();
        EXPECT_EQ(now.size(), geometry.size()) << section;
        EXPECT_EQ(ReadSetting(section, "Width"), std::to_string(geometry.width())) << section;
        if (!Free()) {
            EXPECT_EQ(now.topLeft(), geometry.topLeft()) << section;
            EXPECT_EQ(ReadSetting(section, "Left"), std::to_string(geometry.left())) << section;
        }
    }

    // Gives the plot of the parameter window made last, or nullptr when the list is empty.
    windows::TformBubblePlot* LastParamWindow(TformQuandor& w) {
        return w.ParamWindowList().empty() ? nullptr : BubbleWindows::Plot(w.ParamWindowList().back());
    }

};

TEST_P(BubbleLayoutTest, ParameterWindowsAndTheSearchPlotKeepTheirLayout) {
    TformQuandor& w = MakeShownWithParameters();
    const QRect geometry(37, 41, 333, 222);
    // With two parameters, y = 2 is one past the last of them, so it names the response axis. That
    // is why the second section ends in Response.
    for (const auto& [y, section] : {std::pair{1, "Param_Frequency_Level_1"}, std::pair{2, "Param_Frequency_Response"}}) {
        w.CreateParamWindow(0, y);
        windows::TformBubblePlot* plot = LastParamWindow(w);
        ASSERT_NE(plot, nullptr);
        EXPECT_TRUE(plot->isVisible());
        EXPECT_EQ(plot->FormId(), section);
        Place(w, *plot, geometry);
        plot->close();
        // Closing a plot takes it out of ParamWindowList at once, before any events are processed.
        EXPECT_TRUE(w.ParamWindowList().empty());
        // Lets the events left over from the close run before the same pair is made again.
        QCoreApplication::processEvents();
        w.CreateParamWindow(0, y);
        plot = LastParamWindow(w);
        ASSERT_NE(plot, nullptr);
        ExpectPlaced(w, *plot, geometry, section);
        plot->close();
        QCoreApplication::processEvents();
    }

    ChildWindowHooks& hooks = w.Hooks();
    // The search plot is kept in the registered bubble windows, not in ParamWindowList.
    ASSERT_TRUE(hooks.createSearchPlot(w, 0, 1));
    QPointer<windows::TformBubblePlot> search = registered->bubbleWindows->SearchPlot;
    ASSERT_FALSE(search.isNull());
    EXPECT_TRUE(search->isVisible());
    Place(w, *search, geometry);
    // freeSearchPlot clears the pointer at once, but the widget itself is only deleted later.
    // Sending the posted DeferredDelete events is what turns the QPointer null.
    hooks.freeSearchPlot();
    EXPECT_TRUE(registered->bubbleWindows->SearchPlot.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(search.isNull());
    ASSERT_TRUE(hooks.createSearchPlot(w, 0, 1));
    // The search plot keeps its layout under the fixed section formSearchParam, whatever pair it
    // shows.
    ExpectPlaced(w, *registered->bubbleWindows->SearchPlot, geometry, "formSearchParam");
    hooks.freeSearchPlot();
}

TEST_P(BubbleLayoutTest, BubbleDataAndVectorStrengthWindowsKeepTheirLayout) {
    TformQuandor& w = MakeShownWithParameters();
    BubbleWindows& bubbles = *registered->bubbleWindows;
    const QRect geometry(52, 33, 310, 260);
    // Both windows exist from the start but stay hidden until they are first shown.
    for (windows::TformVXUI* window : std::initializer_list<windows::TformVXUI*>{bubbles.formBubbleData, bubbles.formVectorStrength}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());
        w.ShowChildWindow(*window, true, true);
        Place(w, *window, geometry);
        window->close();
        EXPECT_FALSE(window->isVisible());
        w.ShowChildWindow(*window, true, true);
        ExpectPlaced(w, *window, geometry, window->FormId());
    }
}

TEST_P(BubbleLayoutTest, DuplicatePairsAreRefusedAndExchangedAxesAreAnotherWindow) {
    TformQuandor& w = MakeShownWithParameters();
    // The first call takes (0, 2), Frequency against Response. The second call takes the duplicate
    // (0, 2), which is refused with the expected error, and then (1, 0). Two calls therefore end
    // with two windows, and the exchanged axes count as a new pair.
    std::vector<std::pair<int, int>> answers = {{0, 2}, {0, 2}, {1, 0}};
    w.Hooks().selectParameters = [&](const std::vector<std::string>&, bool withResponse) -> std::optional<std::pair<int, int>> {
        EXPECT_TRUE(withResponse);
        if (answers.empty()) return std::nullopt;
        const auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    w.NewParamWindow();
    prompter->Expect(platform::PromptKind::Error, "A Parameter window with this parameter combination already exists");
    w.NewParamWindow();
    ASSERT_EQ(w.ParamWindowList().size(), 2u);
    EXPECT_EQ(BubbleWindows::Plot(w.ParamWindowList()[0])->FormId(), "Param_Frequency_Response");
    EXPECT_EQ(BubbleWindows::Plot(w.ParamWindowList()[1])->FormId(), "Param_Level_1_Frequency");
    // Clearing the measurement closes every parameter window.
    w.ClearMeasurement();
    EXPECT_TRUE(w.ParamWindowList().empty());
}

// WindowModeName gives each instantiation its test-name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, BubbleLayoutTest, AllWindowModes(), WindowModeName);

}  // namespace
}  // namespace vorlix::app::test
