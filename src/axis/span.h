// A stretch of an axis: the chart's rows or receive times, the plots' times
// in seconds since 1970-01-01 00:00:00 UTC. Empty (0 .. 0) until set.
#pragma once

namespace kestavon::axis {

struct Span {
  double begin = 0;
  double end = 0;
  double width() const { return end - begin; }
  bool operator==(const Span&) const = default;
};

}  // namespace kestavon::axis
