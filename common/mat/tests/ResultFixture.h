// A small saved result document and helpers to read written MAT files back with matio.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <matio.h>

#include "common/mat/MatApi.h"
#include "platform/core/Base64.h"

namespace vorlix::common::testing {

/// The waveform of the first selected spike.
inline const std::vector<double> kSpike1 = {0.125, -0.5, 1e-300, 3.0, -2.25};
/// The waveform of the second selected spike.
inline const std::vector<double> kSpike2 = {1.0, 2.0, 3.0, 4.0, 5.5};
/// The waveform of the unselected spike.
inline const std::vector<double> kSpike3 = {-1.0, 0.0, 0.5, 0.25, 0.75};

/// One Spike element; group < 0 leaves SpikeGroup out.
inline std::string SpikeXml(int group, int stim, const std::vector<double>& data, const std::string& extra = "") {
    return "<Spike>" + (group >= 0 ? "<SpikeGroup>" + std::to_string(group) + "</SpikeGroup>" : std::string()) +
           "<SpikeTime>0.0125</SpikeTime><SpikePosition>552</SpikePosition><StimIndex>" + std::to_string(stim) +
           "</StimIndex><EpocheIndex>" + std::to_string(stim) +
           "</EpocheIndex><Channel>1</Channel><RepetitionIndex>1</RepetitionIndex><Threshold>0.3</Threshold>"
           "<Frequency>1000</Frequency><Level>[60 65]</Level><TotalAmp>0.8</TotalAmp>" + extra +
           "<Data>" + platform::Base64EncodeDoubles(data) + "</Data></Spike>";
}

/// A saved result with two inputs, a two-column level matrix, two stimuli and three spikes;
/// spikesXml replaces the content of Spikes, tail is appended inside Result.
inline std::string ResultXml(const std::string& spikesXml = SpikeXml(1, 1, kSpike1) + SpikeXml(2, 2, kSpike2),
                             const std::string& root = "Vorlix") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">"
           "<Settings><InSitu>0</InSitu><SampleRate>44100</SampleRate><EpocheLength>0.35</EpocheLength>"
           "<PreStimulus>0.05</PreStimulus><RepetitionPeriod>0.5</RepetitionPeriod>"
           "<!-- experimenter's note --><OutputChannels>[1 2]</OutputChannels>"
           "<InputChannels>[1 2]</InputChannels><Thresholds>[0.3 0.5]</Thresholds>"
           "<Comment>left ear \xC2\xB5s</Comment><SpikeLengthSamples>5</SpikeLengthSamples></Settings>"
           "<Parameters><Parameter><Name>Level</Name><Unit>dB</Unit><Log>0</Log><String>0</String>"
           "<Level>[60 65;70 75]</Level></Parameter>"
           "<Parameter><Name>Frequency</Name><Unit></Unit><Log>1</Log><String>0</String></Parameter></Parameters>"
           "<Stimuli><Stimulus><Name>5</Name><FileName>/data/a.wav</FileName><Frequency>1000</Frequency></Stimulus>"
           "</Stimuli>"
           "<AllStimuli><Stimulus><Name>5</Name><FileName>/data/a.wav</FileName><Frequency>1000</Frequency>"
           "<Level_1>60</Level_1><Level_2>65</Level_2></Stimulus>"
           "<Stimulus><!-- copied --><Name>tone</Name><FileName>/data/a.wav</FileName><Frequency>1000</Frequency>"
           "<Level_1>70</Level_1><Level_2>75</Level_2></Stimulus></AllStimuli>"
           "<Result><Epoches>"
           "<Epoche><Name>5</Name><FileName>/data/a.wav</FileName><Frequency>1000</Frequency><Level_1>60</Level_1>"
           "<Level_2>65</Level_2><Level>[60 65]</Level><StimIndex>1</StimIndex><RepetitionIndex>1</RepetitionIndex>"
           "<Done>1</Done><Thresholds>[0.3 0.5]</Thresholds></Epoche>"
           "<Epoche><Name>tone</Name><FileName>/data/a.wav</FileName><Frequency>1000</Frequency><Level_1>70</Level_1>"
           "<Level_2>75</Level_2><Level>[70 75]</Level><StimIndex>2</StimIndex><RepetitionIndex>1</RepetitionIndex>"
           "<Done>0</Done></Epoche></Epoches>"
           "<StimulusSequence>[1 2]</StimulusSequence><Spikes>" + spikesXml + "</Spikes>"
           "<NonSelectedSpikes>" + SpikeXml(-1, 2, kSpike3, "<Extra>7</Extra>") + "</NonSelectedSpikes>"
           "</Result></" + root + ">\n";
}

/// A measurement template: the result document without its Result part.
inline std::string TemplateXml() {
    std::string xml = ResultXml();
    const auto begin = xml.find("<Result>");
    const auto end = xml.find("</Result>") + std::string("</Result>").size();
    return xml.erase(begin, end - begin);
}

/// Writes the text into a file.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// The bytes of a file ("" when it cannot be read).
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Every variable of a MAT file in file order, read completely with matio.
inline std::vector<MatArray> ReadMatFile(const std::string& path) {
    std::vector<MatArray> variables;
    mat_t* mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (mat == nullptr) {
        return variables;
    }
    while (matvar_t* var = Mat_VarReadNext(mat)) {
        variables.emplace_back(var);
    }
    Mat_Close(mat);
    return variables;
}

}  // namespace vorlix::common::testing
