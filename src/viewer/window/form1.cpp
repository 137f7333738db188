#include "viewer/window/form1.h"

#include "viewer/report_ui/report_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>

#include "decode/channel_table.h"
#include "reports/settings.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/shared/window_look.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

using namespace look;

Form1::Form1() : Form1(Options{}) {}

Form1::Form1(Options options, QWidget* parent)
    : QMainWindow(parent),
      forms_(std::move(options.forms)),
      context_{state_, forms_, *this},
      openDialog_(std::move(options.openDialog)),
      messageBox_(std::move(options.messageBox)),
      quit_(std::move(options.quit)) {
  if (!openDialog_) {
    openDialog_ = [this](const QString& filter) { return ShowOpenDialog(this, filter); };
  }
  if (!messageBox_) {
    messageBox_ = [this](const QString& text) {
      QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, this);
      box.exec();
    };
  }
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
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWindowGrey);
  palette.setColor(QPalette::Button, kWindowGrey);
  setPalette(palette);
  setAcceptDrops(true);

  BuildMenus();
  BuildLayout();
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  // Start-up: captions and units, the settings file, then the hidden canvas.
  SetChannelLabels();
  LoadSettings(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : options.programFolder);
  picture2_->setVisible(false);
}

Form1::~Form1() {
  if (busy_) QApplication::restoreOverrideCursor();
}

void Form1::LoadSettings(const QString& programFolder) {
  const Settings settings = kestavon::LoadSettings(QFile::encodeName(programFolder).toStdString());
  imagePath_ = settings.imagePath;
  if (settings.snapshotButtonShown) command1_->setVisible(*settings.snapshotButtonShown);
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The snapshot canvas always covers the whole client area.
  picture2_->setGeometry(0, 0, client_->width(), client_->height());
}

void Form1::SetChannelLabels() {
  for (int i = 0; i < kChannelCount; ++i) {
    option1_[static_cast<size_t>(i)]->setText(FromWindows1252(Channel(i).caption));
  }
  for (int i = 0; i < kChannelCount; ++i) {
    label2_[static_cast<size_t>(i)]->setText(FromWindows1252(Channel(i).unit));
  }
}

void Form1::SetScrollMaximum(int maximum) {
  scrollMaximum_ = maximum;
  // Lowering the maximum below the position moves the position down, which
  // the scroll bar reports as a change like any other move.
  hscroll1_->setMaximum(std::max(maximum, hscroll1_->minimum()));
}

void Form1::ShowPosition(const std::string& countText) {
  text2_->setText(QStringLiteral("#%1 / %2").arg(hscroll1_->value()).arg(QString::fromStdString(countText)));
}

void Form1::Option1_Click(int index) {
  selectedChannel_ = index;
  if (!IsValidChannel(index)) return;
  const QString unit = label2_[static_cast<size_t>(index)]->text();
  QString caption = option1_[static_cast<size_t>(index)]->text();
  if (!unit.isEmpty()) caption += QStringLiteral(" (") + unit + QLatin1Char(')');
  frame1_->setTitle(caption);
  for (int j = 0; j < kChannelCount; ++j) {
    if (j == index) continue;
    SetColour(text1_[static_cast<size_t>(j)], QPalette::Base, kWhite);
    option1_[static_cast<size_t>(j)]->setChecked(false);
  }
  if (IsSensorChannel(index)) {
    SetScrollMaximum(state_.SensorCount);
    ShowPosition(std::to_string(state_.SensorCount));
  } else {
    SetScrollMaximum(state_.PowerCountValue());
    ShowPosition(state_.PowerCountText());
  }
  SetColour(text1_[static_cast<size_t>(index)], QPalette::Base, kLightYellow);
  chart_->SetValueUnit(unit);
  DrawChart(*chart_, state_, index, check1_->isChecked());
}

void Form1::HScroll1_Change() {
  if (IsSensorChannel(selectedChannel_)) {
    SetScrollMaximum(state_.SensorCount);
    ShowPosition(std::to_string(state_.SensorCount));
  } else if (IsPowerChannel(selectedChannel_)) {
    SetScrollMaximum(state_.PowerCountValue());
    ShowPosition(state_.PowerCountText());
  }
  ShowRecord(hscroll1_->value());
}

void Form1::ShowRecord(int n) {
  const auto record = static_cast<int16_t>(n);
  for (int i = 0; i < kChannelCount; ++i) {
    text1_[static_cast<size_t>(i)]->setText(
        FromWindows1252(forms_.ValueText(ChannelValue(state_, i, record))));
  }
  const TlmRecord& power = state_.PowerRecs.at(record);
  label5_->setText(FromWindows1252(power.RxTime));
  text6_->setText(QStringLiteral("OBC Time: ") + FromWindows1252(power.ObcTime));
}

void Form1::RefreshAfterLoad() {
  hscroll1_->setEnabled(true);
  SetBusyPointer(false);
  SetScrollMaximum(state_.PowerCountValue());
  Option1_Click(5);
  option1_[5]->setChecked(true);
  HScroll1_Change();
}

void Form1::Check1_Click() { DrawChart(*chart_, state_, selectedChannel_, check1_->isChecked()); }

void Form1::MenuFileOpen_Click() { OpenCaptureFiles(kKissFilter, CaptureKind::Kiss); }

void Form1::MnuOpenServerlog_Click() { OpenCaptureFiles(kServerLogFilter, CaptureKind::ServerLog); }

void Form1::MenuFileExit_Click() {
  if (loading_) {
    // The running batch ends at its next event pass, then the program.
    exitRequested_ = true;
    return;
  }
  quit_();
}

void Form1::WriteTLMFile_Click() {
  FormControls controls(this, client_);
  RunWriteTlm(controls, currentFile_);
}

void Form1::WriteCSVFile_Click() {
  FormControls controls(this, client_);
  RunWriteCsv(controls, currentFile_, state_, forms_);
}

void Form1::MnuInfo_Click() { ShowInfoWindow(info_); }

void Form1::Command1_Click() {
  FormControls controls(this, client_);
  RunSaveSnapshot(controls, currentFile_, imagePath_);
}

QString Form1::ChannelCaption(int channel) const { return option1_.at(static_cast<size_t>(channel))->text(); }
QString Form1::ChannelValueText(int channel) const { return text1_.at(static_cast<size_t>(channel))->text(); }
QString Form1::ChannelUnit(int channel) const { return label2_.at(static_cast<size_t>(channel))->text(); }
void Form1::SetStatusLine(const QString& text) { text4_->setText(text); }


}  // namespace kestavon
