// The tuning fixture of the parameter-window tests: four long tones and a template that plays them at a
// matrix of levels.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FloatSoundFile.h"
#include "MeasurementRunFixture.h"

namespace vorlix::app::test {

/// The tone frequencies of the tuning fixture.
inline constexpr double kTuningFrequencies[] = {1000, 2000, 4000, 8000};

/// Writes a 0.15 s tone of amplitude 0.5 (RMS -9.03 dB) at 48 kHz.
inline void WriteLongTone(const std::string& path, double frequency) {
    WriteFloatSoundFile(path, kRate, 1, HalfAmplitudeTone(frequency, 7200, kRate));
}

/// Writes the tones "tone_<Hz>.wav" of the fixture into the folder (with a trailing '/').
inline void WriteTuningTones(const std::string& folder) {
    for (double f : kTuningFrequencies) {
        WriteLongTone(folder + "tone_" + std::to_string(static_cast<int>(f)) + ".wav", f);
    }
}

/// Writes the tuning template into the folder: the four tones at the levels of the matrix, five
/// repetitions in order, four electrodes. With index, every stimulus also gets "Index" 1 .. 4.
inline void WriteTuningTemplate(const std::string& folder, const std::string& name, const std::string& levels,
                                bool index) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vorlix><Settings><InSitu>0</InSitu>"
           "<SampleRate>48000</SampleRate><SampleRateDevider>1</SampleRateDevider>"
           "<StimulusRepetition>5</StimulusRepetition><RandomMode>0</RandomMode><EpocheLength>0.2</EpocheLength>"
           "<PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.3</RepetitionPeriod><SpikeLength>2.5</SpikeLength>"
           "<PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold><OutputChannels>[1]</OutputChannels>"
           "<InputChannels>[1 2 3 4]</InputChannels><Thresholds>[0.3 0.3 0.3 0.3]</Thresholds></Settings>"
           "<Parameters><Parameter><Name>Level</Name><Unit>dB</Unit><Log>0</Log><Level>"
        << levels << "</Level></Parameter><Parameter><Name>Frequency</Name><Unit>Hz</Unit><Log>1</Log></Parameter>";
    if (index) xml << "<Parameter><Name>Index</Name><Unit>n</Unit><Log>0</Log></Parameter>";
    xml << "</Parameters><Stimuli>";
    int n = 0;
    for (double f : kTuningFrequencies) {
        const int hz = static_cast<int>(f);
        xml << "<Stimulus><Name>Tone " << hz << "</Name><FileName>tone_" << hz
            << ".wav</FileName><RMS>[-9.03089986991944]</RMS><Frequency>" << hz << "</Frequency>";
        if (index) xml << "<Index>" << ++n << "</Index>";
        xml << "</Stimulus>";
    }
    xml << "</Stimuli></Vorlix>\n";
    std::ofstream(folder + name) << xml.str();
}

}  // namespace vorlix::app::test
