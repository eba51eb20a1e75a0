// The filter definitions file "filters.ini": high-pass per output, band-pass per input.
#pragma once

#include <string>

#include "platform/core/IniFile.h"

namespace vorlix::common {

/// The fixed filters of the sound channels as filter-definition sections of "filters.ini". Every
/// write reaches the file at once; reads of missing or malformed entries give -1.
class TQDFilters {
public:
    /// Opens the filters file; the slopes are read from section "Settings" of the main ini, which
    /// must outlive this object.
    TQDFilters(const std::string& fileName, const platform::IniFile& mainIni);

    /// Replaces the section "<channel> - HIPASS" by the high-pass at the frequency.
    void WriteHiPass(const std::string& channel, double frequency);
    /// Replaces the section "<channel> - BANDPASS" by the band-pass from lower to upper.
    void WriteBandPass(const std::string& channel, double lower, double upper);
    /// Erases the channel's high-pass section.
    void DeleteHiPass(const std::string& channel);
    /// Erases the channel's band-pass section.
    void DeleteBandPass(const std::string& channel);
    /// Erases any section.
    void DeleteSection(const std::string& section);
    /// The "HiPass" value of the channel's high-pass section; -1 when missing or not a number.
    double ReadHiPass(const std::string& channel) const;
    /// "MinFreq" and "MaxFreq" of the channel's band-pass section, each -1 when missing.
    void ReadBandPass(const std::string& channel, double& lower, double& upper) const;
    /// "MinFreq" and "MaxFreq" of any section, each -1 when missing or not a number.
    void ReadFrequencyRange(const std::string& section, double& lower, double& upper) const;
    /// The usable range of an output: its equalisation band (the " - INSITU" one in in-situ mode)
    /// raised to its high-pass; 50 Hz and half the rate - 50 Hz where nothing is given.
    void GetFilterRange(const std::string& channel, double& lower, double& upper, double halfSampleRate,
                        bool inSitu) const;
    /// The ini object on the filters file.
    platform::IniFile& Ini();

private:
    double ReadNumber(const std::string& section, const char* key) const;
    double SlopeGain(const char* key) const;

    platform::IniFile ini_;
    const platform::IniFile& mainIni_;
};

}  // namespace vorlix::common
