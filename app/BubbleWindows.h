// The bubble-data and vector-strength windows, the parameter windows and the search plot of the main window.
#pragma once

#include <QPointer>

#include <memory>

class QWidget;

namespace vorlix::windows {
class TformBubbleData;
class TformBubblePlot;
class TformVectorStrength;
struct BubblePlotLinks;
}  // namespace vorlix::windows

namespace vorlix::app {

class AnalysisWindows;
class TformQuandor;

/// Makes the bubble-data and vector-strength windows with the fixed windows, parameter windows on demand
/// and the search plot from Search to Stop, and fills the main window's hooks that reach them.
class BubbleWindows {
public:
    /// Fills the hooks of the main window; the stimulus list and the PSTH window come from the analysis
    /// windows. Existing hooks for clearing and selecting a stimulus row are kept and called first.
    static std::shared_ptr<BubbleWindows> Register(TformQuandor& main, const std::shared_ptr<AnalysisWindows>& analysis);

    /// The parameter window of an entry of the main window's parameter list (null for any other window).
    static windows::TformBubblePlot* Plot(QWidget* window);

    QPointer<windows::TformBubbleData> formBubbleData;
    QPointer<windows::TformVectorStrength> formVectorStrength;
    /// The search plot while a search runs.
    QPointer<windows::TformBubblePlot> SearchPlot;

private:
    windows::BubblePlotLinks Links() const;

    std::weak_ptr<AnalysisWindows> analysis_;
};

}  // namespace vorlix::app
