// The bubble-data window: the PSTH of the clicked bubble and, with vector strength, its period histogram.
#pragma once

#include <string>

#include "windows/TformVXUI.h"

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;
class TframeBubbleData;
struct TBubbleData;

/// `TformBubbleData` ("Bubble-Data"): the PSTH frame fills the window, the period-histogram frame sits at
/// the bottom without its tool bar.
class TformBubbleData : public TformVXUI {
    Q_OBJECT

public:
    /// Makes both frames (no Windows-menu item).
    TformBubbleData(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement,
                    TformSetParameters* setParameters = nullptr);

    /// The PSTH of the bubble's spike times with the text; the period frame is shown only with vector
    /// strength active, then with the phases and "VS=…, p=…".
    void ShowBubble(const TBubbleData& bubble, bool vectorStrengthActive, const std::string& text);
    /// While the window and its period frame are visible: the phases again, the title kept.
    void RefreshPeriod(const TBubbleData& bubble);
    /// Empties both frames.
    void Clear();

    /// The PSTH frame.
    TframeBubbleData& PSTHFrame() const { return *psth_; }
    /// The period-histogram frame.
    TframeBubbleData& PeriodFrame() const { return *period_; }

protected:
    /// FormResize: the period frame takes half the client height (less the tool bar it hides).
    void resizeEvent(QResizeEvent* event) override;

private:
    TframeBubbleData* psth_;
    TframeBubbleData* period_;
};

}  // namespace vorlix::windows
