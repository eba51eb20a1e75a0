// The analysis windows' selections in a result: Clusters, ParameterWindows and PSTH, written and read.
#include "common/model/SelectionsXml.h"

#include <cstdint>
#include <string>

#include "common/model/DocumentXml.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

// Removes every child of that name and appends a new empty one.
pugi::xml_node Renew(pugi::xml_node result, const char* name) {
    // Dropping every earlier list first means repeated saves into the same Result never pile up
    // lists, and the new one always ends up last among Result's children.
    RemoveChildren(result, name);
    return result.append_child(name);
}

// The value of the child when it is a number.
std::optional<double> StoredNumber(const pugi::xml_node& node, const char* name) {
    double value = 0;
    // A missing child or text that is not a number gives nullopt rather than 0, so the caller
    // keeps its current value.
    if (!TryStrToDouble(GetXMLChildValue(node, name), value)) return std::nullopt;
    return value;
}

// The flag of the child when it is an integer: set for any value but 0.
std::optional<bool> StoredFlag(const pugi::xml_node& node, const char* name) {
    int32_t value = 0;
    // For example, "2" gives true, "0" gives false, and "yes" gives nullopt.
    if (!TryStrToInt(GetXMLChildValue(node, name), value)) return std::nullopt;
    return value != 0;
}

// Appends an element of that name holding X and Y: the two axes of a cluster or parameter window.
pugi::xml_node AppendAxes(pugi::xml_node parent, const char* name, const std::string& x, const std::string& y) {
    pugi::xml_node element = parent.append_child(name);
    AppendXMLChild(element, "X", x);
    AppendXMLChild(element, "Y", y);
    return element;
}

// prefix is "Selection" for the signal window and "NoiseSelection" for the noise window, giving
// Selection_X0 and the like; ReadPSTHWindow must build the same names.
void WritePSTHWindow(pugi::xml_node channel, const std::string& prefix, const TQDPSTHSelection& selection) {
    AppendXMLChild(channel, prefix + "_X0", DoubleToStr(selection.X0));
    AppendXMLChild(channel, prefix + "_X1", DoubleToStr(selection.X1));
    AppendXMLChild(channel, prefix + "_Active", FormatFlag(selection.Active));
}

StoredPSTHSelection ReadPSTHWindow(const pugi::xml_node& channel, const std::string& prefix) {
    StoredPSTHSelection selection;
    selection.X0 = StoredNumber(channel, (prefix + "_X0").c_str());
    selection.X1 = StoredNumber(channel, (prefix + "_X1").c_str());
    selection.Active = StoredFlag(channel, (prefix + "_Active").c_str());
    return selection;
}

// The element of Result that lists stored windows, refused when it lists more than can be opened.
pugi::xml_node StoredWindows(const pugi::xml_node& result, const char* name, const char* kind) {
    const pugi::xml_node list = FindChild(result, name);
    // The children are counted before any is read, so an oversized list fails before windows are
    // built: 100 children pass and 101 throw.
    const int count = ElementChildCount(list);
    if (count > kMaxStoredWindows) {
        throw platform::VxError("Result holds " + std::to_string(count) + " " + kind + " windows (at most " +
                                std::to_string(kMaxStoredWindows) + " can be opened)");
    }
    return list;
}

}  // namespace

void WriteClusters(pugi::xml_node result, const std::vector<ClusterWindowSelection>& windows) {
    // Only X, Y and Channels are written; reading this back gives nullopt for Xmin, Xmax, Ymin and
    // Ymax.
    pugi::xml_node clusters = Renew(result, "Clusters");
    for (const ClusterWindowSelection& window : windows) {
        // AppendAxes returns the Cluster element, so Channels goes under it after X and Y.
        pugi::xml_node channels = AppendAxes(clusters, "Cluster", window.X, window.Y).append_child("Channels");
        for (const ClusterChannelSelection& channel : window.Channels) {
            pugi::xml_node element = channels.append_child("Channel");
            AppendXMLChild(element, "Active", FormatFlag(channel.Active));
            pugi::xml_node selections = element.append_child("Selections");
            // Every slot is written, inactive ones included, so a slot's position on reading
            // matches its position here.
            for (const TQDClusterSelection& rectangle : channel.Selections) {
                pugi::xml_node selection = selections.append_child("Selection");
                AppendXMLChild(selection, "X0", DoubleToStr(rectangle.X0));
                AppendXMLChild(selection, "X1", DoubleToStr(rectangle.X1));
                AppendXMLChild(selection, "Y0", DoubleToStr(rectangle.Y0));
                AppendXMLChild(selection, "Y1", DoubleToStr(rectangle.Y1));
                AppendXMLChild(selection, "Active", FormatFlag(rectangle.Active));
            }
        }
    }
}

void WriteParameterWindows(pugi::xml_node result, const std::vector<ParameterWindowSelection>& windows) {
    pugi::xml_node parameterWindows = Renew(result, "ParameterWindows");
    // Parameter windows store only their two axis names.
    for (const ParameterWindowSelection& window : windows) AppendAxes(parameterWindows, "ParameterWindow", window.X, window.Y);
}

void WritePSTH(pugi::xml_node result, const std::vector<PSTHChannelSelection>& channels) {
    // The PSTH window has no axes, only its Channels list, one Channel per entry in order.
    pugi::xml_node list = Renew(result, "PSTH").append_child("Channels");
    for (const PSTHChannelSelection& channel : channels) {
        pugi::xml_node element = list.append_child("Channel");
        WritePSTHWindow(element, "Selection", channel.Signal);
        WritePSTHWindow(element, "NoiseSelection", channel.Noise);
    }
}

void WriteSelections(pugi::xml_node result, const ResultSelections& selections) {
    // Each writer appends its list at the end of Result, so after a save the children end in this
    // order.
    WriteClusters(result, selections.Clusters);
    WriteParameterWindows(result, selections.ParameterWindows);
    WritePSTH(result, selections.PSTH);
}

std::vector<StoredClusterWindow> ReadClusters(const pugi::xml_node& result) {
    std::vector<StoredClusterWindow> windows;
    // The limit check runs first and may throw. Children are then taken by position whatever their
    // name, and each becomes one window.
    ForEachElement(StoredWindows(result, "Clusters", "cluster"), [&](const pugi::xml_node& cluster) {
        StoredClusterWindow window;
        // The axis IDs stay text here; whether they name known parameters is left to the caller.
        window.X = GetXMLChildValue(cluster, "X");
        window.Y = GetXMLChildValue(cluster, "Y");
        window.Xmin = StoredNumber(cluster, "Xmin");
        window.Xmax = StoredNumber(cluster, "Xmax");
        window.Ymin = StoredNumber(cluster, "Ymin");
        window.Ymax = StoredNumber(cluster, "Ymax");
        ForEachElement(FindChild(cluster, "Channels"), [&](const pugi::xml_node& element) {
            StoredClusterChannel channel;
            channel.Active = StoredFlag(element, "Active");
            ForEachElement(FindChild(element, "Selections"), [&](const pugi::xml_node& selection) {
                // The braces fill StoredClusterSelection in member order: X0, X1, Y0, Y1, Active.
                channel.Selections.push_back({StoredNumber(selection, "X0"), StoredNumber(selection, "X1"),
                                              StoredNumber(selection, "Y0"), StoredNumber(selection, "Y1"),
                                              StoredFlag(selection, "Active")});
            });
            window.Channels.push_back(std::move(channel));
        });
        windows.push_back(std::move(window));
    });
    return windows;
}

std::vector<ParameterWindowSelection> ReadParameterWindows(const pugi::xml_node& result) {
    std::vector<ParameterWindowSelection> windows;
    ForEachElement(StoredWindows(result, "ParameterWindows", "parameter"), [&](const pugi::xml_node& window) {
        // Names are kept as text; ResolveParameterWindow later turns them into indices or skips
        // the entry.
        windows.push_back({GetXMLChildValue(window, "X"), GetXMLChildValue(window, "Y")});
    });
    return windows;
}

std::vector<StoredPSTHChannel> ReadPSTH(const pugi::xml_node& result) {
    std::vector<StoredPSTHChannel> channels;
    // Unlike Clusters and ParameterWindows, this list has no count limit; ApplyStoredPSTH uses
    // only as many entries as the window has channels.
    ForEachElement(FindChild(FindChild(result, "PSTH"), "Channels"), [&](const pugi::xml_node& channel) {
        channels.push_back({ReadPSTHWindow(channel, "Selection"), ReadPSTHWindow(channel, "NoiseSelection")});
    });
    return channels;
}

}  // namespace vorlix::common
