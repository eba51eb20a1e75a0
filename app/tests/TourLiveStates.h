// The tour's states of the parameter windows, the search plot and the free-search window.
#pragma once

#include "ScreenshotTour.h"

namespace vorlix::app::test {

/// The tuning fixture run to its end: a bubble plot, a response curve, the bubble-data window with both
/// frames and the vector-strength window of the clicked bubble.
void TuningWindows(const TourScene& scene);
/// A search over two parameters of the tuning fixture with another bubble clicked and marked.
void SearchPlot(const TourScene& scene);
/// The free-search window playing a sine and playing noise on a logarithmic axis, with the clip lamp red.
void FreeSearch(const TourScene& scene);

}  // namespace vorlix::app::test
