/*
 * Keeps a plot's current range along with back and forward stacks. Every new range passes through
 * Sane before it is stored, so stored ranges are finite, ordered and at least kNarrowestView wide.
 * Back and Forward only move ranges that have already been sanitised between the stacks.
 */
#include "plot/view_history.h"

#include <cmath>

namespace kestavon::plot {

TimeRange ViewHistory::Sane(TimeRange view) {
  // A non-finite end has no usable centre, so the view falls back to the first minute.
  if (!std::isfinite(view.begin) || !std::isfinite(view.end)) return {0, 60};
  if (view.end < view.begin) std::swap(view.begin, view.end);
  if (view.width() < kNarrowestView) {
    // For example, {10, 10.5} has a width of 0.5 and a centre of 10.25, so it becomes {9.25,
    // 11.25}.
    const double centre = (view.begin + view.end) / 2;
    view = {centre - kNarrowestView / 2, centre + kNarrowestView / 2};
  }
  return view;
}

void ViewHistory::SetFull(TimeRange full) {
  // A zero-width extent at t becomes {t-30, t+30}. An inverted extent is widened the same way and
  // then ordered by Sane.
  if (full.width() <= 0) full = {full.begin - 30, full.end + 30};
  full_ = Sane(full);
  current_ = full_;
  back_.clear();
  forward_.clear();
}

void ViewHistory::UpdateFull(TimeRange full) {
  if (full.width() <= 0) full = {full.begin - 30, full.end + 30};
  full_ = Sane(full);
}

void ViewHistory::Show(TimeRange view) {
  view = Sane(view);
  // Showing the same range again adds no history step, so repeated clicks do not fill back_.
  if (view == current_) return;
  back_.push_back(current_);
  forward_.clear();
  current_ = view;
}

void ViewHistory::Replace(TimeRange view) { current_ = Sane(view); }

void ViewHistory::ZoomAt(double anchor, double factor) {
  // A factor that is zero, negative or NaN is ignored.
  if (!(factor > 0)) return;
  // For example, view {0, 100} with anchor 40 and factor 0.5 gives {20, 70}, and 40 stays at the
  // same fraction of the width.
  Show({anchor - (anchor - current_.begin) * factor, anchor + (current_.end - anchor) * factor});
}

void ViewHistory::Pan(double seconds) { Show({current_.begin + seconds, current_.end + seconds}); }

void ViewHistory::Back() {
  if (back_.empty()) return;
  forward_.push_back(current_);
  current_ = back_.back();
  back_.pop_back();
}

void ViewHistory::Forward() {
  if (forward_.empty()) return;
  back_.push_back(current_);
  current_ = forward_.back();
  forward_.pop_back();
}

}  // namespace kestavon::plot
