// The Plots window: any number of charts stacked on one UTC time axis, over
// this session's records or over the mission archive (whole, or one pass of
// its pass list). A channel list adds channels to the chart picked
// (by check); charts are added, removed and moved; zoom and pan move all
// charts together (PlotCanvas). Layouts are opened and saved as JSON and the
// last one comes back with the window, as does the window's size (the
// user's kestavon.ini); it opens centred on the main window, scrolls below
// its minimum size, and its file dialogs start in the folder chosen last.
// Export writes the visible range as PNG, SVG or CSV.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_queries.h"
#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "limits/channel_limits.h"
#include "plot/plot_layout.h"
#include "plot/view_history.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolBar;

namespace kestavon::archive {
class ArchiveStore;
}
namespace kestavon::plot {
class ArchiveSource;
}

namespace kestavon::plots_window {

class PassFinder;
class PlotCanvas;
class PlotContent;

class PlotsWindow : public QWidget {
 public:
  enum class FileAsk { OpenLayout, SaveLayout, Export };
  // What one of the window's file dialogs asks: its title, the file types,
  // and where it starts (the folder last chosen in any of them, with a
  // suggested name for a new file).
  struct FileQuestion {
    FileAsk ask = FileAsk::Export;
    bool save = true;
    QString title;
    QString filter;
    QString suggested;
  };
  struct Links {
    // Moves the main window to record n (1-based) of the session.
    std::function<void(int record)> showRecord;
    // The files of the latest batch, which no export may replace.
    std::function<std::vector<std::string>()> inputs;
    // Asks the user for a path to open or save (empty when cancelled); empty
    // means the real dialogs.
    std::function<QString(const FileQuestion&)> askPath;
    // The archive the window's Archive menu uses (its path as bytes).
    std::function<std::string()> archivePath;
    // The limits in force, drawn on the charts; none without.
    std::function<LimitsTable()> limits;
    // The forms the session's texts were written in (on-board times are
    // read back from them for CSV); the user's locale's without.
    std::function<const RegionalForms&()> forms;
  };
  PlotsWindow(const TelemetryState& state, Links links, QWidget* parent = nullptr);
  ~PlotsWindow() override;

  // Reads the session's records again (after a load, as live frames come
  // in), keeping the view and its history.
  void Reload();

  // Shows this session's records, or the archive's (choice.archivePath, or
  // the window's archive when empty; one pass when choice.pass). Returns
  // why the archive cannot be shown, and then keeps the source it had.
  QString SetSource(const plot::SourceChoice& choice);
  // Limits the archive shown to the records received from..to: ISO 8601
  // UTC times ("2026-05-01T06:00:00Z", a blank for the T, or a date alone:
  // its first second for from, its last for to), either empty for an open
  // end. Returns why they were not taken (a text that is no time, from
  // after to, no records in that range, this session shown); the source
  // then stays as it was.
  QString SetArchiveRange(const QString& from, const QString& to);
  // The passes of the archive shown (none for this session's records).
  const std::vector<archive::PassSpan>& Passes() const { return passes_; }
  // True while the archive's passes are being found or its finer blocks
  // read ahead (the pass list fills, and the charts are drawn again, when
  // they are in).
  bool ReadingAhead() const;

  // The charts and colours shown, with the view's range.
  plot::PlotLayout Layout() const;
  plot::ViewHistory& View() { return history_; }
  PlotCanvas* Canvas() const { return canvas_; }
  int CurrentChart() const { return current_; }
  void SetCurrentChart(int chart);
  // Adds or takes away a channel of the current chart (as its check does).
  void SetChannel(int channel, bool shown);
  void AddChart();
  void RemoveChart();
  void MoveChart(int by);  // -1 up, +1 down

  // These return the status text they also show (empty for success where
  // there is nothing to say).
  QString OpenLayout(const QString& path);
  QString SaveLayout(const QString& path);
  QString Export(const QString& path);  // .png, .svg or .csv
  QString Note() const;
  FileQuestion Question(FileAsk ask) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The window's controls, made in this order (which is also the order the
  // Tab key moves through them).
  void Build();
  QToolBar* BuildToolBar();
  QHBoxLayout* BuildSourceRow();
  void BuildChannelList();
  void BuildCanvas();
  // The tool bar, the source row, the channels beside the charts and the
  // status line, in a scroll area.
  void Arrange(QToolBar* toolbar, QHBoxLayout* sourceRow);
  // Asks with the dialog (or links_.askPath) and remembers the folder chosen.
  QString AskPath(const FileQuestion& question);
  void ApplyLayout(const plot::PlotLayout& layout, bool keepView, bool restoring = false);
  void SyncChecks();
  void Changed(bool reload);
  void Remember();
  void ShowStatus(const QString& text);
  // A new content over the source chosen.
  void MakeContent();
  // With `shown`, the source shown before: an archive at the same place
  // keeps its connection and passes.
  QString OpenArchive(const plot::SourceChoice& choice, const plot::SourceChoice* shown = nullptr);
  // The archive `choice` names (the default one when it names none).
  std::string ArchivePathOf(const plot::SourceChoice& choice) const;
  // Whether the archive at `path` is `shown`, open and read without a
  // failure; and whether `choice` is also the pass and range shown.
  bool ShowsArchiveAt(const std::string& path, const plot::SourceChoice& shown) const;
  bool ShowsArchive(const plot::SourceChoice& choice, const plot::SourceChoice& shown) const;
  void SyncSourceBoxes();
  void SyncPassBox();
  // The passes found behind the plot (PassFinder).
  void PassesFound(std::vector<archive::PassSpan> passes, const QString& failure);
  QString ExportArchiveCsv(const std::string& path, std::vector<std::string> inputs);
  // Every channel of every chart, each once.
  std::vector<int> ShownChannels() const;

  const TelemetryState& state_;
  Links links_;
  plot::PlotLayout layout_;
  plot::ViewHistory history_;
  std::unique_ptr<PlotContent> content_;
  // The archive, while it is the source.
  std::unique_ptr<archive::ArchiveStore> store_;
  std::unique_ptr<plot::ArchiveSource> archiveSource_;
  std::vector<archive::PassSpan> passes_;
  bool passesKnown_ = false;  // passes_ are the archive's (not still being found)
  // The reading ahead and the finding of passes of the archive opened last
  // wait for its first drawing; `openings_` tells a later opening's start
  // from an earlier one's.
  bool startPending_ = false;
  int openings_ = 0;
  std::unique_ptr<PassFinder> passFinder_;
  QComboBox* sourceBox_ = nullptr;
  QComboBox* passBox_ = nullptr;
  QLineEdit* fromEdit_ = nullptr;
  QLineEdit* toEdit_ = nullptr;
  int current_ = 0;
  PlotCanvas* canvas_ = nullptr;
  QListWidget* channels_ = nullptr;
  QLabel* status_ = nullptr;
  bool syncing_ = false;
  bool placed_ = false;  // centred on the main window when first shown
};

}  // namespace kestavon::plots_window
