// The bubble-data window: the PSTH of the clicked bubble and, with vector strength, its period histogram.
#include "windows/TformBubbleData.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "windows/TframeBubbleData.h"
#include "windows/core/BubbleDisplay.h"
#include "windows/core/TBubblePlotData.h"

namespace vorlix::windows {

// Shows one clicked bubble in two stacked TframeBubbleData frames: a mode-0 frame that takes all
// spare height for the spike times, and a mode-1 frame below it for the phases. ShowBubble fills
// both frames and hides the lower one while vector strength is off. RefreshPeriod redraws only the
// phases, and only while the window and that frame are visible. resizeEvent pins the lower frame
// to half of the height left after its tool bar; the constructor hides that bar, so the bar term
// is normally 0.
TformBubbleData::TformBubbleData(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement,
                                 TformSetParameters* setParameters)
    : TformVXUI(owner, placement, nullptr, "formBubbleData") {
    setWindowTitle("Bubble-Data");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    psth_ = new TframeBubbleData(this, host, setParameters);
    psth_->SetMode(0);
    layout->addWidget(psth_, 1);
    period_ = new TframeBubbleData(this, host, setParameters);
    period_->SetMode(1);
    period_->ToolBar()->hide();
    layout->addWidget(period_);
}

void TformBubbleData::ShowBubble(const TBubbleData& bubble, bool vectorStrengthActive, const std::string& text) {
    psth_->ShowData(bubble.SpikeTimes, text);
    period_->setVisible(vectorStrengthActive);
    if (vectorStrengthActive) {
        period_->ShowData(bubble.Phases, BubbleDisplay::PeriodText(bubble.VectorStrength, bubble.RayleighP));
    }
}

void TformBubbleData::RefreshPeriod(const TBubbleData& bubble) {
    if (isVisible() && period_->isVisible()) {
        // Passes an empty text, unlike ShowBubble, which passes the "VS=…, p=…" text built from
        // the bubble.
        period_->ShowData(bubble.Phases, "");
    }
}

void TformBubbleData::Clear() {
    psth_->Clear();
    period_->Clear();
}

void TformBubbleData::resizeEvent(QResizeEvent* event) {
    TformVXUI::resizeEvent(event);
    const int bar = period_->ToolBar()->isVisible() ? period_->ToolBar()->sizeHint().height() : 0;
    // Example: a 400-pixel-high window with the bar hidden gives the period frame 200 pixels.
    // std::max keeps the result from going below 0 when the bar is taller than the window.
    period_->setFixedHeight(std::max(0, (event->size().height() - bar) / 2));
}

}  // namespace vorlix::windows
