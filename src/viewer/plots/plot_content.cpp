/*
 * Loads each distinct channel of the layout's charts once from a source into a map keyed by
 * channel. For a source that follows the view, Follow replaces those series with ones fitted to
 * the current view and column count. Scene then turns the charts into scene charts: one scene
 * series per channel plot, pointing at the stored series, plus deduplicated dashed limit lines
 * from the limits table. FullRange, AnyPointIn and WithoutTime read across all stored series.
 * SetColumns and SetLimits must be called before Scene for it to use them.
 */
#include "viewer/plots/plot_content.h"

#include <algorithm>

#include <cmath>
#include <limits>

#include "decode/channel_table.h"
#include "viewer/shared/limit_colours.h"

namespace kestavon::plots_window {

PlotContent::PlotContent(const plot::PlotSource& source, const std::vector<plot::ChartLayout>& charts) {
  // Only a pointer is kept, so a following source must outlive this object.
  if (source.FollowsView()) followed_ = &source;
  for (const plot::ChartLayout& chart : charts) {
    for (const plot::ChannelPlot& c : chart.channels) {
      // A channel that appears in several charts is loaded once, and every chart shares the same
      // series.
      if (!series_.contains(c.channel)) {
        series_.emplace(c.channel, std::make_shared<const plot::PlotSeries>(source.Series(c.channel)));
      }
    }
  }
}

void PlotContent::Follow(plot::TimeRange view, int columns) {
  // Nothing changes for a fixed source or for an empty or inverted view; the negated test also
  // turns away a NaN width.
  if (!followed_ || !(view.width() > 0)) return;
  // Each stored channel's series is swapped for one sized to `columns` pixel columns over `view`.
  for (auto& [channel, series] : series_) series = followed_->SeriesFor(channel, view, columns);
}

const plot::PlotSeries& PlotContent::Series(int channel) const {
  const auto found = series_.find(channel);
  // An unknown channel gets the empty `none_`, so callers always receive a valid reference.
  return found == series_.end() ? none_ : *found->second;
}

long long PlotContent::WithoutTime() const {
  // Sensor channels share their records, and so do power channels: a record
  // without a time is counted once for its list.
  long long sensor = 0, power = 0;
  for (const auto& [channel, series] : series_) {
    // Two sensor channels with 5 and 3 records without time give 5, not 8, because they count the
    // same records.
    long long& list = IsSensorChannel(channel) ? sensor : power;
    list = std::max(list, series->withoutTime());
  }
  return sensor + power;
}

std::optional<plot::TimeRange> PlotContent::FullRange() const {
  std::optional<plot::TimeRange> range;
  for (const auto& [channel, series] : series_) {
    // Empty series add nothing, and if every series is empty the result stays empty.
    if (series->empty()) continue;
    // The series' first and last times are taken as its earliest and latest.
    const plot::TimeRange own{series->times().front(), series->times().back()};
    range = range ? plot::TimeRange{std::min(range->begin, own.begin), std::max(range->end, own.end)} : own;
  }
  return range;
}

bool PlotContent::AnyPointIn(plot::TimeRange range) const {
  for (const auto& [channel, series] : series_) {
    // The index range from LowerBound(begin) to UpperBound(end) is non-empty only when some time
    // lies within begin..end, both ends included.
    if (series->LowerBound(range.begin) < series->UpperBound(range.end)) return true;
  }
  return false;
}

PlotScene PlotContent::Scene(const std::vector<plot::ChartLayout>& charts, plot::TimeRange view,
                             const QString& title) {
  // Follow runs first so that the scene's series pointers refer to data fitted to this view.
  Follow(view, columns_);
  PlotScene scene;
  scene.title = title;
  scene.view = view;
  scene.withoutTime = WithoutTime();
  // A missing bound becomes plus or minus infinity, so no value is ever beyond it.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  for (const plot::ChartLayout& chart : charts) {
    SceneChart out;
    // With the limits of two or more channels in one chart, each channel's
    // lines take its series' colour, so that they tell whose they are; a
    // lone channel's lines take their states' colours.
    const auto limited = std::count_if(chart.channels.begin(), chart.channels.end(), [this](const plot::ChannelPlot& c) {
      // IsValidChannel guards the index into `limits_`.
      return IsValidChannel(c.channel) && limits_[static_cast<size_t>(c.channel)].has_value();
    });
    for (const plot::ChannelPlot& c : chart.channels) {
      const ChannelInfo& info = Channel(c.channel);
      // The colour is parsed from the layout's text, and the caption and unit are read as Latin-1.
      SceneSeries series{&Series(c.channel), QColor(QString::fromStdString(c.colour)),
                         QString::fromLatin1(info.caption.data(), static_cast<qsizetype>(info.caption.size())),
                         QString::fromLatin1(info.unit.data(), static_cast<qsizetype>(info.unit.size()))};
      if (IsValidChannel(c.channel)) {
        if (const std::optional<ChannelLimits>& limits = limits_[static_cast<size_t>(c.channel)]) {
          series.bounds = SceneBounds{limits->redLow.value_or(-kNone), limits->yellowLow.value_or(-kNone),
                                      limits->yellowHigh.value_or(kNone), limits->redHigh.value_or(kNone)};
          const auto line = [&](const std::optional<double>& bound, LimitLevel level) {
            if (!bound) return;
            const SceneLine next{*bound, series.unit, limited > 1 ? series.colour : look::StateMark(level)};
            // A line is added once per value, unit and colour. For example, two channels with
            // limit 50 in the same unit share a line only when their colours also match.
            const bool drawn = std::any_of(out.lines.begin(), out.lines.end(), [&](const SceneLine& l) {
              return l.value == next.value && l.unit == next.unit && l.colour == next.colour;
            });
            if (!drawn) out.lines.push_back(next);
          };
          line(limits->yellowLow, LimitLevel::Yellow);
          line(limits->yellowHigh, LimitLevel::Yellow);
          line(limits->redLow, LimitLevel::Red);
          line(limits->redHigh, LimitLevel::Red);
        }
      }
      out.series.push_back(std::move(series));
    }
    scene.charts.push_back(std::move(out));
  }
  return scene;
}

}  // namespace kestavon::plots_window
