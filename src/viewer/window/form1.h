// The main window: the 24 channel cells in two groups, the beacon, on-board
// time and receive time fields, the channel chart, the status line, position
// field and record scroll bar, the snapshot button and the menus.
//
// The window owns the telemetry of the run. The handlers keep the names of
// the events they handle and delegate: the cells to ChannelCells, the
// navigation arithmetic to navigation.h, the chart to DrawChart, the reports
// to report_ui through ReportControls, and the window's side of a load to
// LoadLink, through which the readers report while they read.
#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_batch.h"
#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "viewer/live/connect_dialog.h"
#include "viewer/window/info_window.h"
#include "viewer/window/open_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace kestavon {

namespace plots {
class PlotsWindow;
}
class ChannelCells;
class ChannelChart;
class LoadLink;
class ReportControls;
class WindowLimits;

// The status text of a report, CSV or snapshot command chosen while files
// are being read; nothing is written then.
inline const QString kBusyReadingText = QStringLiteral("files are being read, nothing was written");

class Form1 : public QMainWindow {
 public:
  struct Options {
    RegionalForms forms = RegionalForms::FromEnvironment();
    // The folder of the running program (conf.ini, default image path);
    // empty means the application's own folder. The user's conf.ini and
    // pictures folder come from the environment.
    QString programFolder;
    // Stand-ins for the user: the file-open dialog, the OK-only message box,
    // the notice after a batch (which must not hold up the window) and the
    // end of the program. Empty means the real ones.
    OpenFileDialog openDialog;
    std::function<void(const QString&)> messageBox;
    std::function<void(const QString&)> notice;
    // A yes/no question; true for yes.
    std::function<bool(const QString&)> ask;
    std::function<void()> quit;
    // The connect dialog; empty means the real one.
    AskConnectChoice connectDialog;
    // --limits FILE; empty means limits.conf beside the program, else the
    // user's own.
    std::string limitsPath;
  };

  Form1();
  explicit Form1(Options options, QWidget* parent = nullptr);
  ~Form1() override;

  TelemetryState& State() { return state_; }
  const RegionalForms& Forms() const { return forms_; }

  // Start-up and the handlers of the window's events.
  void SetChannelLabels();
  void Option1_Click(int index);
  void HScroll1_Change();
  void ShowRecord(int n);
  void RefreshAfterLoad();
  void Check1_Click();
  void MenuFileOpen_Click();
  void MnuOpenServerlog_Click();
  void MenuFileExit_Click();
  void WriteTLMFile_Click();
  void WriteCSVFile_Click();
  void MnuInfo_Click();
  void Command1_Click();
  void MnuConnectTnc_Click();
  void MnuDisconnect_Click();
  // Empties the records, the beacon and the receive time, after asking when
  // there are records to lose. Files, settings and the chosen channel stay.
  void MnuClearRecords_Click();
  // The Archive menu: the latest batch into the mission archive, every batch
  // from now on (kept in kestavon.ini), and what the archive holds.
  void MnuArchiveAdd_Click();
  void MnuArchiveKeep_Toggled(bool keep);
  void MnuArchiveInfo_Click();
  // View → Plots…: the Plots window over this session's records.
  void MnuPlots_Click();
  // Archive → Plots of the archive…: the Plots window over the archive.
  void MnuArchivePlots_Click();
  plots::PlotsWindow* Plots() const;

  // The record keys (Left/Right, Page Up/Page Down, Home/End) ask for a
  // position; it is clamped to the scroll bar's range and shown through
  // HScroll1_Change, as a move of the scroll bar is. Nothing happens while the
  // scroll bar is disabled (before the first file).
  void MoveToRecord(int position);

  // The shared body of the two open commands.
  void OpenCaptureFiles(const QString& filterText, CaptureKind kind);
  // Reads `paths` as one batch in sorted order, as if they had been chosen in
  // the dialog; `kindOf` picks each file's reader. Does nothing while a batch
  // is being read.
  void OpenFiles(std::vector<std::string> paths,
                 std::function<CaptureKind(const std::string&)> kindOf);
  bool Loading() const;
  // The live session with a TNC, while there is one.
  const LiveConnection* Live() const { return live_.get(); }
  const BatchOutcome& LastBatch() const { return lastBatch_; }

  // What the reports read back.
  const ChannelCells& Cells() const { return *cells_; }
  QString ChannelCaption(int channel) const;
  QString ChannelValueText(int channel) const;
  QString ChannelUnit(int channel) const;
  const std::string& CurrentFile() const { return currentFile_; }
  const std::string& ImagePath() const { return imagePath_; }
  int SelectedChannel() const { return selectedChannel_; }
  QCheckBox* Check1() const { return check1_; }
  QPushButton* Command1() const { return command1_; }
  QWidget* ClientArea() const { return client_; }
  ChannelChart* Chart() const { return chart_; }
  WindowLimits& Limits() const { return *limits_; }
  // The record scroll bar's maximum as the window set it; the scroll bar
  // itself never goes below its minimum 1.
  int ScrollMaximum() const { return scrollMaximum_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildLayout();
  // The record keys and the Tab order.
  void BuildKeyboard();
  void LoadSettings(const QString& programFolder);
  // Empties the 24 value fields, as an open command does first.
  void ClearValues();
  void SetScrollMaximum(int maximum);
  // The scroll bar's range and the position text for the list of `channel`;
  // nothing for a channel outside 0..23.
  void SetScrollRange(int channel);
  ReportControls Reports() const;
  // True (and the status line says why) while a batch is being read.
  bool RefuseDuringLoad();
  void RunBatch(const std::vector<std::string>& sortedPaths,
                std::function<CaptureKind(const std::string&)> kindOf);
  // The batch's per-file counts on the status line's tooltip, and the notice
  // when something was not read or not stored.
  void ShowLoadSummary();
  void LiveUpdate();
  void DisconnectBeforeFiles();
  void ShowConnectionMenu();
  // File → Recent batches as the user's settings list them now.
  void ShowRecentBatches();
  // Remembers the batch about to be read for File → Recent batches.
  void RememberRecent(const std::vector<std::string>& paths,
                      const std::function<CaptureKind(const std::string&)>& kindOf);
  void BuildArchiveMenu(QMenu* menu);
  void ReloadPlots();

  TelemetryState state_;
  RegionalForms forms_;
  OpenFileDialog openDialog_;
  std::function<void(const QString&)> messageBox_;
  std::function<void(const QString&)> notice_;
  std::function<bool(const QString&)> ask_;
  std::function<void()> quit_;
  AskConnectChoice connectDialog_;
  std::unique_ptr<LiveConnection> live_;

  std::string currentFile_;
  std::vector<std::string> batchInputs_;  // the files of the latest batch, which no output replaces
  QPointer<plots::PlotsWindow> plots_;
  std::string imagePath_;
  QPointer<InfoWindow> info_;
  int selectedChannel_ = 0;
  int scrollMaximum_ = 1;
  // The value fields were emptied by an open command and no record has been
  // shown since; the next channel selection shows the record again.
  bool valuesCleared_ = false;
  BatchOutcome lastBatch_;

  QWidget* client_ = nullptr;
  std::unique_ptr<ChannelCells> cells_;
  std::unique_ptr<LoadLink> load_;
  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QGroupBox* frame3_ = nullptr;
  QLineEdit* text6_ = nullptr;
  QPlainTextEdit* text5_ = nullptr;
  QLabel* label5_ = nullptr;
  ChannelChart* chart_ = nullptr;
  QCheckBox* check1_ = nullptr;
  QPushButton* command1_ = nullptr;
  QLineEdit* text4_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QScrollBar* hscroll1_ = nullptr;
  QListWidget* list3_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QLabel* picture2_ = nullptr;
  WindowLimits* limits_ = nullptr;  // owned as a child of the window
  QAction* keepArchive_ = nullptr;
};

}  // namespace kestavon
