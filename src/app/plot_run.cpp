#include "app/plot_run.h"

#include <filesystem>

#include "app/input_files.h"
#include "capture/capture_batch.h"
#include "capture/regular_file.h"
#include "decode/regional_forms.h"
#include "decode/frame_decoder.h"
#include "plot/plot_layout.h"
#include "plot/plot_source.h"
#include "plot/time_axis.h"
#include "reports/output_file.h"
#include "viewer/plots/plot_content.h"
#include "viewer/plots/plot_picture.h"

namespace kestavon {
namespace {

constexpr long long kMaxLayoutBytes = 1 << 20;

// A single instant (or points all at one time) gets a minute around it, so
// that there is a time axis to draw.
plot::TimeRange Widened(plot::TimeRange range) {
  if (range.width() > 0) return range;
  return {range.begin - 30, range.end + 30};
}

}  // namespace

TextFile ReadLayoutFile(const std::string& path) {
  TextFile file;
  RegularFile input;
  if (const std::error_code error = input.Open(path)) {
    file.error = error.message();
    return file;
  }
  if (input.Size() > kMaxLayoutBytes) {
    file.error = "larger than a layout can be (1 MiB)";
    return file;
  }
  char block[4096];
  while (const size_t n = input.Read(block, sizeof block)) {
    file.text.append(block, n);
    if (static_cast<long long>(file.text.size()) > kMaxLayoutBytes) {
      file.error = "larger than a layout can be (1 MiB)";
      return file;
    }
  }
  if (input.ReadError()) file.error = input.ReadError().message();
  return file;
}

int RunPlot(const PlotOptions& options, std::ostream& err) {
  if (options.archive) {
    err << "kestavon plot: the archive is not available yet\n";
    return 1;
  }
  const std::optional<plots::PictureFormat> format = plots::PictureFormatOf(QString::fromStdString(options.out));
  if (!format) {
    err << "kestavon plot: " << options.out << ": the picture must be a .png or .svg file\n";
    return 1;
  }

  std::vector<plot::ChartLayout> charts;
  std::optional<double> from = options.from;
  std::optional<double> to = options.to;
  if (options.layout) {
    const TextFile file = ReadLayoutFile(*options.layout);
    const plot::LayoutReading reading = file.error.empty() ? plot::ReadLayoutJson(file.text) : plot::LayoutReading{};
    if (!reading.layout) {
      err << "kestavon plot: cannot read the layout " << *options.layout << ": "
          << (file.error.empty() ? reading.error : file.error) << "\n";
      return 1;
    }
    charts = reading.layout->charts;
    if (!from) from = reading.layout->from;
    if (!to) to = reading.layout->to;
  }
  if (!options.charts.empty()) {
    charts.clear();
    for (const std::vector<int>& list : options.charts) {
      plot::ChartLayout chart;
      for (const int channel : list) chart.channels.push_back({channel, plot::DefaultColour(chart.channels.size())});
      charts.push_back(chart);
    }
  }
  if (charts.empty()) {
    err << "kestavon plot: the layout " << *options.layout << " has no charts\n";
    return 1;
  }
  if (from && to && *from >= *to) {
    err << "kestavon plot: the range's start is not before its end\n";
    return 1;
  }

  TelemetryState state;
  const RegionalForms forms = RegionalForms::FromEnvironment();
  FrameDecoder decoder(state, forms);
  std::error_code noFolder;
  const std::vector<std::string> inputs =
      SortedPaths(FullPaths(options.files, std::filesystem::current_path(noFolder).string()));
  std::string currentFile;
  BatchSteps steps;
  steps.kindOf = [](const std::string& path) { return KindByName(path); };
  const BatchOutcome outcome = ReadBatch(inputs, decoder, currentFile, steps);
  int unread = 0;
  for (const FileSummary& file : outcome.files) {
    if (file.read) continue;
    err << "kestavon plot: cannot read " << file.path << ": " << ErrorText(file) << "\n";
    ++unread;
  }
  // A plot of part of a batch would look like the whole of it.
  if (unread > 0 || outcome.stopped) return 1;

  const plot::SessionSource source(state);
  const plots::PlotContent content(source, charts);
  const std::optional<plot::TimeRange> full = content.FullRange();
  if (!full) {
    err << "kestavon plot: the chosen channels have no records with a receive time\n";
    return 1;
  }
  const plot::TimeRange range{from.value_or(full->begin), to.value_or(full->end)};
  if (range.begin > range.end || !content.AnyPointIn(range)) {
    err << "kestavon plot: no records of the chosen channels between " << plot::UtcText(range.begin) << " and "
        << plot::UtcText(range.end) << " UTC; they run from " << plot::UtcText(full->begin) << " to "
        << plot::UtcText(full->end) << " UTC\n";
    return 1;
  }

  const plots::PlotScene scene =
      content.Scene(charts, Widened(range), QStringLiteral("Kestavon-1 telemetry"));
  const QByteArray bytes = plots::PictureBytes(scene, QSize(options.width, options.height), *format);
  if (bytes.isEmpty()) {
    err << "kestavon plot: " << options.out << " could not be drawn\n";
    return 1;
  }
  const OutputResult result = WriteOutputFile(options.out, inputs, [&bytes](OutputFile& file) {
    file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  });
  err << "kestavon plot: " << result.StatusText() << "\n";
  return result.ok() ? 0 : 1;
}

}  // namespace kestavon
