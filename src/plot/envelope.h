// What a series looks like on a plot of a given width: per pixel column the
// minimum, maximum, first and last value of the points that fall in it, so
// that however many points share a column, none of their peaks is lost.
// Points of different passes are never joined by a line: the envelope comes
// in runs, one or more per pass, and a line is drawn only within a run.
#pragma once

#include <vector>

#include "axis/span.h"
#include "plot/plot_series.h"

namespace kestavon::plot {

// The plots' time range: a span of the time axis, in seconds since
// 1970-01-01 00:00:00 UTC.
using TimeRange = axis::Span;

struct EnvelopeColumn {
  int x = 0;  // pixel column, 0 .. columns-1
  double min = 0;
  double max = 0;
  double first = 0;  // value of the column's earliest point
  double last = 0;   // value of its latest point
  bool operator==(const EnvelopeColumn&) const = default;
};

// Columns of points of one pass, left to right.
using EnvelopeRun = std::vector<EnvelopeColumn>;

// The envelope of the points with view.begin <= time <= view.end over
// `columns` pixel columns; column x holds the times
// [begin + x*w, begin + (x+1)*w) with w = view width / columns (the last also
// view.end). Costs O(log n) per column and per pass start in view, whatever
// the number of points.
std::vector<EnvelopeRun> Envelope(const PlotSeries& series, TimeRange view, int columns);

}  // namespace kestavon::plot
