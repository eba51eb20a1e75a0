// The epoch window: one strip per electrode channel, zoom, channel choice, review scroll bar and clip lamps.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "windows/TformVXUI.h"

class QCheckBox;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QVBoxLayout;

namespace vorlix::engine {
class TQDEpoche;
}

namespace vorlix::windows {

class IAnalysisHost;
class TformEpoches;

/// `formEpocheWindow`. The main window hands it the epoch that empties the queue during a run, and the
/// epoch at the review scroll bar's position for a loaded result. Its strips set thresholds, choose
/// the evaluation and the monitored electrode. GUI thread only; the clip flags come from the engine
/// side through TakeClipFlags, which the 10 ms clip timer calls.
class TformEpocheWindow : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the window with its menu item (not owned, may be null); reads [formEpocheWindow]
    /// "ChannelHeight" (default 200) and starts the clip timer.
    TformEpocheWindow(QWidget* owner, IWindowPlacement& placement, IAnalysisHost& host, QAction* menuItem);
    /// Frees the strips and writes "ChannelHeight".
    ~TformEpocheWindow() override;

    /// n >= 0: new strips 0 .. n-1 with the current height, the first one the evaluation strip; n < 0:
    /// only the axes of the existing strips are set again.
    void CreateStrips(int n);
    /// Deletes every strip.
    void FreeStrips();
    /// Hands the epoch to every strip in order (skipped while a hand-over of this window runs).
    void ShowEpoche(const engine::TQDEpoche& epoch);
    /// Releases the listen button of every strip but this one.
    void SetListenStrip(int strip);
    /// Moves the threshold line of strip i; an index outside the strips is ignored.
    void SetThresholdLine(int i, double value);
    /// Makes the strip the evaluation strip: its button pressed, all others released, EvaluationChannel
    /// set under the main window's lock, every strip repainted. Outside the strips: nothing.
    void SetEvaluationStrip(int strip);
    /// With "Adjust all axis" checked or force: copies the strip's vertical range (vertical) or its
    /// bottom and top ranges to every other strip.
    void CopyAxes(const TformEpoches& strip, bool vertical, bool force);
    /// "Select channels to display": shows or hides strips by the checks of a channel dialog.
    void btnChannelsClick();
    /// "Zoom out" (x 10 / 11, at least 100) or "Zoom in" (x 11 / 10) of every strip's height.
    void tbtnZoomClick(bool zoomIn);
    /// Switches the review controls: scroll bar (maximum lastEpoch, bound to the epoch display) and
    /// "Adjust epoche thresholds"; off unbinds and disables both.
    void SetReviewControls(bool on, int lastEpoch);
    /// The review scroll bar moved: shows the epoch at its position and names it in the caption.
    void scEpochesChange();
    /// Shows clip flags, one per strip (red when set; strips beyond the flags lime).
    void ShowClipFlags(const std::vector<bool>& flags);
    /// One tick of the clip timer: shows the flags TakeClipFlags gives.
    void ClipTimerTimer();
    /// Review re-detection of the channel in the epoch at the scroll bar's position with the final
    /// threshold: the epoch's spikes of that channel are replaced, its thresholds written into the
    /// document, the windows refreshed and the epoch shown again.
    void ReDetect(int channel, double value);

    /// Number of strips.
    int StripCount() const { return static_cast<int>(strips_.size()); }
    /// Strip i (valid index).
    TformEpoches& Strip(int i) const { return *strips_.at(static_cast<std::size_t>(i)); }
    /// The vertical range of the channel's strip; nothing without such a strip.
    std::optional<std::pair<double, double>> StripRange(int channel) const;
    /// The strip height in pixels.
    int ChannelHeight() const { return channelHeight_; }
    /// "Adjust all axis" is checked.
    bool AdjustAllAxes() const;
    /// "Adjust epoche thresholds" is checked (a loaded result under review).
    bool AdjustEpocheThresholds() const;
    /// The review scroll bar's position.
    int ReviewPosition() const;
    /// True while a result's epochs are under review (the review controls are on).
    bool ReviewActive() const { return review_; }
    /// The channel's strip takes the vertical range; nothing without such a strip.
    void SetStripRange(int channel, double minimum, double maximum);
    /// The main window.
    IAnalysisHost& Host() const { return host_; }

    /// Index of the strip chosen for online evaluation.
    int EvaluationChannel = 0;
    /// Engine thread side of the clip display: the flags per electrode raised since the last call
    /// (cleared by the call), nothing when no block was recorded since then. Set by the main window;
    /// without it no lamp changes.
    std::function<std::optional<std::vector<bool>>()> TakeClipFlags;
    /// Writes an epoch's thresholds into the measurement document (the epoch's index and one value per
    /// channel). Set by the main window.
    std::function<void(int epocheIndex, const std::vector<double>& thresholds)> WriteEpocheThresholds;
    /// Called after the review scroll bar showed the epoch at a position (stimulus list, spike window).
    std::function<void(int position)> ReviewEpocheShown;
    /// Called after a strip's vertical axis dialog with the strip's channel and vertical range (the
    /// spike window may follow).
    std::function<void(int channel, double minimum, double maximum)> StripRangeChanged;

    QToolButton* btnChannels;       ///< "Select channels to display"
    QToolButton* tbtnZoomOut;       ///< "Zoom out"
    QToolButton* tbtnZoomIn;        ///< "Zoom in"
    QScrollBar* scEpoches;          ///< "Scroll through epoches"
    QCheckBox* cbEpocheThreshold;   ///< "Adjust epoche thresholds"
    QCheckBox* cbAllAxis;           ///< "Adjust all axis"
    QScrollArea* scb;               ///< the scroll box that holds the strips
    QTimer ClipTimer;               ///< 10 ms, runs while the window exists

protected:
    /// A wheel step moves the scroll box by its increment.
    void wheelEvent(QWheelEvent* event) override;

private:
    IAnalysisHost& host_;
    int channelHeight_ = 200;
    std::vector<std::unique_ptr<TformEpoches>> strips_;
    QWidget* stripBox_;
    QVBoxLayout* stripLayout_;
    QMetaObject::Connection reviewBinding_;
    bool showing_ = false;
    bool scrolling_ = false;
    bool review_ = false;
};

}  // namespace vorlix::windows
