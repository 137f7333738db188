// The main window: the 24 channel cells in two groups, the beacon, on-board
// time and receive time fields, the channel chart, the status line, position
// field and record scroll bar, the snapshot button and the menus.
//
// The window owns the telemetry of the run. Its widgets keep the object names
// that layout tables and users' scripts know (Option1, HScroll1, Text4, ...);
// the members and handlers say what they are. The handlers delegate: the
// cells to ChannelCells, the
// navigation arithmetic to navigation.h, the chart to DrawChart, the reports
// to report_ui through ReportControls, and the window's side of a load to
// LoadView, which shows how a load goes.
#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_batch.h"
#include "decode/frame_decoder.h"
#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "reports/output_file.h"
#include "reports/tlm_report.h"
#include "viewer/live/connect_dialog.h"
#include "viewer/window/info_window.h"
#include "viewer/window/open_dialog.h"
#include "viewer/window/status_line.h"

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

namespace plots_window {
class PlotsWindow;
}
class ChannelCells;
class ChannelChart;
class LoadView;
class ReportControls;
class WindowLimits;

// The status text of a report, CSV or snapshot command chosen while files
// are being read; nothing is written then.
inline const QString kBusyReadingText = QStringLiteral("files are being read, nothing was written");

class AlertSender;
class BackgroundForwarding;
class ForwardingDialog;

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
    // A line of text asked for with `label`, starting from `text`; nothing
    // when cancelled. Empty means the real input dialog.
    std::function<std::optional<QString>(const QString& label, const QString& text)> askText;
    // --limits FILE; empty means limits.conf beside the program, else the
    // user's own.
    std::string limitsPath;
    // How long a load runs before its progress bar and Cancel button appear.
    int loadProgressAfterMs = 500;
    // Whether OpenFiles puts its batch in the recent batches: a picture a
    // script takes (kestavon --snapshot) is no batch the user opened.
    bool rememberBatches = true;
  };

  Form1();
  explicit Form1(Options options, QWidget* parent = nullptr);
  ~Form1() override;

  TelemetryState& State() { return state_; }
  // The window's picture as the snapshot button takes it, written as a PNG
  // to pngPath (kestavon --snapshot).
  OutputResult SavePictureAs(const std::string& pngPath);
  const RegionalForms& Forms() const { return forms_; }

  // The channel every load and every new connection selects (the option
  // button Option1(5)).
  static constexpr int kDefaultChannel = 5;

  // Start-up and the handlers of the window's events.
  void SetChannelLabels();
  void OnChannelSelected(int index);
  void OnScroll();
  void ShowRecord(int n);
  void RefreshAfterLoad();
  void OnBarsToggled();
  void OnOpenKissFile();
  void OnOpenServerLog();
  void OnExit();
  void OnWriteTlmFile();
  void OnWriteCsvFile();
  void OnInfo();
  void OnSnapshot();
  void OnConnectTnc();
  void OnDisconnect();
  // Empties the records, the beacon and the receive time, after asking when
  // there are records to lose. Files, settings and the chosen channel stay.
  void OnClearRecords();
  // The Archive menu: the latest batch into the mission archive, every batch
  // from now on (kept in kestavon.ini), and what the archive holds.
  void OnArchiveAddBatch();
  void OnArchiveKeepToggled(bool keep);
  void OnArchiveInfo();
  // Archive → Station name…: the name the window's adds are kept under.
  void OnArchiveStation();
  // Archive → Forwarding…: the servers the archived frames go to, and the
  // outbox's state.
  void OnArchiveForwarding();
  ForwardingDialog* Forwarding() const;
  // View → Plots…: the Plots window over this session's records.
  void OnPlots();
  // Archive → Plots of the archive…: the Plots window over the archive.
  void OnArchivePlots();
  plots_window::PlotsWindow* Plots() const;

  // The record keys (Left/Right, Page Up/Page Down, Home/End) ask for a
  // position; it is clamped to the scroll bar's range and shown through
  // OnScroll, as a move of the scroll bar is. Nothing happens while the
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
  QCheckBox* BarsCheck() const { return barsCheck_; }
  QPushButton* SnapshotButton() const { return snapshotButton_; }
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
  // Paints a channel chosen or a record moved to by the user while a batch
  // is read.
  void ShowChoiceDuringLoad();
  // The 24 cells as shown: captions, units and the values of the record on
  // show (none before the first record and after an open command).
  ChannelGrid ShownGrid() const;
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
  // The sender of live alarms' alerts, when kestavon.ini asks for any.
  void StartAlerts();
  // File → Recent batches as the user's settings list them now.
  void ShowRecentBatches();
  // Remembers the batch about to be read for File → Recent batches.
  void RememberRecent(const std::vector<std::string>& paths,
                      const std::function<CaptureKind(const std::string&)>& kindOf);
  void BuildArchiveMenu(QMenu* menu);
  void ReloadPlots();

  TelemetryState state_;
  RegionalForms forms_;
  // Every batch's frames go to it; it carries the frame buffer over from
  // file to file and batch to batch.
  FrameDecoder decoder_{state_, forms_};
  OpenFileDialog openDialog_;
  std::function<void(const QString&)> messageBox_;
  std::function<void(const QString&)> notice_;
  std::function<bool(const QString&)> ask_;
  std::function<void()> quit_;
  bool rememberBatches_ = true;
  AskConnectChoice connectDialog_;
  std::function<std::optional<QString>(const QString&, const QString&)> askText_;
  std::unique_ptr<LiveConnection> live_;
  // The alerts of live alarms (alerts/command, alerts/webhook in
  // kestavon.ini), made at the first connection that has any; loads send none.
  std::unique_ptr<AlertSender> alerts_;
  bool closing_ = false;  // the window's widgets are going: alerts say on stderr alone
  // Sends what waits in the archive's outbox while forwarding is on.
  std::unique_ptr<BackgroundForwarding> forwarding_;
  QPointer<ForwardingDialog> forwardingDialog_;

  std::string currentFile_;
  std::vector<std::string> batchInputs_;  // the files of the latest batch, which no output replaces
  QPointer<plots_window::PlotsWindow> plots_;
  std::string imagePath_;
  QPointer<InfoWindow> info_;
  int selectedChannel_ = 0;
  int scrollMaximum_ = 1;
  // The value fields were emptied by an open command and no record has been
  // shown since; the next channel selection shows the record again.
  bool valuesCleared_ = false;
  int shownRecord_ = 0;  // the record whose values the cells show; 0 for none
  bool refreshing_ = false;  // RefreshAfterLoad is running
  BatchOutcome lastBatch_;

  QWidget* client_ = nullptr;
  std::unique_ptr<ChannelCells> cells_;
  std::unique_ptr<LoadView> load_;
  QGroupBox* chartFrame_ = nullptr;
  QGroupBox* sensorGroup_ = nullptr;
  QGroupBox* powerGroup_ = nullptr;
  QLineEdit* obcTimeField_ = nullptr;
  QPlainTextEdit* beaconField_ = nullptr;
  QLabel* rxTimeLabel_ = nullptr;
  ChannelChart* chart_ = nullptr;
  QCheckBox* barsCheck_ = nullptr;
  QPushButton* snapshotButton_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  QLineEdit* positionField_ = nullptr;
  QScrollBar* recordScroll_ = nullptr;
  QListWidget* fileList_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QLabel* snapshotCanvas_ = nullptr;
  WindowLimits* limits_ = nullptr;  // owned as a child of the window
  QAction* keepArchive_ = nullptr;
};

}  // namespace kestavon
