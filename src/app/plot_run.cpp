#include "app/plot_run.h"

#include <filesystem>
#include <new>

#include "app/input_files.h"
#include "app/limits_options.h"
#include "app/terminal_text.h"
#include "limits/limits_file.h"
#include "archive/archive_queries.h"
#include "archive/batch_archiver.h"
#include "archive/sqlite_archive_store.h"
#include "capture/capture_batch.h"
#include "capture/regular_file.h"
#include "decode/regional_forms.h"
#include "decode/frame_decoder.h"
#include "plot/archive_source.h"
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

namespace {

// The records of the batch's files; false when a file could not be read.
bool ReadFiles(const PlotOptions& options, TelemetryState& state, std::vector<std::string>& inputs,
               std::ostream& err) {
  const RegionalForms forms = RegionalForms::FromEnvironment();
  FrameDecoder decoder(state, forms);
  std::error_code noFolder;
  inputs = SortedPaths(FullPaths(options.files, std::filesystem::current_path(noFolder).string()));
  std::string currentFile;
  BatchSteps steps;
  steps.kindOf = [](const std::string& path) { return KindByNameAndContent(path); };
  const BatchOutcome outcome = ReadBatch(inputs, decoder, currentFile, steps);
  int unread = 0;
  for (const FileSummary& file : outcome.files) {
    if (file.read) continue;
    err << "kestavon plot: cannot read " << TerminalText(file.path) << ": " << TerminalText(ErrorText(file)) << "\n";
    ++unread;
  }
  // A plot of part of a batch would look like the whole of it.
  return unread == 0 && !outcome.stopped;
}

// The archive's records from..to, or of one pass; false (and said) when the
// archive cannot be read or has no such pass.
bool OpenArchive(const std::string& path, std::optional<int> passNumber, std::optional<double> from,
                 std::optional<double> to, std::unique_ptr<archive::SqliteArchiveStore>& store,
                 std::unique_ptr<plot::ArchiveSource>& source, std::ostream& err) {
  if (archive::Status status = archive::SqliteArchiveStore::Open(path, archive::OpenMode::Reading, store);
      !status.ok()) {
    err << "kestavon plot: " << TerminalText(status.error) << "\n";
    return false;
  }
  std::optional<plot::TimeRange> limit;
  if (passNumber) {
    std::vector<archive::PassSpan> spans;
    if (archive::Status status = archive::FindPassSpans(*store, archive::kDefaultPassGapSeconds, spans);
        !status.ok()) {
      err << "kestavon plot: " << TerminalText(status.error) << "\n";
      return false;
    }
    if (*passNumber < 1 || *passNumber > static_cast<int>(spans.size())) {
      err << "kestavon plot: " << TerminalText(path) << " holds no pass " << *passNumber << " (it holds " << spans.size()
          << (spans.size() == 1 ? " pass" : " passes") << ")\n";
      return false;
    }
    const archive::PassSpan& pass = spans[static_cast<size_t>(*passNumber - 1)];
    limit = plot::TimeRange{static_cast<double>(pass.start), static_cast<double>(pass.end)};
  }
  if (from || to) {
    const plot::TimeRange asked{from.value_or(-1e18), to.value_or(1e18)};
    limit = limit ? plot::TimeRange{std::max(limit->begin, asked.begin), std::min(limit->end, asked.end)} : asked;
  }
  source = std::make_unique<plot::ArchiveSource>(*store, limit);
  if (!source->Open()) {
    err << "kestavon plot: " << TerminalText(source->error()) << "\n";
    return false;
  }
  return true;
}

int DrawPlot(const PlotOptions& options, std::ostream& err) {
  const std::optional<plots_window::PictureFormat> format = plots_window::PictureFormatOf(QString::fromStdString(options.out));
  if (!format) {
    err << "kestavon plot: " << TerminalText(options.out) << ": the picture must be a .png or .svg file\n";
    return 1;
  }

  std::vector<plot::ChartLayout> charts;
  plot::SourceChoice layoutSource;
  std::optional<double> from = options.from;
  std::optional<double> to = options.to;
  if (options.layout) {
    const TextFile file = ReadLayoutFile(*options.layout);
    const plot::LayoutReading reading = file.error.empty() ? plot::ReadLayoutJson(file.text) : plot::LayoutReading{};
    if (!reading.layout) {
      err << "kestavon plot: cannot read the layout " << TerminalText(*options.layout) << ": "
          << TerminalText(file.error.empty() ? reading.error : file.error) << "\n";
      return 1;
    }
    charts = reading.layout->charts;
    layoutSource = reading.layout->source;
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
    err << "kestavon plot: the layout " << TerminalText(*options.layout) << " has no charts\n";
    return 1;
  }
  if (from && to && *from >= *to) {
    err << "kestavon plot: the range's start is not before its end\n";
    return 1;
  }

  // The limits whose bounds the charts mark, found as a run finds them. A
  // limits file with an error stops the plot, as it stops a run.
  std::optional<LimitsTable> found;
  if (!ReadRunLimits(options.limits, options.programFolder, "kestavon plot", found, err)) return 2;
  const LimitsTable limits = found.value_or(LimitsTable{});

  // Without files the archive is the source: the one named, or the
  // user's own.
  TelemetryState state;
  std::vector<std::string> inputs;
  std::unique_ptr<archive::SqliteArchiveStore> store;
  std::unique_ptr<plot::ArchiveSource> archiveSource;
  std::unique_ptr<plot::SessionSource> sessionSource;
  const plot::PlotSource* source = nullptr;
  if (options.files.empty()) {
    // A layout of the archive names its archive and pass, unless the
    // options do.
    const bool fromLayout = layoutSource.kind == plot::SourceChoice::Kind::Archive;
    std::string path = options.archive.value_or(fromLayout && !layoutSource.archivePath.empty()
                                                    ? layoutSource.archivePath
                                                    : archive::DefaultArchivePath());
    std::optional<int> pass = options.pass;
    if (!pass && fromLayout && !options.archive) pass = layoutSource.pass;
    if (!OpenArchive(path, pass, from, to, store, archiveSource, err)) return 1;
    // The picture never replaces the archive.
    inputs.push_back(path);
    source = archiveSource.get();
  } else {
    if (!ReadFiles(options, state, inputs, err)) return 1;
    sessionSource = std::make_unique<plot::SessionSource>(state);
    source = sessionSource.get();
  }

  plots_window::PlotContent content(*source, charts);
  content.SetColumns(options.width);
  content.SetLimits(limits);
  const std::optional<plot::TimeRange> full = content.FullRange();
  if (!full) {
    if (archiveSource && (options.pass || from || to)) {
      err << "kestavon plot: the archive holds no records of the chosen channels in the "
          << (options.pass ? "pass" : "range") << " asked\n";
    } else {
      err << "kestavon plot: the chosen channels have no records with a receive time\n";
    }
    return 1;
  }
  const plot::TimeRange range{from.value_or(full->begin), to.value_or(full->end)};
  if (range.begin > range.end || !content.AnyPointIn(range)) {
    err << "kestavon plot: no records of the chosen channels between " << plot::UtcText(range.begin) << " and "
        << plot::UtcText(range.end) << " UTC; they run from " << plot::UtcText(full->begin) << " to "
        << plot::UtcText(full->end) << " UTC\n";
    return 1;
  }

  const plots_window::PlotScene scene =
      content.Scene(charts, Widened(range), QStringLiteral("Kestavon-1 telemetry"));
  if (archiveSource && !archiveSource->error().empty()) {
    err << "kestavon plot: " << TerminalText(archiveSource->error()) << "\n";
    return 1;
  }
  bool outOfMemory = false;
  const QByteArray bytes = plots_window::PictureBytes(scene, QSize(options.width, options.height), *format, &outOfMemory);
  if (outOfMemory) throw std::bad_alloc();
  if (bytes.isEmpty()) {
    err << "kestavon plot: " << TerminalText(options.out) << " could not be drawn\n";
    return 1;
  }
  const OutputResult result = WriteOutputFile(options.out, inputs, [&bytes](OutputFile& file) {
    file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  });
  err << "kestavon plot: " << TerminalText(result.StatusText()) << "\n";
  return result.ok() ? 0 : 1;
}

}  // namespace

int RunPlot(const PlotOptions& options, std::ostream& err) {
  try {
    return DrawPlot(options, err);
  } catch (const std::bad_alloc&) {
    // What was being read or drawn is freed on the way here, and a picture
    // being written is removed unfinished.
    err << "kestavon plot: out of memory\n";
    return 1;
  }
}

}  // namespace kestavon
