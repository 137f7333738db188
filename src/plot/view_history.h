// The time range a plot shows, how zoom and pan change it, and the history of
// ranges the user can go back and forward through. Charts that share a time
// axis share one of these.
#pragma once

#include <vector>

#include "plot/envelope.h"

namespace kestavon::plot {

// The narrowest range zoom goes to: a few seconds still show their points.
inline constexpr double kNarrowestView = 2;

class ViewHistory {
 public:
  // The data's extent; the view becomes all of it and the history starts
  // again. A zero-width extent gets a minute around it.
  void SetFull(TimeRange full);
  // A new extent (more records, another channel) that keeps the view and
  // the history.
  void UpdateFull(TimeRange full);
  TimeRange full() const { return full_; }
  TimeRange current() const { return current_; }

  // A new view, remembered so Back returns here; the forward list is
  // dropped. Narrower than kNarrowestView widens around its centre.
  void Show(TimeRange view);
  // Changes the view without a history step (the steps of one drag).
  void Replace(TimeRange view);
  // Zoom by `factor` (below 1 zooms in) keeping `anchor` where it is.
  void ZoomAt(double anchor, double factor);
  // Moves the view by `seconds` (negative: earlier), with a history step.
  void Pan(double seconds);
  void FullView() { Show(full_); }

  bool CanGoBack() const { return !back_.empty(); }
  bool CanGoForward() const { return !forward_.empty(); }
  void Back();
  void Forward();

 private:
  static TimeRange Sane(TimeRange view);
  TimeRange full_{0, 60};
  TimeRange current_{0, 60};
  std::vector<TimeRange> back_;
  std::vector<TimeRange> forward_;
};

}  // namespace kestavon::plot
