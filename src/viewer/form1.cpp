/*
 * Main window of the decoder: it builds a fixed-size layout of per-channel cells (option, value,
 * unit), a chart with a bar/line check box, a record scroll bar and status fields, and reacts to
 * menu commands and dropped files. Opening files runs RunBatch, which lists the paths and hands
 * them to ReadBatch with this window as the shown context; while it reads, ProcessPendingEvents
 * keeps the window alive at a throttled rate, and at the end RefreshAfterLoad selects a channel
 * and shows a record. The loading_ flag keeps a second batch, a drop or an immediate exit out
 * while one runs, and busy_ keeps the wait cursor's set and restore calls paired. Choosing a
 * channel redraws the chart through DrawChart; moving the scroll bar fills every value cell from
 * the record at that position.
 */
#include "viewer/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "decode/channel_table.h"
#include "reports/settings.h"
#include "viewer/channel_chart.h"
#include "viewer/channel_grid.h"
#include "viewer/draw_chart.h"
#include "viewer/qt_text.h"

namespace kestavon {
namespace {

const QString kProgramTitle = QStringLiteral("Kestavon Telemetry Decoder");
constexpr int kClientWidth = 712;
constexpr int kClientHeight = 599;
// Least time in milliseconds between two event passes during a batch; see ProcessPendingEvents.
constexpr qint64 kEventPassMs = 15;

const QColor kWindowGrey(240, 240, 240);
const QColor kCaptionGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 192);

// The window's face at a given point size; the style hint lets Qt fall back to any sans-serif face
// when the named one is not installed.
QFont WindowFont(double points, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// Leaves the palette alone when the role already has the colour, so a widget whose colours are
// unchanged is not given a palette of its own.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  if (palette.color(role) == colour) return;
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// Names and positions a new widget in one call and passes it back, so it can be stored and set up
// further in one expression.
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// The check box "B" is 25 pixels wide: the caption follows the indicator
// closely so that it fits.
class TightCheckBoxStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Pixels between the indicator and the caption; every other metric comes from the underlying
    // style.
    if (metric == PM_CheckBoxLabelSpacing) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// An indexed object name such as "Option1(3)", one for each cell of a channel.
QString IndexedName(const char* array, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

}  // namespace

// Delegates with default options, so every dialog, message box and quit step falls back to the
// defaults set in the constructor below.
Form1::Form1() : Form1(Options{}) {}

// Each hook in Options may be left empty; the constructor then puts in the real dialog, message
// box or application quit, which lets a caller drive the window without any modal window or
// shutdown.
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
  // The client area keeps its fixed size, and the window grows by the height of the menu bar above
  // it.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen()) {
    // Centres the window on the screen's available area, leaving out any task bar.
    move(screen->availableGeometry().center() - rect().center());
  }

  // Start-up: captions and units, the settings file, then the hidden canvas.
  SetChannelLabels();
  // Settings are read from the given folder, or from the executable's folder when none is given.
  LoadSettings(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : options.programFolder);
  // The snapshot canvas stays hidden until something shows it, so it does not cover the controls.
  picture2_->setVisible(false);
}

Form1::~Form1() {
  // The wait cursor is an application-wide override, so a window closed mid-batch has to restore
  // it or the pointer would stay busy.
  if (busy_) QApplication::restoreOverrideCursor();
}

void Form1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  auto addMenu = [&](const QString& caption, const char* name) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    // The menu's own action gets the same name, so it can be found by name on the menu bar.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  auto addItem = [&](QMenu* menu, const QString& caption, const char* name,
                     void (Form1::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
  };
  QMenu* file = addMenu(QStringLiteral("File"), "MnuFile");
  addItem(file, QStringLiteral("Open Kissfile"), "MenuFileOpen", &Form1::MenuFileOpen_Click);
  addItem(file, QStringLiteral("Open Serverlog"), "MnuOpenServerlog", &Form1::MnuOpenServerlog_Click);
  addItem(file, QStringLiteral("Exit"), "MenuFileExit", &Form1::MenuFileExit_Click);
  QMenu* tlm = addMenu(QStringLiteral("TLM File"), "MnuSettings");
  addItem(tlm, QStringLiteral("Write CSV File"), "WriteCSVFile", &Form1::WriteCSVFile_Click);
  addItem(tlm, QStringLiteral("Write TLM File"), "WriteTLMFile", &Form1::WriteTLMFile_Click);
  // "Info" is a command on the menu bar itself, without a menu.
  QAction* info = bar->addAction(QStringLiteral("Info"));
  // An action added to the bar directly fires at once when clicked, with no menu opening.
  info->setObjectName(QStringLiteral("MnuInfo"));
  connect(info, &QAction::triggered, this, &Form1::MnuInfo_Click);
}

void Form1::BuildLayout() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client_);

  const QFont normal = WindowFont(8.25, false);
  const QFont bold = WindowFont(8.25, true);
  const QFont large = WindowFont(9.75, true);

  auto group = [&](const char* name, const QString& caption, int left, int top, int width,
                   int height, const QFont& font) {
    auto* box = Place(new QGroupBox(caption, client_), name, left, top, width, height);
    box->setFont(font);
    return box;
  };
  frame2_ = group("Frame2", QStringLiteral("Sensors"), 8, 8, 697, 105, bold);
  frame3_ = group("Frame3", QStringLiteral("Power System and Solar Panels"), 8, 120, 697, 97, bold);
  // Only the group captions turn grey; the cells inside get the plain text colour back in the loop
  // below.
  SetColour(frame2_, QPalette::WindowText, kCaptionGrey);
  SetColour(frame3_, QPalette::WindowText, kCaptionGrey);

  // The cells do not take the groups' bold grey caption look.
  const QColor text = QApplication::palette().color(QPalette::WindowText);
  for (int i = 0; i < kChannelCount; ++i) {
    const CellPlace& place = kCellPlaces[static_cast<size_t>(i)];
    // Where a cell sits (Sensors group, Power group or the client area) comes from kCellPlaces, so
    // its left and top are counted from that container.
    QWidget* container = place.container == CellContainer::Sensors ? static_cast<QWidget*>(frame2_)
                         : place.container == CellContainer::Power ? static_cast<QWidget*>(frame3_)
                                                                   : client_;
    // The caption is a placeholder here; SetChannelLabels puts in the channel's caption.
    auto* option = new QRadioButton(QStringLiteral("Option1"), container);
    option->setObjectName(IndexedName("Option1", i));
    option->setGeometry(place.left, place.top, kOptionWidth, kOptionHeight);
    option->setAutoExclusive(false);  // the click handler clears the others
    auto* value = new QLineEdit(container);
    value->setObjectName(IndexedName("Text1", i));
    value->setGeometry(place.left + kValueOffset, place.top, kValueWidth, kValueHeight);
    value->setReadOnly(true);
    auto* unit = new QLabel(container);
    unit->setObjectName(IndexedName("Label2", i));
    unit->setGeometry(place.left + kUnitOffset, place.top, kUnitWidth, kUnitHeight);
    for (QWidget* cell : {static_cast<QWidget*>(option), static_cast<QWidget*>(value),
                          static_cast<QWidget*>(unit)}) {
      cell->setFont(normal);
      // The cells keep the application's text colour instead of inheriting the grey set on their
      // group box.
      SetColour(cell, QPalette::WindowText, text);
    }
    SetColour(value, QPalette::Base, kWindowGrey);
    // The options sit in three different parents, and Qt's auto-exclusivity only works among
    // siblings, so Option1_Click unchecks the others by hand.
    connect(option, &QRadioButton::clicked, this, [this, i] {
      option1_[static_cast<size_t>(i)]->setChecked(true);  // a click never clears a selection
      Option1_Click(i);
    });
    option1_[static_cast<size_t>(i)] = option;
    text1_[static_cast<size_t>(i)] = value;
    label2_[static_cast<size_t>(i)] = unit;
  }

  text6_ = Place(new QLineEdit(client_), "Text6", 8, 224, 241, 19);
  text5_ = Place(new QPlainTextEdit(client_), "Text5", 256, 224, 217, 19);
  text5_->setFont(bold);
  text5_->document()->setDocumentMargin(1);
  text5_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text5_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text5_->setTabChangesFocus(true);
  label5_ = Place(new QLabel(client_), "Label5", 496, 224, 209, 17);
  label5_->setFont(large);

  frame1_ = group("Frame1", QString(), 8, 248, 697, 313, large);
  chart_ = Place(new ChannelChart(frame1_), "MSChart1", 8, 16, 681, 289);
  chart_->setFont(normal);
  chart_->setToolTip(QStringLiteral("graphical value"));
  // The chart writes its numbers with the same decimal mark as the value cells.
  chart_->SetDecimalMark(QLatin1Char(forms_.DecimalMark()));
  check1_ = Place(new QCheckBox(QStringLiteral("B"), frame1_), "Check1", 656, 288, 25, 17);
  check1_->setFont(normal);
  check1_->setChecked(true);
  // The style is parented to the check box, so it is deleted with it.
  auto* tight = new TightCheckBoxStyle;
  tight->setParent(check1_);
  check1_->setStyle(tight);
  check1_->setAutoFillBackground(true);
  SetColour(check1_, QPalette::Window, kWindowGrey);
  check1_->raise();  // over the chart's lower right corner
  connect(check1_, &QCheckBox::toggled, this, &Form1::Check1_Click);

  command1_ = Place(new QPushButton(QStringLiteral("S"), client_), "Command1", 8, 568, 33, 21);
  connect(command1_, &QPushButton::clicked, this, &Form1::Command1_Click);

  text4_ = Place(new QLineEdit(client_), "Text4", 48, 568, 481, 19);
  text4_->setFrame(false);
  text4_->setReadOnly(true);
  SetColour(text4_, QPalette::Text, kCaptionGrey);
  SetColour(text4_, QPalette::Base, kWindowGrey);

  text2_ = Place(new QLineEdit(client_), "Text2", 544, 568, 65, 19);
  text2_->setFrame(false);
  text2_->setReadOnly(true);
  text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetColour(text2_, QPalette::Text, QApplication::palette().color(QPalette::WindowText));
  SetColour(text2_, QPalette::Base, kWindowGrey);

  hscroll1_ = Place(new QScrollBar(Qt::Horizontal, client_), "HScroll1", 616, 568, 89, 25);
  // Range 1 to 1 while nothing is loaded; SetScrollMaximum raises the maximum once records exist.
  hscroll1_->setRange(1, 1);
  hscroll1_->setValue(1);
  hscroll1_->setSingleStep(1);
  hscroll1_->setPageStep(1);
  hscroll1_->setTracking(false);  // a change only after a completed move
  hscroll1_->setEnabled(false);
  connect(hscroll1_, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);

  list3_ = Place(new QListWidget(client_), "List3", 784, 24, 177, 134);
  picture2_ = Place(new QLabel(client_), "Picture2", 784, 168, 73, 41);
}

void Form1::LoadSettings(const QString& programFolder) {
  // The folder is passed as the file system's local path bytes, the form the settings reader
  // takes.
  const Settings settings = kestavon::LoadSettings(QFile::encodeName(programFolder).toStdString());
  imagePath_ = settings.imagePath;
  // The button's visibility changes only when the settings file gives a value; otherwise it stays
  // shown.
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
  // The asked maximum is kept as is, but the bar never gets one below its minimum: a maximum of 0
  // stores 0 and leaves the bar at 1.
  scrollMaximum_ = maximum;
  // Lowering the maximum below the position moves the position down, which
  // the scroll bar reports as a change like any other move.
  hscroll1_->setMaximum(std::max(maximum, hscroll1_->minimum()));
}

void Form1::ShowPosition(const std::string& countText) {
  // Position and count, for example "#3 / 120"; the count comes as text because the power count is
  // shown as its own text.
  text2_->setText(QStringLiteral("#%1 / %2").arg(hscroll1_->value()).arg(QString::fromStdString(countText)));
}

void Form1::Option1_Click(int index) {
  // Stored before the check, so the chart's check box and the scroll bar still act on an index
  // outside the channels.
  selectedChannel_ = index;
  if (!IsValidChannel(index)) return;
  const QString unit = label2_[static_cast<size_t>(index)]->text();
  QString caption = option1_[static_cast<size_t>(index)]->text();
  if (!unit.isEmpty()) caption += QStringLiteral(" (") + unit + QLatin1Char(')');
  frame1_->setTitle(caption);
  // Every other channel's value cell goes back to white and its option is unchecked; only the
  // chosen one turns light yellow below.
  for (int j = 0; j < kChannelCount; ++j) {
    if (j == index) continue;
    SetColour(text1_[static_cast<size_t>(j)], QPalette::Base, kWhite);
    option1_[static_cast<size_t>(j)]->setChecked(false);
  }
  // Sensor channels scroll over the sensor records, any other valid channel over the power
  // records, so the maximum and count follow the channel.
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
  // An index that is neither a sensor nor a power channel keeps the scroll maximum as it is, but
  // the record is still shown.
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
  // The position is passed on as a 16-bit record number to ChannelValue and PowerRecs.at.
  const auto record = static_cast<int16_t>(n);
  for (int i = 0; i < kChannelCount; ++i) {
    text1_[static_cast<size_t>(i)]->setText(
        FromWindows1252(forms_.ValueText(ChannelValue(state_, i, record))));
  }
  // The receive time and OBC time always come from the power record at that number, whichever
  // channel is selected.
  const TlmRecord& power = state_.PowerRecs.at(record);
  label5_->setText(FromWindows1252(power.RxTime));
  text6_->setText(QStringLiteral("OBC Time: ") + FromWindows1252(power.ObcTime));
}

// Order matters: the scroll bar is enabled and its maximum set before channel 5 is selected, and
// the record is shown last, when the maximum and selection are final.
void Form1::RefreshAfterLoad() {
  hscroll1_->setEnabled(true);
  SetBusyPointer(false);
  SetScrollMaximum(state_.PowerCountValue());
  Option1_Click(5);
  // Option1_Click only unchecks the other options, so the chosen one is checked here.
  option1_[5]->setChecked(true);
  // Called directly because setting the maximum raises no change when the position stays put, and
  // the first record would not be shown.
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
  // The TLM report is wired in separately.
}

void Form1::WriteCSVFile_Click() {
  // The CSV export is wired in separately.
}

void Form1::MnuInfo_Click() {
  // The about window is wired in separately.
}

void Form1::Command1_Click() {
  // The window snapshot is wired in separately.
}

void Form1::OpenCaptureFiles(const QString& filterText, CaptureKind kind) {
  // Events processed during a batch may bring a second open command: it is
  // not started, the running batch goes on.
  if (loading_) return;
  // Captions are reset and the value cells cleared before the dialog opens, so they are empty even
  // when it is cancelled.
  SetChannelLabels();
  for (QLineEdit* value : text1_) value->clear();
  const OpenDialogOutcome outcome = openDialog_(filterText);
  switch (outcome.kind) {
    case OpenDialogOutcome::Kind::Cancelled:
    case OpenDialogOutcome::Kind::Failed:
      return;
    case OpenDialogOutcome::Kind::TooLong:
      // A selection the dialog could not return in full is reported and nothing is read.
      messageBox_(QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
      return;
    case OpenDialogOutcome::Kind::Selected:
      break;
  }
  // Every file chosen in one dialog is read as the kind of the menu command that opened it.
  RunBatch(SortedPaths(outcome.paths), [kind](const std::string&) { return kind; });
}

void Form1::OpenFiles(std::vector<std::string> paths,
                      std::function<CaptureKind(const std::string&)> kindOf) {
  // Same guard and reset as OpenCaptureFiles, but each path's kind comes from kindOf.
  if (loading_) return;
  SetChannelLabels();
  for (QLineEdit* value : text1_) value->clear();
  RunBatch(SortedPaths(std::move(paths)), std::move(kindOf));
}

void Form1::RunBatch(const std::vector<std::string>& sortedPaths,
                     std::function<CaptureKind(const std::string&)> kindOf) {
  list3_->clear();
  // The list shows the files in the order they will be read.
  for (const std::string& path : sortedPaths) list3_->addItem(QFile::decodeName(path.c_str()));
  // loading_ blocks a new batch, refuses drags and turns an exit into a request for the duration;
  // forceEventPass_ makes the first event pass run without waiting.
  loading_ = true;
  forceEventPass_ = true;
  try {
    // ReadBatch calls RefreshAfterLoad through BatchSteps when the records are ready; the outcome
    // is kept in lastBatch_.
    lastBatch_ = ReadBatch(sortedPaths, context_, currentFile_,
                           BatchSteps{std::move(kindOf), [this] { RefreshAfterLoad(); }});
  } catch (const LoadAborted&) {
    loading_ = false;
    SetBusyPointer(false);
    quit_();
    return;
  }
  loading_ = false;
}

QString Form1::ChannelCaption(int channel) const { return option1_.at(static_cast<size_t>(channel))->text(); }
QString Form1::ChannelValueText(int channel) const { return text1_.at(static_cast<size_t>(channel))->text(); }
QString Form1::ChannelUnit(int channel) const { return label2_.at(static_cast<size_t>(channel))->text(); }
void Form1::SetStatusLine(const QString& text) { text4_->setText(text); }

void Form1::SetBusyPointer(bool busy) {
  // Repeated calls with the same state do nothing, so each override cursor set is matched by one
  // restore.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void Form1::ShowStatus(std::string_view text) {
  text4_->setText(FromWindows1252(text));
  forceEventPass_ = true;  // a new file: its path is shown before reading starts
}

// Only stored; the counter reaches the screen at the next event pass, not on every line.
void Form1::ShowLineCounter(long long lineIndex) { pendingLine_ = lineIndex; }

void Form1::ProcessPendingEvents() {
  // Processing events is far dearer than decoding a line, so a long log gets
  // an event pass (and a fresh line counter) only every kEventPassMs.
  if (!forceEventPass_ && sinceEventPass_.isValid() && sinceEventPass_.elapsed() < kEventPassMs) {
    return;
  }
  // The pending line number is written before processing events, so the repaint in that pass shows
  // it.
  forceEventPass_ = false;
  if (pendingLine_ >= 0) {
    text2_->setText(QString::number(pendingLine_));
    pendingLine_ = -1;
  }
  QCoreApplication::processEvents();
  sinceEventPass_.start();
  // Raised only while loading, after the events have been handled, so the exit request made during
  // this pass ends the batch here.
  if (exitRequested_ && loading_) throw LoadAborted{};
}

void Form1::BeaconChanged(std::string_view beaconText) {
  text5_->setPlainText(FromWindows1252(beaconText));
}

void Form1::ShowMessage(std::string_view text) { messageBox_(FromWindows1252(text)); }

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  // Refused while a batch runs, so nothing dropped then is lost unread.
  if (!loading_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Only local files are taken, as local path bytes; other URLs are ignored, and a drop with
    // none of them is not accepted.
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Read after the drop has finished, like a command from the menu.
  QTimer::singleShot(0, this, [this, paths] {
    // Each dropped file's kind is judged from its name, so one drop may mix kinds.
    OpenFiles(paths, [](const std::string& path) { return KindByName(path); });
  });
}

}  // namespace kestavon
