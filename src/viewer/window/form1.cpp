#include "viewer/window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>

#include "alerts/alert_sender.h"
#include "decode/channel_table.h"
#include "viewer/window/settings_file.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/limits/window_limits.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/window_look.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form1_archive.h"
#include "viewer/window/load_view.h"
#include "viewer/window/navigation.h"
#include "viewer/window/recent_batches.h"
#include "viewer/window/report_controls.h"
#include "viewer/window/settings_places.h"
#include "viewer/window/window_forwarding.h"

namespace kestavon {

using namespace look;

Form1::Form1() : Form1(Options{}) {}

Form1::Form1(Options options, QWidget* parent)
    : QMainWindow(parent),
      forms_(std::move(options.forms)),
      openDialog_(std::move(options.openDialog)),
      messageBox_(std::move(options.messageBox)),
      notice_(std::move(options.notice)),
      ask_(std::move(options.ask)),
      quit_(std::move(options.quit)),
      rememberBatches_(options.rememberBatches),
      connectDialog_(std::move(options.connectDialog)),
      askText_(std::move(options.askText)) {
  forwarding_ = std::make_unique<BackgroundForwarding>([] { return WindowArchivePath(); });
  if (!openDialog_) {
    openDialog_ = [this](const QString& filter) { return ShowOpenDialog(this, filter, LastOpenFolder()); };
  }
  if (!messageBox_) {
    messageBox_ = [this](const QString& text) {
      QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, this);
      box.exec();
    };
  }
  if (!notice_) {
    notice_ = [this](const QString& text) {
      auto* box = new QMessageBox(QMessageBox::Information, kProgramTitle, text, QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setModal(false);
      box->show();
    };
  }
  if (!ask_) {
    ask_ = [this](const QString& text) {
      return QMessageBox::question(this, kProgramTitle, text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
  if (!connectDialog_) connectDialog_ = AskForConnection;
  if (!quit_) {
    quit_ = [] {
      QApplication::closeAllWindows();
      QCoreApplication::quit();
    };
  }

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kestavon Telemetry Decoder (QQ9QQ)"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont(8.25, false));
  setPalette(LightPalette(palette(), kWindowGrey));
  setAcceptDrops(true);

  BuildMenus();
  BuildLayout();
  BuildKeyboard();
  limits_ = new WindowLimits({this, cells_->Values(), cells_->Options(), chart_, &state_, notice_,
                              [this] { return batchInputs_; }},
                             QFile::encodeName(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                               : options.programFolder)
                                 .toStdString(),
                             options.limitsPath);
  limits_->AddMenu(menuBar());
  load_ = std::make_unique<LoadView>(LoadView::Fields{statusLine_, positionField_, beaconField_, client_, options.loadProgressAfterMs});
  decoder_.AddListener(load_.get());
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // Start-up: captions and units, the settings file, then the hidden canvas.
  SetChannelLabels();
  LoadSettings(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : options.programFolder);
  snapshotCanvas_->setVisible(false);
}

Form1::~Form1() {
  // Alerts still queued or posted are dropped and said, without waiting.
  closing_ = true;
  alerts_.reset();
  // What is not delivered yet waits in the archive's outbox.
  forwarding_.reset();
}

void Form1::LoadSettings(const QString& programFolder) {
  const Settings settings = kestavon::LoadSettings(UserSettingsPlaces(programFolder));
  imagePath_ = settings.imagePath;
  if (settings.snapshotButtonShown) snapshotButton_->setVisible(*settings.snapshotButtonShown);
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The snapshot canvas always covers the whole client area.
  snapshotCanvas_->setGeometry(0, 0, client_->width(), client_->height());
}

void Form1::closeEvent(QCloseEvent* event) {
  if (Loading()) {
    // As Exit during a load: the load ends at its next event pass, then the
    // program.
    load_->RequestStop();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void Form1::SetChannelLabels() { cells_->SetLabels(); }

void Form1::ClearValues() {
  cells_->ClearValues();
  shownRecord_ = 0;
  valuesCleared_ = true;
}

void Form1::SetScrollMaximum(int maximum) {
  scrollMaximum_ = maximum;
  // Lowering the maximum below the position moves the position down, which
  // the scroll bar reports as a change like any other move.
  recordScroll_->setMaximum(std::max(maximum, recordScroll_->minimum()));
}

void Form1::SetScrollRange(int channel) {
  const std::optional<ScrollRange> range = RangeOfChannel(state_, channel);
  if (!range) return;
  SetScrollMaximum(range->maximum);
  positionField_->setText(QString::fromStdString(PositionText(recordScroll_->value(), range->countText)));
}

void Form1::OnChannelSelected(int index) {
  selectedChannel_ = index;
  if (!IsValidChannel(index)) return;
  const QString unit = cells_->UnitText(index);
  QString caption = cells_->CaptionText(index);
  if (!unit.isEmpty()) caption += QStringLiteral(" (") + unit + QLatin1Char(')');
  chartFrame_->setTitle(caption);
  cells_->ClearOthers(index);
  SetScrollRange(index);
  cells_->MarkSelected(index);
  chart_->SetValueUnit(unit);
  DrawChart(*chart_, state_, index, barsCheck_->isChecked());
  limits_->ChannelSelected(index);
  ShowChoiceDuringLoad();
  // An open command empties the value fields before its dialog; when it read
  // nothing, the chart, position and times still show the record, so a
  // selection fills the fields from it again. Otherwise a selection leaves
  // the fields alone.
  if (valuesCleared_ && recordScroll_->isEnabled()) ShowRecord(recordScroll_->value());
}

void Form1::OnScroll() {
  SetScrollRange(selectedChannel_);
  ShowRecord(recordScroll_->value());
  ShowChoiceDuringLoad();
}

void Form1::ShowChoiceDuringLoad() {
  // Between two files the window paints only at its next event pass, which
  // may come after the refresh of the next file: the user's choice would
  // never be seen. It is painted now; the refresh's own choice is not.
  if (Loading() && !refreshing_) client_->repaint();
}

void Form1::ShowRecord(int n) {
  const ShownRecord shown = RecordAt(state_, forms_, n);
  cells_->ShowValues(shown.values);
  shownRecord_ = n;
  valuesCleared_ = false;
  rxTimeLabel_->setText(FromWindows1252(shown.rxTime));
  obcTimeField_->setText(QStringLiteral("OBC Time: ") + FromWindows1252(shown.obcTime));
  limits_->ShowRecord(n);
}

void Form1::RefreshAfterLoad() {
  const QScopedValueRollback<bool> refreshing(refreshing_, true);
  limits_->Update(false);
  recordScroll_->setEnabled(true);
  load_->SetBusyPointer(false);
  SetScrollMaximum(state_.PowerCountValue());
  OnChannelSelected(kDefaultChannel);
  cells_->Option(kDefaultChannel)->setChecked(true);
  OnScroll();
  ReloadPlots();
}

void Form1::OnBarsToggled() { DrawChart(*chart_, state_, selectedChannel_, barsCheck_->isChecked()); }

void Form1::OnOpenKissFile() { OpenCaptureFiles(kKissFilter, CaptureKind::Kiss); }

void Form1::OnOpenServerLog() { OpenCaptureFiles(kServerLogFilter, CaptureKind::ServerLog); }

void Form1::OnExit() {
  if (Loading()) {
    // The running batch ends at its next event pass, then the program.
    load_->RequestStop();
    return;
  }
  quit_();
}

ReportControls Form1::Reports() const {
  return ReportControls({cells_.get(), statusLine_, barsCheck_, snapshotButton_, client_});
}

bool Form1::RefuseDuringLoad() {
  // A report, CSV or snapshot of a half-read batch would look complete.
  if (!Loading()) return false;
  statusLine_->setText(kBusyReadingText);
  return true;
}

void Form1::OnWriteTlmFile() {
  if (RefuseDuringLoad()) return;
  ReportControls reports = Reports();
  RunWriteTlm(reports, currentFile_, batchInputs_, ShownGrid());
}

void Form1::OnWriteCsvFile() {
  if (RefuseDuringLoad()) return;
  ReportControls reports = Reports();
  RunWriteCsv(reports, currentFile_, batchInputs_, state_, forms_);
}

void Form1::OnInfo() { ShowInfoWindow(info_); }

void Form1::OnSnapshot() {
  if (RefuseDuringLoad()) return;
  ReportControls reports = Reports();
  RunSaveSnapshot(reports, currentFile_, batchInputs_, imagePath_);
}

OutputResult Form1::SavePictureAs(const std::string& pngPath) {
  ReportControls reports = Reports();
  return SaveWindowPng(reports, pngPath, batchInputs_);
}

ChannelGrid Form1::ShownGrid() const {
  return shownRecord_ > 0 ? DisplayedGrid(state_, forms_, shownRecord_) : ClearedGrid();
}

bool Form1::Loading() const { return load_->Loading(); }

QString Form1::ChannelCaption(int channel) const { return cells_->CaptionText(channel); }
QString Form1::ChannelValueText(int channel) const { return cells_->ValueText(channel); }
QString Form1::ChannelUnit(int channel) const { return cells_->UnitText(channel); }

}  // namespace kestavon
