// The analysis windows' selections in a result: layout, flag and number rules, restore limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model/DocumentXml.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/SelectionsXml.h"
#include "common/stimparams/QDStimParameters.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

TEST(SelectionsXml, WritesTheDocumentLayout) {
    MeasurementDocument doc;
    // The Old child under Clusters must vanish, and Epoches must stay where it is.
    doc.LoadFromString("<Result><Epoches/><Clusters><Old/></Clusters></Result>");
    ResultSelections selections;
    // The default channel already has six selection slots, since slot 5 can be set; all six are
    // written, filled or not.
    ClusterWindowSelection cluster{"TotalAmp", "TrigToPeak", std::vector<ClusterChannelSelection>(1)};
    cluster.Channels[0].Selections[5] = {1.5, 2, 3, 4.25, true};
    selections.Clusters = {cluster};
    selections.ParameterWindows = {{"Level_1", "Response"}};
    // Each PSTH channel holds a pair: the first is written under Selection_, the second under
    // NoiseSelection_.
    selections.PSTH = {{{5, 25.5, true}, {100, 140, false}}};
    WriteSelections(doc.Root(), selections);
    EXPECT_EQ(doc.SaveToString(false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result><Epoches/><Clusters><Cluster><X>TotalAmp</X>"
              "<Y>TrigToPeak</Y><Channels><Channel><Active>0</Active><Selections>" +
                  [] {
                      std::string empty;
                      for (int i = 0; i < 5; ++i) {
                          empty += "<Selection><X0>0</X0><X1>0</X1><Y0>0</Y0><Y1>0</Y1><Active>0</Active></Selection>";
                      }
                      return empty;
                  }() +
                  "<Selection><X0>1.5</X0><X1>2</X1><Y0>3</Y0><Y1>4.25</Y1><Active>1</Active></Selection>"
                  "</Selections></Channel></Channels></Cluster></Clusters><ParameterWindows><ParameterWindow>"
                  "<X>Level_1</X><Y>Response</Y></ParameterWindow></ParameterWindows><PSTH><Channels><Channel>"
                  "<Selection_X0>5</Selection_X0><Selection_X1>25.5</Selection_X1>"
                  "<Selection_Active>1</Selection_Active><NoiseSelection_X0>100</NoiseSelection_X0>"
                  "<NoiseSelection_X1>140</NoiseSelection_X1><NoiseSelection_Active>0</NoiseSelection_Active>"
                  "</Channel></Channels></PSTH></Result>");
}

TEST(SelectionsXml, StoredValuesOnlyWhereTheyAreValid) {
    MeasurementDocument doc;
    // Element names such as Whatever, S and C are not checked; only position and child names
    // matter. Values that do not parse are stored as absent instead of failing the read.
    doc.LoadFromString(
        "<Result><Clusters><Whatever><X>Peak1</X><Y>Peak2</Y><Xmin>-1</Xmin><Ymax>x</Ymax><Channels>"
        "<Channel><Active>2</Active><Selections><S><X0>0.5</X0><X1>oops</X1><Active>-3</Active></S>"
        "<S><Active>yes</Active></S></Selections></Channel>"
        "<Channel><Active>0</Active></Channel><Channel><Active>1</Active></Channel></Channels></Whatever>"
        "</Clusters><PSTH><Channels><C><Selection_X0>7</Selection_X0><NoiseSelection_Active>0</NoiseSelection_Active>"
        "</C><C><Selection_Active>1</Selection_Active></C><C><Selection_Active>1</Selection_Active></C></Channels>"
        "</PSTH></Result>");
    const std::vector<StoredClusterWindow> clusters = ReadClusters(doc.Root());
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].X, "Peak1");
    // A numeric Xmin is kept, a missing Xmax is empty, and Ymax "x" is empty as well.
    EXPECT_EQ(clusters[0].Xmin, -1.0);
    EXPECT_FALSE(clusters[0].Xmax);
    EXPECT_FALSE(clusters[0].Ymax);

    // The window has two channels of which the second has one slot: the third stored channel and the
    // second stored slot find no place.
    std::vector<ClusterChannelSelection> channels(2);
    channels[1].Active = true;
    channels[1].Selections.resize(1);
    // Preset values show which stored fields are applied: each one that is absent or does not
    // parse keeps its preset.
    channels[0].Selections[0] = {9, 9, 9, 9, false};
    channels[0].Selections[1].Active = true;
    ApplyStoredClusterChannels(clusters[0], channels);
    // A stored Active of 2 turns the channel on.
    EXPECT_TRUE(channels[0].Active);
    EXPECT_DOUBLE_EQ(channels[0].Selections[0].X0, 0.5);
    // X1 "oops" keeps 9, and the missing Y0 keeps 9.
    EXPECT_DOUBLE_EQ(channels[0].Selections[0].X1, 9);
    EXPECT_DOUBLE_EQ(channels[0].Selections[0].Y0, 9);
    // A stored slot Active of -3 sets the flag.
    EXPECT_TRUE(channels[0].Selections[0].Active);
    // "yes" does not parse, so the preset true stays.
    EXPECT_TRUE(channels[0].Selections[1].Active);
    // The second stored channel's Active 0 clears the preset true.
    EXPECT_FALSE(channels[1].Active);

    std::vector<PSTHChannelSelection> psth(3);
    psth[0].Noise.Active = true;
    psth[0].Signal.X1 = 20;
    // Only the first two stored channels are applied, so psth[2] stays off even though its stored
    // flag is 1.
    ApplyStoredPSTH(ReadPSTH(doc.Root()), 2, psth);
    EXPECT_DOUBLE_EQ(psth[0].Signal.X0, 7);
    // No stored Selection_X1, so the preset 20 stays.
    EXPECT_DOUBLE_EQ(psth[0].Signal.X1, 20);
    // The stored NoiseSelection_Active 0 clears the preset true.
    EXPECT_FALSE(psth[0].Noise.Active);
    EXPECT_TRUE(psth[1].Signal.Active);
    EXPECT_FALSE(psth[2].Signal.Active);
}

TEST(SelectionsXml, ParameterWindowsResolveByName) {
    QDStimParameters parameters;
    parameters.RegisterParameter("Level_1", "dB", false, false);
    parameters.RegisterParameter("Freq", "Hz", true, false);
    MeasurementDocument doc;
    // Names match regardless of case ("freq", "LEVEL_1"). An unknown name skips the window, and
    // Response is only resolved on the Y axis.
    doc.LoadFromString("<Result><ParameterWindows><A><X>freq</X><Y>LEVEL_1</Y></A><B><X>Level_1</X><Y>Response</Y></B>"
                       "<C><X>Freq</X><Y>Gone</Y></C><D><X>Response</X><Y>Freq</Y></D></ParameterWindows></Result>");
    std::vector<std::string> resolved;
    for (const ParameterWindowSelection& window : ReadParameterWindows(doc.Root())) {
        const auto indices = ResolveParameterWindow(window, parameters);
        resolved.push_back(indices ? std::to_string(indices->first) + "," + std::to_string(indices->second) : "skip");
    }
    // Indices follow registration order: Level_1 = 0, Freq = 1, and Response = 2, one past the
    // registered parameters.
    EXPECT_EQ(resolved, (std::vector<std::string>{"1,0", "0,2", "skip", "skip"}));
}

// A result may restore as many windows as a screen can hold; more are refused before one is read.
TEST(SelectionsXml, RestoresAtMostAHundredWindowsOfEachKind) {
    MeasurementDocument doc;
    auto result = [&](int clusters, int parameterWindows) {
        std::string text = "<Result><Clusters>";
        for (int i = 0; i < clusters; ++i) text += "<Cluster><X>Peak1</X><Y>Peak2</Y></Cluster>";
        text += "</Clusters><ParameterWindows>";
        for (int i = 0; i < parameterWindows; ++i) text += "<ParameterWindow><X>Freq</X><Y>Response</Y></ParameterWindow>";
        doc.LoadFromString(text + "</ParameterWindows></Result>");
        return doc.Root();
    };
    // Exactly 100 of each kind pass.
    EXPECT_EQ(ReadClusters(result(100, 100)).size(), 100u);
    EXPECT_EQ(ReadParameterWindows(doc.Root()).size(), 100u);
    try {
        ReadClusters(result(1000, 0));
        // Only reached if no VxError was thrown.
        ADD_FAILURE() << "1000 cluster windows read";
    } catch (const platform::VxError& error) {
        // The message gives the actual count, 1000.
        EXPECT_STREQ(error.what(), "Result holds 1000 cluster windows (at most 100 can be opened)");
    }
    try {
        ReadParameterWindows(result(0, 101));
        ADD_FAILURE() << "101 parameter windows read";
    } catch (const platform::VxError& error) {
        EXPECT_STREQ(error.what(), "Result holds 101 parameter windows (at most 100 can be opened)");
    }
}

}  // namespace
}  // namespace vorlix::common
