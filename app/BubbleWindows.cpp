// The bubble-data and vector-strength windows, the parameter windows and the search plot of the main window.
#include "app/BubbleWindows.h"

#include <QTableWidget>

#include "app/AnalysisWindows.h"
#include "app/TformQuandor.h"
#include "platform/chart/ChartWidget.h"
#include "windows/TformBubbleData.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformStimuli.h"
#include "windows/TformVectorStrength.h"

namespace vorlix::app {

// Only a weak pointer to the analysis windows is kept, because they hold this object by shared
// pointer and a strong link back would keep both alive.
std::shared_ptr<BubbleWindows> BubbleWindows::Register(TformQuandor& main,
                                                       const std::shared_ptr<AnalysisWindows>& analysis) {
    auto self = std::make_shared<BubbleWindows>();
    self->analysis_ = analysis;
    ChildWindowHooks& hooks = main.Hooks();
    // Appended, so these two windows come after the fixed windows registered before this call.
    hooks.createFixedWindows.push_back([self](TformQuandor& m) {
        self->formBubbleData = new windows::TformBubbleData(&m, m, m, m.SetParametersDialog.data());
        m.AdoptFixedWindow(self->formBubbleData);
        self->formVectorStrength = new windows::TformVectorStrength(&m, m);
        m.AdoptFixedWindow(self->formVectorStrength);
    });

    // Not chained. Each parameter plot takes the links as they are at its creation; false marks it
    // as not the search plot.
    hooks.createParamWindow = [self](TformQuandor& m, int x, int y) -> QWidget* {
        auto* window = new windows::TformBubblePlot(&m, m, m, self->Links(), false, x, y, m.SetParametersDialog.data());
        m.ShowChildWindow(*window, true, true);
        return window;
    };
    hooks.paramUpdateBubbles = [](QWidget& w, int channel) {
        if (auto* plot = Plot(&w)) plot->UpdateBubbles(channel);
    };

    // Replaces any previous search plot pointer and always reports success.
    hooks.createSearchPlot = [self](TformQuandor& m, int x, int y) {
        self->SearchPlot = new windows::TformBubblePlot(&m, m, m, self->Links(), true, x, y, m.SetParametersDialog.data());
        m.ShowChildWindow(*self->SearchPlot, true, true);
        return true;
    };
    hooks.freeSearchPlot = [self] {
        if (windows::TformBubblePlot* plot = self->SearchPlot) {
            // The pointer is cleared before FormClose, so hooks reached during closing already see
            // no search plot.
            self->SearchPlot = nullptr;
            plot->FormClose();
            // Released once the handler that may have stopped the search has returned.
            plot->deleteLater();
        }
    };
    hooks.searchPlotMark = [self](int row) {
        if (self->SearchPlot) self->SearchPlot->MarkStimulus(row);
    };
    // Also enables or disables the stimulus list, when the analysis windows and their stimulus
    // window still exist.
    hooks.searchControlsEnabled = [self](bool on) {
        if (self->SearchPlot) self->SearchPlot->Chart().setEnabled(on);
        if (const auto analysis = self->analysis_.lock(); analysis && analysis->formStimuli) {
            analysis->formStimuli->lv->setEnabled(on);
        }
    };
    // Runs after the analysis windows' clear. Each bubble window is emptied, then handed to
    // ShowChildWindow with false, where the plots above pass true.
    hooks.clearWindows = [self, &main, before = hooks.clearWindows] {
        if (before) before();
        if (self->formBubbleData) {
            self->formBubbleData->Clear();
            main.ShowChildWindow(*self->formBubbleData, false, true);
        }
        if (self->formVectorStrength) {
            self->formVectorStrength->Clear();
            main.ShowChildWindow(*self->formVectorStrength, false, true);
        }
    };
    return self;
}

// The PSTH and stimulus links stay null once the analysis windows are gone or before their windows
// are made.
windows::BubblePlotLinks BubbleWindows::Links() const {
    windows::BubblePlotLinks links;
    if (const auto analysis = analysis_.lock()) {
        links.psth = analysis->formPSTH;
        links.stimuli = analysis->formStimuli;
    }
    links.bubbleData = formBubbleData;
    links.vectorStrength = formVectorStrength;
    return links;
}

// Null for a null widget or any widget that is not a bubble plot.
windows::TformBubblePlot* BubbleWindows::Plot(QWidget* window) { return qobject_cast<windows::TformBubblePlot*>(window); }

}  // namespace vorlix::app
