#include "app/plot_run.h"

#include <filesystem>
#include <new>

#include "app/input_files.h"
#include "app/limits_options.h"
#include "app/terminal_text.h"
#include "limits/limits_file.h"
#include "archive/archive_queries.h"
#include "archive_open/batch_archiver.h"
#include "archive_open/open_archive.h"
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
bool OpenArchiveSource(const std::string& path, std::optional<int> passNumber, std::optional<double> from,
                       std::optional<double> to, std::unique_ptr<archive::ArchiveStore>& store,
                       std::unique_ptr<plot::ArchiveSource>& source, std::ostream& err) {
  if (archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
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

// What the charts show and over which time: the layout file's, with the
// options' charts and range in its place where given.
struct PlotRequest {
  std::vector<plot::ChartLayout> charts;
  plot::SourceChoice layoutSource;
  std::optional<double> from;
  std::optional<double> to;
};

// Reads the layout file and the options into `request`; false (and said)
// when the layout cannot be read, there are no charts or the range is empty.
bool ReadRequest(const PlotOptions& options, PlotRequest& request, std::ostream& err) {
  request.from = options.from;
  request.to = options.to;
  if (options.layout) {
    const TextFile file = ReadLayoutFile(*options.layout);
    const plot::LayoutReading reading = file.error.empty() ? plot::ReadLayoutJson(file.text) : plot::LayoutReading{};
    if (!reading.layout) {
      err << "kestavon plot: cannot read the layout " << TerminalText(*options.layout) << ": "
          << TerminalText(file.error.empty() ? reading.error : file.error) << "\n";
      return false;
    }
    request.charts = reading.layout->charts;
    request.layoutSource = reading.layout->source;
    if (!request.from) request.from = reading.layout->from;
    if (!request.to) request.to = reading.layout->to;
  }
  if (!options.charts.empty()) {
    request.charts.clear();
    for (const std::vector<int>& list : options.charts) {
      plot::ChartLayout chart;
      for (const int channel : list) chart.channels.push_back({channel, plot::DefaultColour(chart.channels.size())});
      request.charts.push_back(chart);
    }
  }
  if (request.charts.empty()) {
    err << "kestavon plot: the layout " << TerminalText(*options.layout) << " has no charts\n";
    return false;
  }
  if (request.from && request.to && *request.from >= *request.to) {
    err << "kestavon plot: the range's start is not before its end\n";
    return false;
  }
  return true;
}

// Where the records come from: the archive, or the files read into `state`;
// `inputs` are the files no picture may replace.
struct PlotSources {
  TelemetryState state;
  std::vector<std::string> inputs;
  std::unique_ptr<archive::ArchiveStore> store;
  std::unique_ptr<plot::ArchiveSource> archiveSource;
  std::unique_ptr<plot::SessionSource> sessionSource;
  const plot::PlotSource* source = nullptr;
};

// Without files the archive is the source: the one named, or the user's
// own. False (and said) when the source cannot be read.
bool OpenSource(const PlotOptions& options, const PlotRequest& request, PlotSources& sources, std::ostream& err) {
  if (options.files.empty()) {
    // A layout of the archive names its archive and pass, unless the
    // options do.
    const bool fromLayout = request.layoutSource.kind == plot::SourceChoice::Kind::Archive;
    std::string path = options.archive.value_or(fromLayout && !request.layoutSource.archivePath.empty()
                                                    ? request.layoutSource.archivePath
                                                    : archive::DefaultArchivePath());
    std::optional<int> pass = options.pass;
    if (!pass && fromLayout && !options.archive) pass = request.layoutSource.pass;
    if (!OpenArchiveSource(path, pass, request.from, request.to, sources.store, sources.archiveSource, err)) {
      return false;
    }
    // The picture never replaces the archive.
    sources.inputs.push_back(path);
    sources.source = sources.archiveSource.get();
    return true;
  }
  if (!ReadFiles(options, sources.state, sources.inputs, err)) return false;
  sources.sessionSource = std::make_unique<plot::SessionSource>(sources.state);
  sources.source = sources.sessionSource.get();
  return true;
}

// The time the picture shows: the range asked for, else all the records of
// the chosen channels; none (and said) when no record falls in it.
std::optional<plot::TimeRange> ShownRange(const plots_window::PlotContent& content, const PlotOptions& options,
                                          const PlotRequest& request, bool fromArchive, std::ostream& err) {
  const std::optional<plot::TimeRange> full = content.FullRange();
  if (!full) {
    if (fromArchive && (options.pass || request.from || request.to)) {
      err << "kestavon plot: the archive holds no records of the chosen channels in the "
          << (options.pass ? "pass" : "range") << " asked\n";
    } else {
      err << "kestavon plot: the chosen channels have no records with a receive time\n";
    }
    return std::nullopt;
  }
  const plot::TimeRange range{request.from.value_or(full->begin), request.to.value_or(full->end)};
  if (range.begin > range.end || !content.AnyPointIn(range)) {
    err << "kestavon plot: no records of the chosen channels between " << plot::UtcText(range.begin) << " and "
        << plot::UtcText(range.end) << " UTC; they run from " << plot::UtcText(full->begin) << " to "
        << plot::UtcText(full->end) << " UTC\n";
    return std::nullopt;
  }
  return range;
}

// Draws `scene` and writes the picture beside its target, renamed over it
// when whole; the exit status.
int WritePicture(const plots_window::PlotScene& scene, const PlotOptions& options, plots_window::PictureFormat format,
                 const std::vector<std::string>& inputs, std::ostream& err) {
  bool outOfMemory = false;
  const QByteArray bytes = plots_window::PictureBytes(scene, QSize(options.width, options.height), format, &outOfMemory);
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

int DrawPlot(const PlotOptions& options, std::ostream& err) {
  const std::optional<plots_window::PictureFormat> format = plots_window::PictureFormatOf(QString::fromStdString(options.out));
  if (!format) {
    err << "kestavon plot: " << TerminalText(options.out) << ": the picture must be a .png or .svg file\n";
    return 1;
  }
  PlotRequest request;
  if (!ReadRequest(options, request, err)) return 1;
  // The limits whose bounds the charts mark, found as a run finds them. A
  // limits file with an error stops the plot, as it stops a run.
  std::optional<LimitsTable> found;
  if (!ReadRunLimits(options.limits, options.programFolder, "kestavon plot", found, err)) return 2;
  const LimitsTable limits = found.value_or(LimitsTable{});
  PlotSources sources;
  if (!OpenSource(options, request, sources, err)) return 1;

  plots_window::PlotContent content(*sources.source, request.charts);
  content.SetColumns(options.width);
  content.SetLimits(limits);
  const std::optional<plot::TimeRange> range =
      ShownRange(content, options, request, sources.archiveSource != nullptr, err);
  if (!range) return 1;
  const plots_window::PlotScene scene =
      content.Scene(request.charts, Widened(*range), QStringLiteral("Kestavon-1 telemetry"));
  if (sources.archiveSource && !sources.archiveSource->error().empty()) {
    err << "kestavon plot: " << TerminalText(sources.archiveSource->error()) << "\n";
    return 1;
  }
  return WritePicture(scene, options, *format, sources.inputs, err);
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
