// The filter definitions file "filters.ini": high-pass per output, band-pass per input.
#include "common/model/TQDFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/levels/Levels.h"
#include "common/text/Numbers.h"

namespace vorlix::common {

namespace {

constexpr const char* kHiPassSuffix = " - HIPASS";
constexpr const char* kBandPassSuffix = " - BANDPASS";

// Collects the keys of one section in order; a repeated key is replaced in place, point keys
// below 0 (cut-offs below 2 Hz) are left out.
class SectionBuilder {
public:
    // A linear search: a repeated key keeps its first position and takes the newer value. With f =
    // 0 in WriteHiPass, key "0" first gets the slope gain and is then overwritten by "1".
    void Add(const std::string& key, const std::string& value) {
        auto found = std::find_if(pairs_.begin(), pairs_.end(), [&](const auto& pair) { return pair.first == key; });
        if (found != pairs_.end()) {
            found->second = value;
        } else {
            pairs_.emplace_back(key, value);
        }
    }
    // Negative frequencies come from f / 2 - 1 when the cut-off is below 2 Hz; those points are
    // dropped.
    void AddPoint(long long frequency, const std::string& value) {
        if (frequency >= 0) Add(std::to_string(frequency), value);
    }
    const std::vector<platform::IniPair>& Pairs() const { return pairs_; }

private:
    std::vector<platform::IniPair> pairs_;
};

}  // namespace

TQDFilters::TQDFilters(const std::string& fileName, const platform::IniFile& mainIni)
    : ini_(fileName), mainIni_(mainIni) {}

// The slope in dB per octave comes from the main ini, 12 when missing. It becomes the factor for
// minus that many dB, which is the gain written one octave beyond a pass edge.
double TQDFilters::SlopeGain(const char* key) const {
    return DbToFactor(-static_cast<double>(mainIni_.ReadInteger("Settings", key, 12)));
}

void TQDFilters::WriteHiPass(const std::string& channel, double frequency) {
    // Cut-offs are floored to whole Hz because the point keys are integers: 1000.7 Hz gives the
    // points 499 -> 0, 500 -> slope gain and 1000 -> 1.
    const auto f = static_cast<long long>(std::floor(frequency));
    SectionBuilder section;
    section.Add("Lin", "1");
    section.Add("HiPass", std::to_string(f));
    section.AddPoint(f / 2 - 1, "0");
    section.AddPoint(f / 2, DoubleToStr(SlopeGain("FilterdBperOctaveOutput")));
    section.AddPoint(f, "1");
    ini_.ReplaceSection(channel + kHiPassSuffix, section.Pairs());
}

// For 300 .. 3000 Hz the points are 149 -> 0, 150 -> g, 300 -> 1, 3000 -> 1, 6000 -> g and 6001 ->
// 0.
void TQDFilters::WriteBandPass(const std::string& channel, double lower, double upper) {
    const auto a = static_cast<long long>(std::floor(lower));
    const auto b = static_cast<long long>(std::floor(upper));
    const std::string g = DoubleToStr(SlopeGain("FilterdBperOctaveInput"));
    SectionBuilder section;
    section.Add("Lin", "1");
    section.Add("MinFreq", std::to_string(a));
    section.Add("MaxFreq", std::to_string(b));
    section.AddPoint(a / 2 - 1, "0");
    section.AddPoint(a / 2, g);
    section.AddPoint(a, "1");
    section.AddPoint(b, "1");
    section.AddPoint(2 * b, g);
    section.AddPoint(2 * b + 1, DoubleToStr(0.0));
    ini_.ReplaceSection(channel + kBandPassSuffix, section.Pairs());
}

void TQDFilters::DeleteHiPass(const std::string& channel) { DeleteSection(channel + kHiPassSuffix); }

void TQDFilters::DeleteBandPass(const std::string& channel) { DeleteSection(channel + kBandPassSuffix); }

void TQDFilters::DeleteSection(const std::string& section) { ini_.EraseSection(section); }

// A missing key reads as the empty default, which fails to parse and so also gives -1.
double TQDFilters::ReadNumber(const std::string& section, const char* key) const {
    double value = 0;
    if (!TryStrToDouble(ini_.ReadString(section, key, ""), value)) return -1;
    return value;
}

double TQDFilters::ReadHiPass(const std::string& channel) const {
    return ReadNumber(channel + kHiPassSuffix, "HiPass");
}

void TQDFilters::ReadBandPass(const std::string& channel, double& lower, double& upper) const {
    ReadFrequencyRange(channel + kBandPassSuffix, lower, upper);
}

void TQDFilters::ReadFrequencyRange(const std::string& section, double& lower, double& upper) const {
    lower = ReadNumber(section, "MinFreq");
    upper = ReadNumber(section, "MaxFreq");
}

// Outside in-situ mode, the range is read from the section named by the channel alone, not from
// its BANDPASS section. A high-pass of 200 with a range of 100 .. 8000 gives a lower edge of 200.
// With nothing stored and a half rate of 24000, the range is 50 .. 23950.
void TQDFilters::GetFilterRange(const std::string& channel, double& lower, double& upper, double halfSampleRate,
                                bool inSitu) const {
    const double hiPass = ReadHiPass(channel);
    ReadFrequencyRange(inSitu ? channel + " - INSITU" : channel, lower, upper);
    // A missing high-pass reads as -1, so it never raises lower.
    if (hiPass > lower) lower = hiPass;
    if (lower < 0) lower = 50;
    if (upper < 0) upper = halfSampleRate - 50;
}

platform::IniFile& TQDFilters::Ini() { return ini_; }

}  // namespace vorlix::common
