// The cluster plot: the spikes of one channel over two spike parameters, sorted into clusters by rectangles.
#include "windows/TformCluster.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <array>
#include <mutex>
#include <tuple>

#include "common/model/QDSpikeParameters.h"
#include "common/model/TQDSpikes.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/IniFile.h"
#include "windows/AnalysisLayout.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformSetParameters.h"
#include "windows/core/BusyCount.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

// Draws one channel's spikes as gray points over two spike parameters and lets the user drag up to
// ClusterRules::kSlots rectangles per channel that give spikes their cluster numbers. Rectangles
// are kept per channel in channels_, and Slots returns those of the channel shown. ShowChannel
// refreshes the points step by step using the spike store's edit marks, recolours them through
// UpdateColors and renumbers them through ApplyFrom. NumberOtherChannels keeps the rectangles of
// the other active channels applied as well. Pressing, dragging and releasing the mouse draws a
// rectangle into a free slot, and releasing applies it; closing resets the numbers of every active
// channel and hands the window back to the host.
QString WindowName(IAnalysisHost& host, int x, int y) {
    const common::QDSpikeParameters& parameters = host.GetSpikes().Parameters;
    return QString::fromStdString("Cluster_" + parameters.Ids.at(static_cast<std::size_t>(x)) + "_" +
                                  parameters.Ids.at(static_cast<std::size_t>(y)));
}

// Gives the channel's spikes from the first on the numbers; true when one of them had another.
bool Renumber(common::TQDSpikes& spikes, int channel, std::size_t first, const std::vector<int32_t>& numbers) {
    // Each number is compared before SetCluster overwrites it, and every spike from first on is
    // written, even when its number does not change.
    bool changed = false;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int index = static_cast<int>(first + i);
        changed |= spikes.GetCluster(channel, index) != numbers[i];
        spikes.SetCluster(channel, index, numbers[i]);
    }
    return changed;
}

// p is used unchecked as an index into Captions and Units.
QString AxisTitle(const common::QDSpikeParameters& parameters, int p) {
    const auto i = static_cast<std::size_t>(p);
    return QString::fromStdString(parameters.Captions[i] + " [" + parameters.Units[i] + "]");
}

}  // namespace

// The object name uses both parameter ids through .at, which throws for an x or y outside the
// list.
TformCluster::TformCluster(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, int x, int y,
                           TformSetParameters* setParameters)
    : TformVXUI(owner, placement, nullptr, WindowName(host, x, y), {}, 1),
      host_(host),
      setParameters_(setParameters),
      x_(x),
      y_(y) {
    setWindowTitle("Cluster");
    QHBoxLayout* bar = nullptr;
    chrt = AnalysisLayout::Build(*this, bar);
    // The checked state of this button is what IsSelectionActive reports.
    tbtnSelActive = AnalysisLayout::AddButton(*this, *bar, "tbtnSelActive", "Sel", "Activate cluster selection");
    tbtnSelActive->setCheckable(true);
    tbtnSelClear = AnalysisLayout::AddButton(*this, *bar, "tbtnSelClear", "Clr", "Clear all cluster selections");
    bar->addStretch();

    chart::ChartModel& model = chrt->model();
    csData = &model.addSeries<chart::PointSeries>();
    csData->setPointStyle(chart::PointStyle::Circle);
    csData->setColor(Qt::gray);
    csData->setShowInLegend(false);
    // Adds one hidden shape series per slot, in slot order, so shapes_[k] draws rectangle k in the
    // host's colour for slot k.
    for (int slot = 0; slot < ClusterRules::kSlots; ++slot) {
        auto& shape = model.addSeries<chart::ShapeSeries>();
        shape.setColor(host_.GetClusterColor(slot));
        shape.setPenWidth(2);
        shape.setTransparency(86);
        shape.setVisible(false);
        shape.setShowInLegend(false);
        shapes_.push_back(&shape);
    }

    connect(tbtnSelActive, &QToolButton::clicked, this, [this] { tbtnSelActiveClick(); });
    connect(tbtnSelClear, &QToolButton::clicked, this, [this] { ClearSelections(false); });
    chrt->mouse().down = [this](const chart::ChartMouseEvent& e) { chrtMouseDown(e); };
    chrt->mouse().move = [this](const chart::ChartMouseEvent& e) { chrtMouseMove(e); };
    chrt->mouse().up = [this](const chart::ChartMouseEvent& e) { chrtMouseUp(e); };
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
}

// Writes the ids of the x and y parameters as X and Y under FormId().
TformCluster::~TformCluster() {
    const common::QDSpikeParameters& parameters = host_.GetSpikes().Parameters;
    platform::IniFile& ini = host_.GetIni();
    ini.WriteString(FormId(), "X", parameters.Ids.at(static_cast<std::size_t>(x_)));
    ini.WriteString(FormId(), "Y", parameters.Ids.at(static_cast<std::size_t>(y_)));
}

void TformCluster::Init(int channels, bool firstWindow) {
    const platform::IniFile& ini = host_.GetIni();
    selectAllOnNoSelection_ = ini.ReadBool("Settings", "SelectAllOnNoSelection", false);
    // ClusterPointSize is the radius of a point in pixels; the axes keep it free at both ends, so that a
    // point at an end of an axis is drawn whole.
    const int radius = std::max(1, ini.ReadInteger("Settings", "ClusterPointSize", 2));
    // The point size is the diameter. For example, ClusterPointSize 3 gives size 6 and axis
    // offsets of 4 pixels; values below 1 are raised to 1.
    csData->setPointSize(2 * radius);
    csData->clear();
    // Channel -1 marks the colour cache as empty, so the next UpdateColors recolours every point.
    coloured_.channel = -1;
    const common::QDSpikeParameters& parameters = host_.GetSpikes().Parameters;
    chart::ChartModel& model = chrt->model();
    model.axis(chart::BottomAxis).setOffsets(radius + 1, radius + 1);
    model.axis(chart::LeftAxis).setOffsets(radius + 1, radius + 1);
    model.axis(chart::BottomAxis).setTitle(AxisTitle(parameters, x_));
    model.axis(chart::LeftAxis).setTitle(AxisTitle(parameters, y_));
    model.axis(chart::TopAxis).setTitle(QString::fromStdString(parameters.Ids[static_cast<std::size_t>(x_)]));
    model.axis(chart::RightAxis).setTitle(QString::fromStdString(parameters.Ids[static_cast<std::size_t>(y_)]));
    model.axis(chart::BottomAxis)
        .setRange(parameters.Min[static_cast<std::size_t>(x_)], parameters.Max[static_cast<std::size_t>(x_)]);
    model.axis(chart::LeftAxis)
        .setRange(parameters.Min[static_cast<std::size_t>(y_)], parameters.Max[static_cast<std::size_t>(y_)]);
    // Makes one default selection per channel; a negative count gives none.
    channels_.assign(static_cast<std::size_t>(std::max(0, channels)), common::ClusterChannelSelection{});
    // With true, the rectangles are cleared but the spikes keep the cluster numbers they already
    // have.
    ClearSelections(true);
    if (firstWindow) {
        SetSelectionActive(true);
    }
}

// Returns null while channel_ lies outside channels_, e.g. before the first ShowChannel or after
// Init with fewer channels; every caller checks for this.
std::vector<common::TQDClusterSelection>* TformCluster::Slots() {
    if (channel_ < 0 || static_cast<std::size_t>(channel_) >= channels_.size()) {
        return nullptr;
    }
    return &channels_[static_cast<std::size_t>(channel_)].Selections;
}

// Each channel is resized to exactly kSlots rectangles, padding with defaults or dropping extras,
// so the slot indices used with shapes_ and ChooseSlot stay valid.
void TformCluster::SetSelections(const std::vector<common::ClusterChannelSelection>& channels) {
    channels_ = channels;
    for (common::ClusterChannelSelection& channel : channels_) {
        channel.Selections.resize(ClusterRules::kSlots);
    }
    const bool on = channel_ >= 0 && static_cast<std::size_t>(channel_) < channels_.size() &&
                    channels_[static_cast<std::size_t>(channel_)].Active;
    // Follows the shown channel's Active flag, and when it is on the rectangles are applied from
    // spike 0.
    SetSelectionActive(on);
}

bool TformCluster::IsSelectionActive() const { return tbtnSelActive->isChecked(); }

void TformCluster::ShowChannel(int channel) {
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    // On a channel switch the button and the shapes follow the new channel's Active flag, and the
    // host is asked to set this window's axes.
    if (channel != channel_) {
        channel_ = channel;
        const bool on = channel >= 0 && static_cast<std::size_t>(channel) < channels_.size() &&
                        channels_[static_cast<std::size_t>(channel)].Active;
        // The rectangles are applied below, once the points are this channel's.
        ShowSelection(on);
        host_.SetClusterAxes(*this);
    }
    setWindowTitle(QString::fromStdString("Clusterplot - Channel " + std::to_string(channel + 1)));
    // The spikes of the other channels follow their own rectangles, whichever channel is shown.
    if (NumberOtherChannels()) {
        host_.SetModified(true, false);
    }
    const common::TQDSpikes& spikes = host_.GetSpikes();
    // With no spikes, the points and the colour cache are emptied and nothing is numbered.
    if (channel < 0 || channel >= spikes.GetChannelCount() || spikes.GetSpikeCount(channel) == 0) {
        csData->clear();
        coloured_.channel = -1;
        chrt->update();
        return;
    }
    const common::SpikeList& list = spikes.GetChannelSpikes(channel);
    // Points still at their spikes' values stay; while all do, only the spikes after them are added. The
    // points before the first spike removed or moved since they were taken are still at their values (cluster
    // numbers given since leave them).
    if (pointsChannel_ != channel) {
        // Another channel's points: none of them stays.
        csData->clear();
        coloured_.channel = -1;
    }
    const std::size_t shown = csData->count();
    // kept starts at the number of leading points the store reports unmoved since pointsMark_,
    // then grows while each next point still equals its spike's values. Example: with 100 points,
    // MovedSince 90 and points 90–99 unchanged, kept becomes 100, so only spikes from index 100 on
    // are appended. If the list shrank below shown, kept stays below shown and every point is
    // rebuilt.
    std::size_t kept = std::min(shown, spikes.MovedSince(channel, pointsMark_));
    while (kept < std::min(shown, list.size()) && csData->point(kept) == QPointF(list[kept].GetParameter(x_), list[kept].GetParameter(y_))) {
        ++kept;
    }
    if (kept == shown) {
        for (std::size_t i = shown; i < list.size(); ++i) csData->add(list[i].GetParameter(x_), list[i].GetParameter(y_));
    } else {
        // Otherwise every position is rebuilt from the spikes.
        std::vector<double> xs(list.size());
        std::vector<double> ys(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            xs[i] = list[i].GetParameter(x_);
            ys[i] = list[i].GetParameter(y_);
        }
        // The points keep their colours until UpdateColors: points already drawn then stay as they are.
        std::vector<QRgb> colors(list.size());
        // Old colours are carried over by index until UpdateColors runs.
        for (std::size_t i = 0; i < list.size(); ++i) colors[i] = csData->colorOf(i);
        csData->setPoints(std::move(xs), std::move(ys), std::move(colors));
        // Resetting the cache after a rebuild makes UpdateColors recolour every point.
        coloured_.channel = -1;
    }
    pointsChannel_ = channel;
    // pointsMark_ remembers the store's edit mark, so the next call can ask what moved since these
    // points were taken.
    pointsMark_ = spikes.EditMark();
    UpdateColors();
    if (IsSelectionActive()) {
        ShowShapes();
        // With selection on, the channel is marked active and its rectangles are applied again.
        // The first spike to renumber comes from ClusterRules::ApplyFrom, which uses the last
        // numbering, kept and the edits since numberingMark_, so renumbering does not always start
        // at spike 0.
        if (const std::vector<common::TQDClusterSelection>* rects = Slots()) {
            channels_[static_cast<std::size_t>(channel_)].Active = true;
            // Rectangles applied again mark the document only where they give a spike another number.
            if (ApplyFrom(ClusterRules::ApplyFrom(numbering_, channel_, *rects, selectAllOnNoSelection_, list, kept,
                                                  spikes.EditedSince(channel_, numberingMark_)))) {
                host_.SetModified(true, false);
            }
        }
    }
}

void TformCluster::UpdateColors() {
    const common::TQDSpikes& spikes = host_.GetSpikes();
    if (channel_ < 0 || channel_ >= spikes.GetChannelCount()) {
        return;
    }
    const common::SpikeList& list = spikes.GetChannelSpikes(channel_);
    const std::size_t n = std::min(list.size(), csData->count());
    // The colours of "no cluster" and of the six rects, asked once per recolouring.
    std::array<QRgb, ClusterRules::kSlots + 1> table{};
    // Index 0 holds "no cluster" (k = -1), and slot k is stored at k + 1.
    for (int k = -1; k < ClusterRules::kSlots; ++k) {
        table[static_cast<std::size_t>(k + 1)] = host_.GetClusterColor(k).rgb();
    }
    Coloured& done = coloured_;
    std::size_t from = 0;
    // The cache is reused only for the same channel and the same colour table. Recolouring then
    // starts at the first spike edited since the last pass, limited to the cached and the drawn
    // counts; otherwise it starts at 0.
    if (done.channel == channel_ && done.table == table) {
        from = std::min({done.clusters.size(), n, spikes.EditedSince(channel_, done.mark)});
    }
    // selected counts the cached spikes that have a cluster. Entries about to be redone are taken
    // off first, so the count stays exact.
    for (std::size_t i = from; i < done.clusters.size(); ++i) {
        if (done.clusters[i] >= 0) --done.selected;
    }
    done.clusters.resize(from);
    std::vector<QRgb>& colors = colorScratch_;
    colors.resize(n - from);
    for (std::size_t i = from; i < n; ++i) {
        const int32_t cluster = list[i].Cluster;
        if (cluster >= 0) {
            ++done.selected;
        }
        done.clusters.push_back(cluster);
        // Cluster numbers wrap by kSlots; for example, cluster kSlots + 1 takes the colour of slot
        // 1.
        colors[i - from] = cluster < 0 ? table[0] : table[static_cast<std::size_t>(cluster % ClusterRules::kSlots) + 1];
    }
    csData->setColorsFrom(from, colors);
    done.channel = channel_;
    done.table = table;
    done.mark = spikes.EditMark();
    if (IsSelectionActive()) {
        // The caption shows the count of clustered spikes only while selection is active.
        setWindowTitle(QString::fromStdString(ClusterRules::Caption(channel_, done.selected, list.size())));
    }
    chrt->updateChanged();
}

void TformCluster::ShowShapes() {
    const std::vector<common::TQDClusterSelection>* rects = Slots();
    const bool down = IsSelectionActive();
    for (int k = 0; k < ClusterRules::kSlots; ++k) {
        chart::ShapeSeries& shape = *shapes_[static_cast<std::size_t>(k)];
        if (rects == nullptr) {
            shape.setVisible(false);
            continue;
        }
        const common::TQDClusterSelection& s = (*rects)[static_cast<std::size_t>(k)];
        shape.setCorners(s.X0, s.Y0, s.X1, s.Y1);
        // Corners are always updated, but a rectangle is shown only while selection is on and its
        // slot is active.
        shape.setVisible(down && s.Active);
    }
    chrt->updateChanged();
}

// ShowSelection alone never renumbers; switching on also applies the rectangles from spike 0.
void TformCluster::SetSelectionActive(bool on) {
    ShowSelection(on);
    if (on) {
        Apply();
    }
}

void TformCluster::ShowSelection(bool on) {
    tbtnSelActive->setChecked(on);
    if (channel_ >= 0 && static_cast<std::size_t>(channel_) < channels_.size()) {
        channels_[static_cast<std::size_t>(channel_)].Active = on;
    }
    ShowShapes();
}

void TformCluster::ClearSelections(bool keepNumbers) {
    {
        // The shapes, the rectangles and, unless keepNumbers is set, the channel's cluster numbers
        // are reset together under the host's lock.
        const std::lock_guard<std::recursive_mutex> guard(host_.GetLock());
        for (chart::ShapeSeries* shape : shapes_) {
            shape->setCorners(0.0, 0.0, 0.0, 0.0);
            shape->setVisible(false);
        }
        if (std::vector<common::TQDClusterSelection>* rects = Slots()) {
            rects->assign(ClusterRules::kSlots, common::TQDClusterSelection{});
        }
        common::TQDSpikes& spikes = host_.GetSpikes();
        if (!keepNumbers && channel_ >= 0 && channel_ < spikes.GetChannelCount()) {
            spikes.ResetClusters(channel_);
        }
    }
    // Applying refreshes the windows and may ask the engine: never under the lock.
    Apply();
    host_.SetModified(true, false);
}

void TformCluster::Apply() {
    ApplyFrom(0);
    host_.SetModified(true, false);
}

bool TformCluster::ApplyFrom(std::size_t first) {
    common::TQDSpikes& spikes = host_.GetSpikes();
    const std::vector<common::TQDClusterSelection>* rects = Slots();
    // A negative channel_ already makes Slots return null.
    if (rects == nullptr || channel_ >= spikes.GetChannelCount()) {
        return false;
    }
    // Only points that have a matching spike are numbered; a first past that count gives an empty
    // range.
    const std::size_t count = std::min(csData->count(), static_cast<std::size_t>(spikes.GetSpikeCount(channel_)));
    first = std::min(first, count);
    std::vector<double> xs(count - first);
    std::vector<double> ys(count - first);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const QPointF p = csData->point(first + i);
        xs[i] = p.x();
        ys[i] = p.y();
    }
    const std::vector<int32_t> numbers = ClusterRules::Apply(xs, ys, *rects, selectAllOnNoSelection_);
    const bool changed = Renumber(spikes, channel_, first, numbers);
    // numberingMark_ is the edit mark after this numbering; later refreshes compare edits against
    // it.
    numberingMark_ = spikes.EditMark();
    // What the rectangles gave, so that the next refresh numbers only the spikes added after these.
    numbering_.Channel = channel_;
    numbering_.Slots = *rects;
    numbering_.SelectAll = selectAllOnNoSelection_;
    // Numbers before first are kept and the new ones are appended; e.g. first 50 with 20 new
    // numbers leaves 70 entries.
    numbering_.Numbers.resize(first);
    numbering_.Numbers.insert(numbering_.Numbers.end(), numbers.begin(), numbers.end());
    // The host refreshes the cluster colours, which reach UpdateColors here.
    host_.UpdateClusterColors();
    return changed;
}

bool TformCluster::NumberOtherChannels() {
    common::TQDSpikes& spikes = host_.GetSpikes();
    // Only channels present in both channels_ and the spike store are numbered, while
    // othersNumbered_ is still sized to channels_.
    const std::size_t channels = std::min(channels_.size(), static_cast<std::size_t>(std::max(0, spikes.GetChannelCount())));
    othersNumbered_.resize(channels_.size());
    bool changed = false;
    for (std::size_t c = 0; c < channels; ++c) {
        const common::ClusterChannelSelection& selection = channels_[c];
        if (static_cast<int>(c) == channel_ || !selection.Active) continue;
        const int channel = static_cast<int>(c);
        NumberedSpikes& last = othersNumbered_[c];
        const common::SpikeList& list = spikes.GetChannelSpikes(channel);
        // FirstToNumber compares the last rectangles, the select-all flag and the edits since
        // last.Mark to decide where renumbering starts.
        const std::size_t first = ClusterRules::FirstToNumber(last, selection.Selections, selectAllOnNoSelection_,
                                                              spikes.EditedSince(channel, last.Mark));
        std::vector<double> xs(list.size() - first);
        std::vector<double> ys(list.size() - first);
        for (std::size_t i = first; i < list.size(); ++i) {
            xs[i - first] = list[i].GetParameter(x_);
            ys[i - first] = list[i].GetParameter(y_);
        }
        changed |= Renumber(spikes, channel, first,
                            ClusterRules::Apply(xs, ys, selection.Selections, selectAllOnNoSelection_));
        // The state is remembered per channel, so the next call can start after the spikes already
        // numbered under the same rectangles.
        last = NumberedSpikes{selection.Selections, selectAllOnNoSelection_, list.size(), spikes.EditMark()};
    }
    return changed;
}

void TformCluster::SetAxes(std::optional<AxisRange> x, std::optional<AxisRange> y) {
    SetAxisBounds(x ? std::optional(x->Minimum) : std::nullopt, x ? std::optional(x->Maximum) : std::nullopt,
                  y ? std::optional(y->Minimum) : std::nullopt, y ? std::optional(y->Maximum) : std::nullopt);
}

void TformCluster::SetAxisBounds(std::optional<double> xMin, std::optional<double> xMax, std::optional<double> yMin,
                                 std::optional<double> yMax) {
    chart::ChartModel& model = chrt->model();
    // For each axis, two bounds set the whole range, a single bound moves only that end, and no
    // bound leaves the axis as it is.
    for (auto [id, minimum, maximum] : {std::tuple{chart::BottomAxis, xMin, xMax}, std::tuple{chart::LeftAxis, yMin, yMax}}) {
        chart::Axis& axis = model.axis(id);
        if (minimum && maximum) {
            axis.setRange(*minimum, *maximum);
        } else if (minimum) {
            axis.setMinimum(*minimum);
        } else if (maximum) {
            axis.setMaximum(*maximum);
        }
    }
    chrt->update();
}

void TformCluster::chrtMouseDown(const chart::ChartMouseEvent& event) {
    const chart::ChartModel& model = chrt->model();
    if (!IsSelectionActive() || !model.insidePlot(event.pos)) {
        return;
    }
    std::vector<common::TQDClusterSelection>* rects = Slots();
    if (rects == nullptr) {
        return;
    }
    // A right click removes the slot rectangle under the pointer; a hit on any other shape does
    // nothing.
    if (event.button == Qt::RightButton) {
        if (const chart::ShapeSeries* hit = model.shapeAt(event.pos)) {
            for (int k = 0; k < ClusterRules::kSlots; ++k) {
                if (shapes_[static_cast<std::size_t>(k)] == hit) {
                    RemoveSlot(k);
                    return;
                }
            }
        }
        return;
    }
    if (event.button != Qt::LeftButton) {
        return;
    }
    // ChooseSlot gives the slot for a new rectangle; a negative result means the click does
    // nothing.
    const int slot = ClusterRules::ChooseSlot(*rects);
    if (slot < 0) {
        return;
    }
    // The new rectangle starts as an active zero-size rectangle at the click point, and drawing_
    // records its slot for the move and release handlers.
    const double x = model.valueAt(chart::BottomAxis, event.pos.x());
    const double y = model.valueAt(chart::LeftAxis, event.pos.y());
    (*rects)[static_cast<std::size_t>(slot)] = common::TQDClusterSelection{x, x, y, y, true};
    drawing_ = slot;
    ShowShapes();
}

void TformCluster::chrtMouseMove(const chart::ChartMouseEvent& event) {
    std::vector<common::TQDClusterSelection>* rects = Slots();
    // A move without the left button held, or with no rectangle being drawn, changes nothing.
    if (drawing_ < 0 || rects == nullptr || !(event.buttons & Qt::LeftButton)) {
        return;
    }
    const chart::ChartModel& model = chrt->model();
    common::TQDClusterSelection& s = (*rects)[static_cast<std::size_t>(drawing_)];
    // The far corner follows the pointer, while the first corner stays where the button was
    // pressed.
    s.X1 = model.valueInPlot(chart::BottomAxis, event.pos.x());
    s.Y1 = model.valueInPlot(chart::LeftAxis, event.pos.y());
    ShowShapes();
}

void TformCluster::chrtMouseUp(const chart::ChartMouseEvent&) {
    std::vector<common::TQDClusterSelection>* rects = Slots();
    if (drawing_ < 0 || rects == nullptr) {
        drawing_ = -1;
        return;
    }
    const chart::ChartModel& model = chrt->model();
    const AxisRange bottom{model.axis(chart::BottomAxis).minimum(), model.axis(chart::BottomAxis).maximum()};
    const AxisRange left{model.axis(chart::LeftAxis).minimum(), model.axis(chart::LeftAxis).maximum()};
    common::TQDClusterSelection& s = (*rects)[static_cast<std::size_t>(drawing_)];
    // drawing_ is cleared before the size check, so a later move can never edit this slot.
    drawing_ = -1;
    // A rectangle too small for the current axis ranges is dropped (its slot set inactive) without
    // renumbering.
    if (!ClusterRules::IsLargeEnough(s, bottom, left)) {
        s.Active = false;
        ShowShapes();
        return;
    }
    Apply();
}

void TformCluster::RemoveSlot(int slot) {
    std::vector<common::TQDClusterSelection>* rects = Slots();
    if (rects == nullptr) {
        return;
    }
    (*rects)[static_cast<std::size_t>(slot)].Active = false;
    ShowShapes();
    // repaint shows the removal at once, before Apply renumbers.
    chrt->repaint();
    Apply();
}

void TformCluster::chrtClickAxis(int axis) {
    if (setParameters_ == nullptr) {
        return;
    }
    const common::QDSpikeParameters& parameters = host_.GetSpikes().Parameters;
    // Any axis other than the bottom one maps to y_, and the reset range is that parameter's Min
    // and Max.
    const auto p = static_cast<std::size_t>(axis == chart::BottomAxis ? x_ : y_);
    setParameters_->EditAxisRange(&chrt->model().axis(axis), parameters.Min[p], parameters.Max[p], this);
    chrt->update();
}

void TformCluster::tbtnSelActiveClick() {
    // Checking the button asks the host to make this the active cluster window; unchecking it is
    // undone right away.
    if (tbtnSelActive->isChecked()) {
        host_.SetActiveClusterWindow(*this);
    } else {
        // The selection goes off only by switching it on in another cluster window.
        tbtnSelActive->setChecked(true);
    }
}

void TformCluster::closeEvent(QCloseEvent* event) {
    // The close event is ignored; the host's CloseClusterWindow decides what happens to the
    // window.
    event->ignore();
    FormClose();
    {
        const std::lock_guard<std::recursive_mutex> guard(host_.GetLock());
        common::TQDSpikes& spikes = host_.GetSpikes();
        // The cluster numbers of every active channel are reset under the lock before the colours
        // are refreshed and the document is marked modified.
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            if (channels_[c].Active && static_cast<int>(c) < spikes.GetChannelCount()) {
                spikes.ResetClusters(static_cast<int>(c));
            }
        }
    }
    host_.UpdateClusterColors();
    host_.SetModified(true, false);
    host_.CloseClusterWindow(*this);
}

}  // namespace vorlix::windows
