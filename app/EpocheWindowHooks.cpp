// The epoch window's place among the main window's fixed windows and hooks.
#include "app/EpocheWindowHooks.h"

#include <QPointer>

#include <utility>

#include "app/TformQuandor.h"
#include "common/model/ResultEpoches.h"
#include "engine/TQDEpoche.h"
#include "windows/TformEpocheWindow.h"

namespace vorlix::app {

namespace {

// A hook that first runs what was there, then the new part.
template <class Hook, class Added>
void Chain(Hook& hook, Added added) {
    // The new hook owns the old one by move and calls it first, skipping it when it is empty; the
    // arguments are taken by value and handed on to both parts.
    hook = [previous = std::move(hook), added = std::move(added)](auto... args) {
        if (previous) previous(args...);
        added(args...);
    };
}

}  // namespace

// Only appends a maker to createFixedWindows; the epoch window and every hook below come into
// being when the main window runs its fixed-window makers.
void RegisterEpocheWindow(TformQuandor& main) {
    main.Hooks().createFixedWindows.push_back([](TformQuandor& w) {
        auto* made = new windows::TformEpocheWindow(&w, w, w, w.Action("miEpocheWindow"));
        w.AdoptFixedWindow(made);
        // The QPointer becomes null once the window is destroyed. Every hook below checks it, so a
        // hook called after that does nothing or returns its empty answer.
        QPointer<windows::TformEpocheWindow> window(made);
        // Clip flags are taken only when TakeRecorded reports them; otherwise the window gets
        // nullopt. The lambdas here hold the main window by reference, so they rely on it
        // outliving the epoch window.
        made->TakeClipFlags = [&w]() -> std::optional<std::vector<bool>> {
            if (!w.GetClipFlags().TakeRecorded()) return std::nullopt;
            return w.GetClipFlags().Take();
        };
        made->WriteEpocheThresholds = [&w](int epoch, const std::vector<double>& thresholds) {
            common::SetXMLEpocheThreshold(w.Document(), epoch, thresholds);
        };
        // The main window's hook is looked up at each call, so a handler set after this window was
        // made is still reached; an unset hook drops the position.
        made->ReviewEpocheShown = [&w](int position) {
            if (w.Hooks().reviewEpocheShown) w.Hooks().reviewEpocheShown(position);
        };
        made->StripRangeChanged = [&w](int channel, double minimum, double maximum) {
            if (w.Hooks().stripRangeChanged) w.Hooks().stripRangeChanged(channel, minimum, maximum);
        };

        // The hooks up to onlyListening are replaced outright; those set through Chain keep any
        // earlier handler and run it first.
        ChildWindowHooks& hooks = w.Hooks();
        // An unknown index yields a null epoch and nothing is shown. The epoch's data is released
        // only after ShowEpoche has used it.
        hooks.showEpoche = [&w, window](int index) {
            engine::TQDEpoche* epoch = w.GetEpoches().GetEpoche(index);
            if (window == nullptr || epoch == nullptr) return;
            window->ShowEpoche(*epoch);
            epoch->ReleaseData();
        };
        // Unlike showEpoche, the caller's epoch is shown as given and its data is not released
        // here.
        hooks.showDrainedEpoche = [window](const engine::TQDEpoche& epoch) {
            if (window != nullptr) window->ShowEpoche(epoch);
        };
        hooks.stripRange = [window](int channel) -> std::optional<std::pair<double, double>> {
            return window != nullptr ? window->StripRange(channel) : std::nullopt;
        };
        hooks.adjustAllAxes = [window] { return window != nullptr && window->AdjustAllAxes(); };
        hooks.setStripRange = [window](int channel, double minimum, double maximum) {
            if (window != nullptr) window->SetStripRange(channel, minimum, maximum);
        };
        // The result is -1 when the window is gone or review is off; otherwise it is the review
        // position.
        hooks.reviewEpoch = [window] {
            return window != nullptr && window->ReviewActive() ? window->ReviewPosition() : -1;
        };
        hooks.onlyListening = [window](int channel) {
            if (window != nullptr) window->SetListenStrip(channel);
        };
        Chain(hooks.showThreshold, [window](int channel, double value) {
            if (window != nullptr) window->SetThresholdLine(channel, value);
        });
        Chain(hooks.prepareWindows, [window](int channels) {
            if (window != nullptr) window->CreateStrips(channels);
        });
        // Free search builds its strips the same way a measurement does.
        Chain(hooks.freeSearchStrips, [window](int channels) {
            if (window != nullptr) window->CreateStrips(channels);
        });
        Chain(hooks.setReviewControls, [window](bool on, int lastEpoch) {
            if (window != nullptr) window->SetReviewControls(on, lastEpoch);
        });
        Chain(hooks.clearWindows, [window] {
            if (window != nullptr) window->FreeStrips();
        });
    });
}

}  // namespace vorlix::app
