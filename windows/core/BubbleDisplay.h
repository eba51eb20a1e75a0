// Texts and geometry of the parameter windows: titles, captions, bubble radii and the nearest bubble.
#pragma once

#include <string>
#include <vector>

#include "common/stimparams/QDStimParameters.h"

namespace vorlix::windows {

/// The two lines of a parameter window's chart title.
struct BubbleTitle {
    std::string Sum;
    std::string PerRepetition;
};

/// One bubble as drawn: radius in pixels and whether it is filled with the bubble colour (else white).
struct BubbleCircle {
    int Radius = 0;
    bool Filled = false;
    bool Visible = true;
};

/// A point in pixels.
struct PixelPoint {
    double X = 0.0;
    double Y = 0.0;
};

/// Pure texts and drawing rules of the parameter windows.
class BubbleDisplay {
public:
    /// Largest absolute value: max(|maximum|, |minimum|), 0 for none.
    static double MaxAbsValue(const std::vector<double>& values);
    /// "Maximum Bubble (sum): " + trunc(m) [+ " (" + floor(m / width) + "/s)"] and "Maximum Bubble (per
    /// repetition): " + m / r as "%.1f" [+ " (%.1f/s)" of m / width / r]; empty per-repetition text for
    /// r <= 0, no rates for a width <= 0.
    static BubbleTitle Title(double m, int repetitions, double windowSeconds);
    /// "Parameters - Channel " + (channel + 1).
    static std::string Caption(int channel);
    /// "Channel %d: %s %s - %s %s" with the bubble's values written with DoubleToStr.
    static std::string ClickText(int channel, double x, const std::string& xUnit, double y, const std::string& yUnit);
    /// "Channel %d: %s %s" with the value of the axis that is not FREQUENCY.
    static std::string VectorStrengthTitle(int channel, double value, const std::string& unit);
    /// "%d %s, %d %s" with floor of the values under the mouse.
    static std::string HoverText(double x, const std::string& xUnit, double y, const std::string& yUnit);
    /// "VS=%1.2lf, p=%1.3lf".
    static std::string PeriodText(double vectorStrength, double p);
    /// The label of a String parameter's axis: a label that reads as an integer k becomes the k-th text
    /// value; any other label (or k outside the texts) stays.
    static std::string StringAxisLabel(const common::QDStimParameters& parameters, int parameter,
                                       const std::string& label);

    /// The circles of the bubbles in a plot of the given size: unit = min(width, height) / 20 (integer);
    /// nothing drawn when it is 0 or the largest absolute value is 0; radius = trunc(|v| x unit / largest),
    /// halved in search mode; filled when v > 0; hidden when onlyActive is set and v <= 0.
    /// The largest radius a bubble can have in a plot of the given size: min(width, height) / 20 (integer),
    /// halved in search mode.
    static int LargestRadius(int plotWidth, int plotHeight, bool search);
    static std::vector<BubbleCircle> Circles(const std::vector<double>& values, int plotWidth, int plotHeight,
                                             bool search, bool onlyActive);
    /// Index of the bubble nearest to the point (Euclidean pixels, the first of equals); -1 for none.
    static int Nearest(const std::vector<PixelPoint>& bubbles, PixelPoint mouse);
};

}  // namespace vorlix::windows
