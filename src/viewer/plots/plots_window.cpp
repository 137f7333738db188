/*
 * Shows stacked time charts of either this session's telemetry or an archive, with a channel list,
 * tool bar commands, a source row and a status line. `layout_` holds the charts and the source,
 * `history_` holds the full range and the zoomed view, and `content_` is rebuilt from both by
 * MakeContent; the canvas asks for a fresh PlotScene from `content_` on each paint. An archive
 * source owns `store_` and `archiveSource_`, and its passes are found in the background by
 * `passFinder_`. `content_` is always reset before the source it reads from is replaced. Most
 * edits end in Changed, which refreshes the status and repaints, and Remember writes the geometry
 * and layout to the settings on close and on destruction.
 */
#include "viewer/plots/plots_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "archive/archive_export.h"
#include "archive/archive_time.h"
#include "archive/server_address.h"
#include "archive_open/batch_archiver.h"
#include "archive_open/open_archive.h"
#include "capture/regular_file.h"
#include "decode/channel_table.h"
#include "plot/archive_source.h"
#include "plot/time_axis.h"
#include "plot/visible_csv.h"
#include "reports/output_file.h"
#include "viewer/plots/pass_finder.h"
#include "viewer/plots/plot_canvas.h"
#include "viewer/plots/plot_content.h"
#include "viewer/plots/plot_picture.h"
#include "viewer/shared/user_settings.h"

namespace kestavon::plots_window {
namespace {

// 1 << 20 is 1048576 bytes; ReadSmallFile gives up as soon as the text read grows past it.
constexpr long long kMaxLayoutBytes = 1 << 20;
// Every control and a chart of a usable height fit this; the window scrolls
// below it. A 1024 x 600 screen shows it whole.
constexpr QSize kContentsMinimum(980, 520);
// Used only when the settings hold no geometry that restoreGeometry accepts.
constexpr QSize kFirstSize(1200, 800);
// The title given to every scene, both for the canvas and for exported pictures.
const QString kTitle = QStringLiteral("Kestavon-1 telemetry");

// The channel list: a checked item is a channel of the current chart; an
// item dragged onto a chart carries its channel there.
class ChannelList final : public QListWidget {
 public:
  // The list can start drags but never accepts drops.
  explicit ChannelList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

 protected:
  // The list holds one row per channel, in order, so a row number is a channel number: dragging
  // row 12 carries the decimal text "12". Only the first item of a multiple drag is carried.
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    if (items.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kChannelMimeType, QByteArray::number(row(items.front())));
    return mime;
  }
};

// Takes the length explicitly, so the text need not end in a null character.
QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// The layout used when the settings hold none that can be read: one chart showing channel 5 in the
// first default colour.
plot::PlotLayout FirstLayout() {
  plot::PlotLayout layout;
  layout.charts = {{{{5, plot::DefaultColour(0)}}}};  // the main window's first channel
  return layout;
}

// A layout file: a regular file of at most 1 MiB.
std::string ReadSmallFile(const QString& path, std::string& error) {
  // When the file cannot be opened, the error is set and the text is empty.
  RegularFile file;
  if (const std::error_code e = file.Open(path.toStdString())) {
    error = e.message();
    return {};
  }
  std::string text;
  char block[4096];
  // Reads in 4 KiB blocks until Read returns 0. The limit is checked after each block, so a file
  // of 1048577 bytes fails on the block that crosses the limit.
  while (const size_t n = file.Read(block, sizeof block)) {
    text.append(block, n);
    if (static_cast<long long>(text.size()) > kMaxLayoutBytes) {
      error = "larger than a layout can be (1 MiB)";
      return {};
    }
  }
  // After a read error the text read so far is still returned, but `error` is set; OpenLayout
  // parses the text only when `error` is empty.
  if (file.ReadError()) error = file.ReadError().message();
  return text;
}

}  // namespace

// Build runs before ApplyLayout because ApplyLayout fills the boxes, the checks and the canvas
// that Build creates.
PlotsWindow::PlotsWindow(const TelemetryState& state, Links links, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), links_(std::move(links)) {
  setObjectName(QStringLiteral("PlotsWindow"));
  setWindowTitle(QStringLiteral("Plots"));
  passFinder_ = std::make_unique<PassFinder>(
      this, [this](std::vector<archive::PassSpan> passes, const QString& failure) { PassesFound(std::move(passes), failure); });
  Build();
  QSettings settings = UserSettings();
  // restoreGeometry returns false when nothing is saved, and the window then takes its first size.
  if (!restoreGeometry(settings.value(QStringLiteral("plots/geometry")).toByteArray())) resize(kFirstSize);
  const plot::LayoutReading last = plot::ReadLayoutJson(settings.value(QStringLiteral("plots/layout")).toString().toStdString());
  // `restoring` is true here, so a remembered view is shown only when this content has points
  // inside it.
  ApplyLayout(last.layout ? *last.layout : FirstLayout(), false, true);
}

// The layout is remembered here as well, for a window that is destroyed without a close event.
PlotsWindow::~PlotsWindow() { Remember(); }

// Every widget exists before Arrange places it in the layouts.
void PlotsWindow::Build() {
  QToolBar* toolbar = BuildToolBar();
  QHBoxLayout* sourceRow = BuildSourceRow();
  BuildChannelList();
  BuildCanvas();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("PlotsStatus"));
  Arrange(toolbar, sourceRow);
}

// The chart, zoom, layout and export commands with their shortcuts.
QToolBar* PlotsWindow::BuildToolBar() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("PlotsToolBar"));
  // Each action's handler is connected with the window as context, and the default empty key
  // sequence means no shortcut.
  auto addAction = [&](const QString& caption, const char* name, auto handler, const QKeySequence& keys = {}) {
    QAction* action = toolbar->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  addAction(QStringLiteral("Add chart"), "AddChart", [this] { AddChart(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
  addAction(QStringLiteral("Remove chart"), "RemoveChart", [this] { RemoveChart(); }, QKeySequence(Qt::CTRL | Qt::Key_W));
  addAction(QStringLiteral("Move up"), "MoveChartUp", [this] { MoveChart(-1); }, QKeySequence(Qt::CTRL | Qt::Key_Up));
  addAction(QStringLiteral("Move down"), "MoveChartDown", [this] { MoveChart(1); }, QKeySequence(Qt::CTRL | Qt::Key_Down));
  toolbar->addSeparator();
  // The zoom commands only move the view, so they repaint without rebuilding the content.
  addAction(QStringLiteral("Back"), "ZoomBack", [this] { history_.Back(); Changed(false); });
  addAction(QStringLiteral("Forward"), "ZoomForward", [this] { history_.Forward(); Changed(false); });
  addAction(QStringLiteral("Full view"), "FullView", [this] { history_.FullView(); Changed(false); });
  toolbar->addSeparator();
  // An empty path means the question was cancelled, and nothing is done.
  addAction(QStringLiteral("Open layout…"), "OpenLayout", [this] {
    const QString path = AskPath(Question(FileAsk::OpenLayout));
    if (!path.isEmpty()) OpenLayout(path);
  }, QKeySequence(Qt::CTRL | Qt::Key_O));
  addAction(QStringLiteral("Save layout…"), "SaveLayout", [this] {
    const QString path = AskPath(Question(FileAsk::SaveLayout));
    if (!path.isEmpty()) SaveLayout(path);
  }, QKeySequence(Qt::CTRL | Qt::Key_S));
  addAction(QStringLiteral("Export…"), "Export", [this] {
    const QString path = AskPath(Question(FileAsk::Export));
    if (!path.isEmpty()) Export(path);
  }, QKeySequence(Qt::CTRL | Qt::Key_E));
  return toolbar;
}

QHBoxLayout* PlotsWindow::BuildSourceRow() {
  // The source and its range on a row of their own, so that the tool bar
  // never hides them in its overflow.
  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(new QLabel(QStringLiteral("Source:"), this));
  sourceBox_ = new QComboBox(this);
  sourceBox_->setObjectName(QStringLiteral("PlotSource"));
  sourceBox_->addItems({QStringLiteral("This session"), QStringLiteral("The archive")});
  sourceRow->addWidget(sourceBox_);
  // `activated` fires only on a user's choice. Row 1 is the archive; any other row leaves the
  // choice at its default, which SetSource treats as not the archive.
  connect(sourceBox_, &QComboBox::activated, this, [this](int index) {
    plot::SourceChoice choice;
    if (index == 1) choice.kind = plot::SourceChoice::Kind::Archive;
    SetSource(choice);
  });
  passBox_ = new QComboBox(this);
  passBox_->setObjectName(QStringLiteral("PlotPass"));
  passBox_->setMinimumContentsLength(28);
  passBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  sourceRow->addWidget(passBox_);
  // Row 0 is "Whole mission" and row i is `passes_[i-1]`, matching SyncPassBox, so row 3 picks the
  // number of `passes_[2]`. The archive path and the range of the current source are kept.
  connect(passBox_, &QComboBox::activated, this, [this](int index) {
    plot::SourceChoice choice = layout_.source;
    choice.pass = index <= 0 || index > static_cast<int>(passes_.size())
                      ? std::nullopt
                      : std::optional<int>(passes_[static_cast<size_t>(index - 1)].number);
    SetSource(choice);
  });
  // The archive's records of a time range (with a pass: of the pass in it).
  const auto rangeEdit = [&](const char* name, const QString& caption, const QString& hint) {
    auto* label = new QLabel(caption, this);
    auto* edit = new QLineEdit(this);
    label->setBuddy(edit);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(hint);
    edit->setToolTip(QStringLiteral("UTC, as 2026-05-01T06:00:00Z or a date 2026-05-01; empty for no limit"));
    // Wide enough for a whole time with its zone.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("2026-05-01T06:00:00+01:00")) + 16);
    sourceRow->addWidget(label);
    sourceRow->addWidget(edit);
    // Both edits are read when Enter is pressed, so Enter in either one applies From and To
    // together. Both members are set just below, before any key can be pressed.
    connect(edit, &QLineEdit::returnPressed, this, [this] { SetArchiveRange(fromEdit_->text(), toEdit_->text()); });
    return edit;
  };
  fromEdit_ = rangeEdit("PlotFrom", QStringLiteral("&From"), QStringLiteral("from (UTC)"));
  toEdit_ = rangeEdit("PlotTo", QStringLiteral("&To"), QStringLiteral("to (UTC)"));
  sourceRow->addStretch(1);
  return sourceRow;
}

// Every channel with its caption and unit, checked when the current chart
// shows it, and dragged onto a chart to add it there.
void PlotsWindow::BuildChannelList() {
  channels_ = new ChannelList(this);
  channels_->setObjectName(QStringLiteral("Channels"));
  channels_->setMaximumWidth(190);
  // One row per channel, in channel order, so `row(item)` is the channel number here and in
  // mimeData.
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const ChannelInfo& info = Channel(channel);
    auto* item = new QListWidgetItem(QStringLiteral("%1  %2 (%3)").arg(channel).arg(Latin1(info.caption), Latin1(info.unit)),
                                     channels_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setCheckState(Qt::Unchecked);
  }
  // SyncChecks sets check states itself, which also emits itemChanged; `syncing_` keeps those
  // changes from being taken as the user's and altering the chart.
  connect(channels_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!syncing_) SetChannel(channels_->row(item), item->checkState() == Qt::Checked);
  });
}

// The charts, drawn from the content over the view, and what a click or a
// drop on them does.
void PlotsWindow::BuildCanvas() {
  PlotCanvas::Links canvasLinks;
  // Called on each paint, so the scene always reflects the current layout, view, width and limits.
  canvasLinks.scene = [this] {
    if (!content_) return PlotScene{};
    // A canvas of zero width still gets one column.
    content_->SetColumns(std::max(1, canvas_->width()));
    if (links_.limits) content_->SetLimits(links_.limits());
    return content_->Scene(layout_.charts, history_.current(), kTitle);
  };
  canvasLinks.viewChanged = [this] { Changed(false); };
  // A click makes its chart current, then opens the record nearest the clicked time in that
  // chart's first channel.
  canvasLinks.clicked = [this](int chart, double time) {
    SetCurrentChart(chart);
    const auto& channels = layout_.charts[static_cast<size_t>(chart)].channels;
    if (channels.empty() || !links_.showRecord) return;
    const plot::PlotSeries& series = content_->Series(channels.front().channel);
    const size_t n = series.Nearest(time);
    // Nothing is shown when Nearest finds no index within the series, or when the record there is
    // not positive.
    if (n < series.size() && series.records()[n] > 0) links_.showRecord(series.records()[n]);
  };
  // A drop at or past the last chart appends a new one, which AddChart makes current. If `chart`
  // is still out of range, SetCurrentChart ignores it and the channel goes to that new chart.
  canvasLinks.dropped = [this](int chart, int channel) {
    if (chart >= static_cast<int>(layout_.charts.size())) AddChart();
    SetCurrentChart(chart);
    SetChannel(channel, true);
  };
  // The canvas shares `history_` with the window, so its zooms and pans change the same view the
  // tool bar moves.
  canvas_ = new PlotCanvas(history_, canvasLinks, this);
  canvas_->setObjectName(QStringLiteral("PlotCanvas"));
}

void PlotsWindow::Arrange(QToolBar* toolbar, QHBoxLayout* sourceRow) {
  // Below its minimum size the window scrolls its contents instead of
  // squashing the controls and charts.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("PlotsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Above its minimum size, the contents grow with the window.
  scroll->setWidgetResizable(true);
  auto* contents = new QWidget(scroll);
  contents->setObjectName(QStringLiteral("PlotsContents"));
  contents->setMinimumSize(kContentsMinimum);
  // The layouts below move every control into the contents.
  auto* middle = new QHBoxLayout;
  middle->addWidget(channels_);
  // The canvas takes all the width left beside the channel list, which is at most 190 pixels wide.
  middle->addWidget(canvas_, 1);
  auto* column = new QVBoxLayout(contents);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(toolbar);
  column->addLayout(sourceRow);
  // The chart row takes all spare height; the tool bar, the source row and the status line keep
  // their own height.
  column->addLayout(middle, 1);
  column->addWidget(status_);
  scroll->setWidget(contents);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

// Replaces the whole layout. With `keepView` the current view stays; otherwise the layout's own
// from and to are used, and `restoring` marks a layout that comes from the settings.
void PlotsWindow::ApplyLayout(const plot::PlotLayout& layout, bool keepView, bool restoring) {
  // The source shown before, so an archive already open can be reused.
  const plot::SourceChoice shown = layout_.source;
  layout_ = layout;
  // A layout of the archive that cannot be opened shows this session's
  // records, and says why. One of the archive, pass and range shown already
  // keeps what was read of them (its passes, its coarse blocks and the finer
  // ones read since), as a change of charts or of the view does; one of
  // another pass or range of it keeps its passes. Choosing the source again
  // reads the archive anew.
  QString why;
  if (layout_.source.kind == plot::SourceChoice::Kind::Archive) {
    // The same archive, pass and range as already shown and still readable: the shown choice, with
    // its resolved path, is kept.
    if (ShowsArchive(layout_.source, shown)) {
      layout_.source = shown;
    } else {
      // With the shown source passed in, the same archive at another pass or range reuses its
      // store and its passes.
      why = OpenArchive(layout_.source, &shown);
      // On failure the default source takes over, and the reason is shown at the end.
      if (!why.isEmpty()) layout_.source = {};
    }
  }
  if (layout_.source.kind == plot::SourceChoice::Kind::Session) {
    content_.reset();  // it may point into the archive's source
    archiveSource_.reset();
    store_.reset();
    passes_.clear();
  }
  SyncSourceBoxes();
  // At least one chart always exists, so `current_` can always index the list.
  if (layout_.charts.empty()) layout_.charts.emplace_back();
  // For example, `current_` 3 with two charts becomes 1.
  current_ = std::clamp(current_, 0, static_cast<int>(layout_.charts.size()) - 1);
  // Taken before the content is rebuilt, so that `keepView` can restore it afterwards.
  const plot::TimeRange before = history_.current();
  MakeContent();
  const std::optional<plot::TimeRange> full = content_->FullRange();
  // With no points at all, the full range is 0 to 60.
  history_.SetFull(full.value_or(plot::TimeRange{0, 60}));
  if (keepView) {
    history_.Show(before);
  } else if (layout_.from || layout_.to) {
    // A missing end falls back to the full range's end: from 100 with no To and a full range of 50
    // to 900 gives 100 to 900.
    const plot::TimeRange range{layout_.from.value_or(history_.full().begin), layout_.to.value_or(history_.full().end)};
    // The range remembered from another session's records would show an
    // empty plot: this session's records are shown whole instead.
    if (!restoring || content_->AnyPointIn(range)) history_.Show(range);
  }
  // The reason is shown after Changed, whose own status note would otherwise replace it.
  SyncChecks();
  canvas_->SetCurrentChart(current_);
  Changed(false);
  if (!why.isEmpty()) ShowStatus(why);
}

// The archive does not change with this session's loads.
void PlotsWindow::Reload() {
  // Only this session's records are rebuilt; an archive source is left alone.
  if (!archiveSource_) Changed(true);
}

// Any older `content_` must be gone or replaced before the source it read from is released.
void PlotsWindow::MakeContent() {
  if (archiveSource_) {
    content_ = std::make_unique<PlotContent>(*archiveSource_, layout_.charts);
  } else {
    content_ = std::make_unique<PlotContent>(plot::SessionSource(state_), layout_.charts);
  }
}

// A choice with no path means the linked archive, or the default archive when there is no link.
std::string PlotsWindow::ArchivePathOf(const plot::SourceChoice& choice) const {
  if (!choice.archivePath.empty()) return choice.archivePath;
  return links_.archivePath ? links_.archivePath() : archive::DefaultArchivePath();
}

// A source that reports a read error is never reused, so choosing it again opens the archive anew.
bool PlotsWindow::ShowsArchiveAt(const std::string& path, const plot::SourceChoice& shown) const {
  return archiveSource_ && store_ && archiveSource_->error().empty() &&
         shown.kind == plot::SourceChoice::Kind::Archive && shown.archivePath == path;
}

// Like ShowsArchiveAt, but the pass and both range ends must also match.
bool PlotsWindow::ShowsArchive(const plot::SourceChoice& choice, const plot::SourceChoice& shown) const {
  return choice.kind == plot::SourceChoice::Kind::Archive && ShowsArchiveAt(ArchivePathOf(choice), shown) &&
         choice.pass == shown.pass && choice.from == shown.from && choice.to == shown.to;
}

// Builds a source for `choice`. Every failure returns its message before any member changes, so
// the source shown stays as it was. On success it returns an empty text and sets `layout_.source`.
QString PlotsWindow::OpenArchive(const plot::SourceChoice& choice, const plot::SourceChoice* shownNow) {
  const std::string path = ArchivePathOf(choice);
  const std::string shownBytes = archive::AddressForMessages(path);  // a server's without its password
  const QString shown = QString::fromLocal8Bit(shownBytes.data(), static_cast<qsizetype>(shownBytes.size()));
  // Another pass or range of the archive shown: its connection and its
  // passes serve again.
  const bool same = shownNow != nullptr && ShowsArchiveAt(path, *shownNow);
  std::unique_ptr<archive::ArchiveStore> store;
  std::vector<archive::PassSpan> passes;
  // The known passes are reused only for the same archive, and only once they have been found.
  bool passesKnown = same && passesKnown_;
  if (passesKnown) passes = passes_;
  // Only another archive is opened; for the same one `store` stays null and `store_` serves.
  if (!same) {
    if (const archive::Status status = archive::OpenArchive(path, archive::OpenMode::Reading, store);
        !status.ok()) {
      return QStringLiteral("Archive: ") + QString::fromStdString(status.error);
    }
  }
  // A pass is found among the passes at once; otherwise they are found
  // behind the plot, which is drawn first.
  if (choice.pass && !passesKnown) {
    // Searches the store that will serve: the shown one, or the one just opened.
    if (const archive::Status status =
            archive::FindPassSpans(same ? *store_ : *store, archive::kDefaultPassGapSeconds, passes);
        !status.ok()) {
      return QStringLiteral("Archive: ") + QString::fromStdString(status.error);
    }
    passesKnown = true;
  }
  std::optional<plot::TimeRange> limit;
  if (choice.pass) {
    const auto pass = std::find_if(passes.begin(), passes.end(),
                                   [&](const archive::PassSpan& p) { return p.number == *choice.pass; });
    if (pass == passes.end()) {
      return QStringLiteral("Archive: %1 holds no pass %2").arg(shown).arg(*choice.pass);
    }
    // The pass's start and end become the limit of the records read.
    limit = plot::TimeRange{static_cast<double>(pass->start), static_cast<double>(pass->end)};
  }
  if (choice.from || choice.to) {
    // A missing end stands at ±1e18 seconds, so a one-sided range is bounded on one side only.
    const plot::TimeRange asked{choice.from.value_or(-1e18), choice.to.value_or(1e18)};
    // With a pass, the limit is the overlap: pass 1000 to 2000 with From 1500 gives 1500 to 2000.
    limit = limit ? plot::TimeRange{std::max(limit->begin, asked.begin), std::min(limit->end, asked.end)} : asked;
  }
  auto source = std::make_unique<plot::ArchiveSource>(same ? *store_ : *store, limit);
  if (!source->Open()) return QStringLiteral("Archive: ") + QString::fromStdString(source->error());
  // The source opened, but nothing lies inside the limit.
  if (limit && !source->Span()) {
    const QString pass = choice.pass ? QStringLiteral(" in pass %1").arg(*choice.pass) : QString();
    // No range was typed, so the pass alone holds no records.
    if (!choice.from && !choice.to) return QStringLiteral("Archive: %1 holds no sensor or power records%2").arg(shown, pass);
    const auto utc = [](double t) { return QString::fromStdString(archive::IsoUtc(static_cast<int64_t>(t))); };
    return QStringLiteral("Archive: %1 holds no records between %2 and %3%4")
        .arg(shown, choice.from ? utc(*choice.from) : QStringLiteral("its start"),
             choice.to ? utc(*choice.to) : QStringLiteral("its end"), pass);
  }
  // The content over the old source goes first: it may point into it.
  content_.reset();
  archiveSource_ = std::move(source);
  // `store_` is replaced only when a new store was opened.
  if (!same) store_ = std::move(store);
  // Passes known, or found just now, are kept. A new archive without them starts empty, and the
  // timer below starts the search. For the same archive with no passes yet, they are left as they
  // are.
  if (passesKnown) {
    passFinder_->Forget();
    passes_ = std::move(passes);
    passesKnown_ = true;
  } else if (!same) {
    passFinder_->Forget();
    passes_.clear();
    passesKnown_ = false;
  }
  // The finer blocks are read while the coarse ones are shown, so that no
  // zoom or pan waits for the archive, and the passes are found behind the
  // plot; the canvas is drawn again as the blocks come in. Both start once
  // the new plot is drawn (a zero timer comes after the paint the change
  // asks for), so that they share neither the processors nor the server
  // with its first drawing, and once the old source and what it read are
  // gone.
  startPending_ = true;
  // `openings_` counts opens. A timer left from an earlier open, or one firing after the source
  // was dropped, sees a different count or no source and does nothing: opens numbered 5 and 6 in
  // quick succession leave only timer 6 to act.
  QTimer::singleShot(0, this, [this, opened = ++openings_, path] {
    if (opened != openings_ || !archiveSource_) return;
    startPending_ = false;
    archiveSource_->Prefetch(
        [path]() -> std::unique_ptr<archive::ArchiveStore> {
          std::unique_ptr<archive::ArchiveStore> store;
          if (!archive::OpenArchive(path, archive::OpenMode::Reading, store).ok()) return nullptr;
          return store;
        },
        [canvas = canvas_] { QMetaObject::invokeMethod(canvas, [canvas] { canvas->update(); }, Qt::QueuedConnection); });
    // The search starts only when the passes are still unknown and no search is already running.
    if (!passesKnown_ && !passFinder_->Finding()) passFinder_->Find(path);
  });
  // Records the resolved path, so a later ShowsArchive compares against it.
  layout_.source = {plot::SourceChoice::Kind::Archive, path, choice.pass, choice.from, choice.to};
  return {};
}

// Applies the two edits as the archive's range. It returns the message shown on failure, or an
// empty text.
QString PlotsWindow::SetArchiveRange(const QString& from, const QString& to) {
  plot::SourceChoice choice = layout_.source;
  QString why;
  // Empty text means no limit. Once one edit has failed, the other is not read, so the first error
  // is the one reported. To is read with `endOfDay` set and From without it.
  const auto read = [&why](const QString& text, bool endOfDay, const QString& which) -> std::optional<double> {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !why.isEmpty()) return std::nullopt;
    const std::optional<int64_t> seconds = archive::ParseUserTime(trimmed.toStdString(), endOfDay);
    if (!seconds) {
      why = QStringLiteral("%1 \"%2\" is not a time: give it in UTC as 2026-05-01T06:00:00Z, or a date 2026-05-01")
                .arg(which, trimmed);
      return std::nullopt;
    }
    return static_cast<double>(*seconds);
  };
  choice.from = read(from, false, QStringLiteral("From"));
  choice.to = read(to, true, QStringLiteral("To"));
  if (why.isEmpty() && layout_.source.kind != plot::SourceChoice::Kind::Archive) {
    why = QStringLiteral("A time range limits the archive: choose the archive as the source first");
  }
  // Equal times pass this check; only From after To is refused.
  if (why.isEmpty() && choice.from && choice.to && *choice.from > *choice.to) {
    why = QStringLiteral("From is after To: nothing lies between them");
  }
  if (!why.isEmpty()) {
    ShowStatus(why);
    return why;
  }
  const QString failed = SetSource(choice);
  if (!failed.isEmpty()) {
    // The times the user typed stay, to be mended; the source is as it was.
    fromEdit_->setText(from);
    toEdit_->setText(to);
  }
  return failed;
}

// Always false for this session's records.
bool PlotsWindow::ReadingAhead() const {
  return archiveSource_ && (startPending_ || passFinder_->Finding() || archiveSource_->Prefetching() ||
                            archiveSource_->Loading());
}

// The pass finder's result: the pass box is rebuilt with these passes and becomes usable.
void PlotsWindow::PassesFound(std::vector<archive::PassSpan> passes, const QString& failure) {
  passes_ = std::move(passes);
  passesKnown_ = true;
  SyncPassBox();
  if (!failure.isEmpty()) ShowStatus(failure);
}

// Switches the source and rebuilds the content. On failure the boxes are reset to the source still
// shown, and the message is returned.
QString PlotsWindow::SetSource(const plot::SourceChoice& choice) {
  if (choice.kind == plot::SourceChoice::Kind::Archive) {
    if (const QString why = OpenArchive(choice); !why.isEmpty()) {
      SyncSourceBoxes();
      ShowStatus(why);
      return why;
    }
  } else {
    // The content goes before the source it reads. Bumping `openings_` makes a pending start timer
    // do nothing.
    content_.reset();
    archiveSource_.reset();
    store_.reset();
    passFinder_->Forget();
    passes_.clear();
    passesKnown_ = false;
    ++openings_;
    startPending_ = false;
    layout_.source = {};
  }
  MakeContent();
  // The full range comes from the new content, or is 0 to 60 when it has no points.
  history_.SetFull(content_->FullRange().value_or(plot::TimeRange{0, 60}));
  SyncSourceBoxes();
  Changed(false);
  return {};
}

// Makes the source box, the pass box and both edits match `layout_.source`. Times are shown in
// UTC, and the edits are enabled only for the archive.
void PlotsWindow::SyncSourceBoxes() {
  const bool archive = layout_.source.kind == plot::SourceChoice::Kind::Archive;
  const QSignalBlocker blockSource(sourceBox_);
  sourceBox_->setCurrentIndex(archive ? 1 : 0);
  SyncPassBox();
  const auto utc = [](const std::optional<double>& t) {
    return t ? QString::fromStdString(archive::IsoUtc(static_cast<int64_t>(*t))) : QString();
  };
  fromEdit_->setText(utc(layout_.source.from));
  toEdit_->setText(utc(layout_.source.to));
  fromEdit_->setEnabled(archive);
  toEdit_->setEnabled(archive);
}

// Rebuilt from `passes_` each time: row 0 is the whole mission and row i is `passes_[i-1]`, as the
// box's handler expects.
void PlotsWindow::SyncPassBox() {
  const bool archive = layout_.source.kind == plot::SourceChoice::Kind::Archive;
  const QSignalBlocker blockPass(passBox_);
  passBox_->clear();
  passBox_->addItem(QStringLiteral("Whole mission"));
  int current = 0;
  for (const archive::PassSpan& pass : passes_) {
    passBox_->addItem(QStringLiteral("Pass %1  %2 \u2013 %3")
                          .arg(pass.number)
                          .arg(QString::fromStdString(plot::UtcText(static_cast<double>(pass.start))),
                               QString::fromStdString(plot::UtcText(static_cast<double>(pass.end)).substr(11))));
    // The chosen pass's row, or 0 (the whole mission) when no pass matches.
    if (layout_.source.pass == pass.number) current = passBox_->count() - 1;
  }
  passBox_->setCurrentIndex(current);
  // Until the passes are in, the whole mission is all there is to choose.
  passBox_->setEnabled(archive && passesKnown_);
  passBox_->setToolTip(archive && !passesKnown_ ? QStringLiteral("Finding the archive's passes\u2026") : QString());
}

// A row is checked exactly when the current chart shows that channel.
void PlotsWindow::SyncChecks() {
  syncing_ = true;
  const auto& chart = layout_.charts[static_cast<size_t>(current_)].channels;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const bool shown = std::any_of(chart.begin(), chart.end(), [&](const plot::ChannelPlot& c) { return c.channel == channel; });
    channels_->item(channel)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  syncing_ = false;
}

// An index out of range is ignored.
void PlotsWindow::SetCurrentChart(int chart) {
  if (chart < 0 || chart >= static_cast<int>(layout_.charts.size())) return;
  current_ = chart;
  SyncChecks();
  canvas_->SetCurrentChart(chart);
}

// Adding a channel already shown, or removing one not shown, changes nothing. A new channel gets
// the default colour of its place, so the third channel of a chart gets DefaultColour(2). The
// content is rebuilt because the set of series changed.
void PlotsWindow::SetChannel(int channel, bool shown) {
  if (!IsValidChannel(channel)) return;
  auto& channels = layout_.charts[static_cast<size_t>(current_)].channels;
  const auto found = std::find_if(channels.begin(), channels.end(), [&](const plot::ChannelPlot& c) { return c.channel == channel; });
  if (shown && found == channels.end()) channels.push_back({channel, plot::DefaultColour(channels.size())});
  if (!shown && found != channels.end()) channels.erase(found);
  Changed(true);
  SyncChecks();
}

// An empty chart needs no new series, so the content is not rebuilt.
void PlotsWindow::AddChart() {
  layout_.charts.emplace_back();
  SetCurrentChart(static_cast<int>(layout_.charts.size()) - 1);
  Changed(false);
}

// The last chart left is emptied rather than removed. Removing the last of three charts (index 2)
// makes index 1 current.
void PlotsWindow::RemoveChart() {
  if (layout_.charts.size() <= 1) {
    layout_.charts.front().channels.clear();
  } else {
    layout_.charts.erase(layout_.charts.begin() + current_);
    current_ = std::min(current_, static_cast<int>(layout_.charts.size()) - 1);
  }
  SetCurrentChart(current_);
  Changed(true);
}

// Swaps the current chart with its neighbour, and the selection follows it; a move past either end
// is ignored.
void PlotsWindow::MoveChart(int by) {
  const int to = current_ + by;
  if (to < 0 || to >= static_cast<int>(layout_.charts.size())) return;
  std::swap(layout_.charts[static_cast<size_t>(current_)], layout_.charts[static_cast<size_t>(to)]);
  SetCurrentChart(to);
  Changed(false);
}

// With `reload`, the content is rebuilt from the layout and the source before the status is
// refreshed and the canvas repainted.
void PlotsWindow::Changed(bool reload) {
  if (reload) {
    // Whether the old content had any points.
    const bool hadData = content_ && content_->FullRange();
    MakeContent();
    const std::optional<plot::TimeRange> full = content_->FullRange();
    // The first channel with points shows all of them; after that the view
    // and its history stay.
    if (hadData) {
      // If the new content has no points, the old full range stays.
      history_.UpdateFull(full.value_or(history_.full()));
    } else {
      history_.SetFull(full.value_or(plot::TimeRange{0, 60}));
    }
  }
  ShowStatus(Note());
  canvas_->update();
}

// The layout with the current view as its from and to, as saved to files and to the settings.
plot::PlotLayout PlotsWindow::Layout() const {
  plot::PlotLayout layout = layout_;
  layout.from = history_.current().begin;
  layout.to = history_.current().end;
  return layout;
}

// A read error of the archive takes precedence over the count of records left out.
QString PlotsWindow::Note() const {
  // A read failure part-way: the plot shows what could be read.
  if (archiveSource_ && !archiveSource_->error().empty()) {
    return QStringLiteral("Archive: ") + QString::fromStdString(archiveSource_->error());
  }
  const long long without = content_ ? content_->WithoutTime() : 0;
  return without > 0 ? QStringLiteral("%1 records without a receive time are not shown").arg(without) : QString();
}

void PlotsWindow::ShowStatus(const QString& text) { status_->setText(text); }

// The read error, when there is one, is reported in place of a parse error. The first chart
// becomes current, and the layout is remembered at once.
QString PlotsWindow::OpenLayout(const QString& path) {
  std::string error;
  const std::string text = ReadSmallFile(path, error);
  const plot::LayoutReading reading = error.empty() ? plot::ReadLayoutJson(text) : plot::LayoutReading{};
  if (!reading.layout) {
    const QString message = path + QStringLiteral(" is not a plot layout: ") +
                            QString::fromStdString(error.empty() ? reading.error : error);
    ShowStatus(message);
    return message;
  }
  current_ = 0;
  ApplyLayout(*reading.layout, false);
  Remember();
  return {};
}

QString PlotsWindow::SaveLayout(const QString& path) {
  // A layout file is kept and passed on: a server's address goes in without
  // its password, which the server's own ways (~/.pgpass, PGPASSWORD) give.
  plot::PlotLayout layout = Layout();
  layout.source.archivePath = archive::AddressForMessages(layout.source.archivePath);
  const std::string json = plot::LayoutJson(layout);
  // The linked inputs, or none, are passed along with the text to write.
  const OutputResult result = WriteOutputFile(path.toStdString(), links_.inputs ? links_.inputs() : std::vector<std::string>{},
                                              [&](OutputFile& file) { file.Write(json); });
  const QString message = QString::fromStdString(result.StatusText());
  ShowStatus(message);
  return message;
}

// Chooses by extension: .csv with an archive store writes the archive's records; .csv otherwise
// writes this session's visible records; .png and .svg write the picture. Any other extension
// writes nothing.
QString PlotsWindow::Export(const QString& path) {
  const std::vector<std::string> inputs = links_.inputs ? links_.inputs() : std::vector<std::string>{};
  OutputResult result;
  // `store_` is set only while the archive is the source.
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) && store_) {
    const QString message = ExportArchiveCsv(path.toStdString(), inputs);
    ShowStatus(message);
    return message;
  }
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
    const std::vector<int> channels = ShownChannels();
    if (channels.empty()) {
      const QString message = path + QString::fromStdString(std::string(kNotWrittenSuffix)) + QStringLiteral(": no channel is shown");
      ShowStatus(message);
      return message;
    }
    // `own` is used only when no forms link is given, and it is then read from the environment.
    const RegionalForms own = links_.forms ? RegionalForms() : RegionalForms::FromEnvironment();
    const std::string csv = plot::VisibleRecordsCsv(state_, links_.forms ? links_.forms() : own, channels, history_.current());
    result = WriteOutputFile(path.toStdString(), inputs, [&](OutputFile& file) { file.Write(csv); });
  } else if (const std::optional<PictureFormat> format = PictureFormatOf(path)) {
    // The limits are refreshed as the canvas refreshes them, so the picture matches the screen.
    if (links_.limits) content_->SetLimits(links_.limits());
    // The picture is made at the canvas's current size in pixels.
    const QByteArray bytes = PictureBytes(content_->Scene(layout_.charts, history_.current(), kTitle), canvas_->size(), *format);
    result = WriteOutputFile(path.toStdString(), inputs, [&](OutputFile& file) {
      file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    });
  } else {
    const QString message = path + QStringLiteral(" was not written: export to .png, .svg or .csv");
    ShowStatus(message);
    return message;
  }
  const QString message = QString::fromStdString(result.StatusText());
  ShowStatus(message);
  return message;
}

// All the charts' valid channels, each once, in order of first appearance: charts [5, 7] and [7,
// 2] give [5, 7, 2].
std::vector<int> PlotsWindow::ShownChannels() const {
  std::vector<int> channels;
  for (const plot::ChartLayout& chart : layout_.charts) {
    for (const plot::ChannelPlot& c : chart.channels) {
      if (IsValidChannel(c.channel) && std::find(channels.begin(), channels.end(), c.channel) == channels.end()) {
        channels.push_back(c.channel);
      }
    }
  }
  return channels;
}

// The archive's records in view, in the archive export's CSV form.
QString PlotsWindow::ExportArchiveCsv(const std::string& path, std::vector<std::string> inputs) {
  // With the archive counted as an input, IsAnyInput below refuses to write over it.
  inputs.push_back(layout_.source.archivePath);
  archive::ExportRequest request;
  request.format = archive::ExportFormat::Csv;
  // A view wider than the pass or range shown holds records that are not
  // shown: only those of the source's span are written.
  plot::TimeRange view = history_.current();
  if (const std::optional<plot::TimeRange> span = archiveSource_ ? archiveSource_->Span() : std::nullopt) {
    view = {std::max(view.begin, span->begin), std::min(view.end, span->end)};
  }
  // Only whole seconds inside the view are written: 10.2 to 20.8 gives 11 to 20.
  request.range = {static_cast<int64_t>(std::ceil(view.begin)), static_cast<int64_t>(std::floor(view.end))};
  request.channels = ShownChannels();
  const auto text = [](const std::string& t) { return QString::fromLocal8Bit(t.data(), static_cast<qsizetype>(t.size())); };
  if (request.channels.empty()) return text(path + std::string(kNotWrittenSuffix)) + QStringLiteral(": no channel is shown");
  if (IsAnyInput(path, inputs)) return text(OutputResult{OutputOutcome::IsInputFile, path, {}}.StatusText());
  OutputFile file(path);
  long long records = 0;
  const archive::Status status =
      archive::ExportFrames(*store_, request, [&](std::string_view bytes) { return file.Write(bytes); }, records);
  // Not committed, the file is not put in place.
  if (!status.ok()) return text(path + std::string(kNotWrittenSuffix) + ": " + status.error);
  // The export succeeded, but putting the file in place can still fail.
  if (const std::error_code error = file.Commit()) return text(NotWrittenText(path, error));
  return text(OutputResult{OutputOutcome::Written, path, {}}.StatusText());
}

// The layout is stored with its current view, as Layout gives it.
void PlotsWindow::Remember() {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("plots/geometry"), saveGeometry());
  settings.setValue(QStringLiteral("plots/layout"), QString::fromStdString(plot::LayoutJson(Layout())));
}

// The folder last used, or the home folder when none is set or it is no longer a directory; the
// save questions suggest a file name inside it.
PlotsWindow::FileQuestion PlotsWindow::Question(FileAsk ask) const {
  QString folder = UserSettings().value(QStringLiteral("plots/folder")).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  const QString layoutFilter = QStringLiteral("Plot layout (*.json)");
  switch (ask) {
    case FileAsk::OpenLayout:
      return {ask, false, QStringLiteral("Open plot layout"), layoutFilter, folder};
    case FileAsk::SaveLayout:
      return {ask, true, QStringLiteral("Save plot layout"), layoutFilter, QDir(folder).filePath(QStringLiteral("plot layout.json"))};
    case FileAsk::Export:
      break;
  }
  return {ask, true, QStringLiteral("Export plots"),
          QStringLiteral("PNG picture (*.png);;SVG picture (*.svg);;CSV file (*.csv)"),
          QDir(folder).filePath(QStringLiteral("plots.png"))};
}

// A linked `askPath` replaces the file dialogs. A chosen path's folder is remembered for the next
// question.
QString PlotsWindow::AskPath(const FileQuestion& question) {
  QString path;
  if (links_.askPath) {
    path = links_.askPath(question);
  } else if (question.save) {
    path = QFileDialog::getSaveFileName(this, question.title, question.suggested, question.filter);
  } else {
    path = QFileDialog::getOpenFileName(this, question.title, question.suggested, question.filter);
  }
  if (!path.isEmpty()) UserSettings().setValue(QStringLiteral("plots/folder"), QFileInfo(path).absolutePath());
  return path;
}

void PlotsWindow::showEvent(QShowEvent* event) {
  // Over the window that opened it, wherever that stands.
  if (!placed_ && parentWidget() != nullptr) {
    const QRect over = parentWidget()->window()->frameGeometry();
    move(over.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  placed_ = true;
  QWidget::showEvent(event);
}

void PlotsWindow::closeEvent(QCloseEvent* event) {
  // The layout and geometry are stored each time the window closes, not only when it is destroyed.
  Remember();
  QWidget::closeEvent(event);
}

}  // namespace kestavon::plots_window
