// Builds the window: the menus, the two channel groups with their cells, and
// every other element at its place with its look.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>

#include "viewer/chart/channel_chart.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form1.h"
#include "viewer/window/status_line.h"
#include "viewer/shared/whole_text.h"
#include "viewer/shared/window_look.h"

namespace kestavon {
namespace {

using namespace look;

// Names the widget (Latin-1) and gives it a fixed place in its parent's coordinates; returning the
// same typed pointer lets creation, naming and placing be one expression.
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
  // Only the gap between indicator and caption changes, to 2 pixels; every other metric comes from
  // the base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_CheckBoxLabelSpacing) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

// The menu bar's order is File, TLM File, the Info command, View, then Archive; each menu and its
// menu action carry the same object name.
void Form1::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  auto addMenu = [&](const QString& caption, const char* name) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->setFont(WindowFont(8.25, false));  // a popup does not take the window's font
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  auto addItem = [&](QMenu* menu, const QString& caption, const char* name,
                     void (Form1::*handler)(), const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // An empty key sequence leaves an item without a shortcut.
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, handler);
  };
  QMenu* file = addMenu(QStringLiteral("&File"), "MnuFile");
  addItem(file, QStringLiteral("Open &Kissfile"), "MenuFileOpen", &Form1::OnOpenKissFile,
          QKeySequence(Qt::CTRL | Qt::Key_O));
  addItem(file, QStringLiteral("Open &Serverlog"), "MnuOpenServerlog", &Form1::OnOpenServerLog,
          QKeySequence(Qt::CTRL | Qt::Key_L));
  recentMenu_ = file->addMenu(QStringLiteral("&Recent batches"));
  recentMenu_->setObjectName(QStringLiteral("MnuRecent"));
  recentMenu_->menuAction()->setObjectName(QStringLiteral("MnuRecent"));
  recentMenu_->setFont(WindowFont(8.25, false));
  // Files that went away since the menu was made leave it as it opens.
  connect(recentMenu_, &QMenu::aboutToShow, this, &Form1::ShowRecentBatches);
  // Filled once now, and again each time the menu is about to show.
  ShowRecentBatches();
  addItem(file, QStringLiteral("&Connect to TNC…"), "MnuConnectTnc", &Form1::OnConnectTnc);
  addItem(file, QStringLiteral("&Disconnect"), "MnuDisconnect", &Form1::OnDisconnect);
  addItem(file, QStringLiteral("C&lear records"), "MnuClearRecords", &Form1::OnClearRecords);
  addItem(file, QStringLiteral("E&xit"), "MenuFileExit", &Form1::OnExit,
          QKeySequence(Qt::CTRL | Qt::Key_Q));
  ShowConnectionMenu();
  QMenu* tlm = addMenu(QStringLiteral("&TLM File"), "MnuSettings");
  addItem(tlm, QStringLiteral("Write &CSV File"), "WriteCSVFile", &Form1::OnWriteCsvFile);
  addItem(tlm, QStringLiteral("Write T&LM File"), "WriteTLMFile", &Form1::OnWriteTlmFile);
  // "Info" is a command on the menu bar itself, without a menu.
  QAction* info = bar->addAction(QStringLiteral("&Info"));
  info->setObjectName(QStringLiteral("MnuInfo"));
  connect(info, &QAction::triggered, this, &Form1::OnInfo);
  // The plots' and the mission archive's menus follow the window's own ones.
  QMenu* view = addMenu(QStringLiteral("&View"), "MnuView");
  addItem(view, QStringLiteral("&Plots…"), "MnuPlots", &Form1::OnPlots);
  BuildArchiveMenu(addMenu(QStringLiteral("&Archive"), "MnuArchive"));
}

// Every element has a fixed pixel place inside a client area of fixed size, which is the window's
// central widget.
void Form1::BuildLayout() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  // The fixed size keeps the absolute geometries below inside the area.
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
  // The two groups are made and coloured before ChannelCells, which places its cells in them and
  // reports a chosen channel through the callback.
  sensorGroup_ = group("Frame2", QStringLiteral("Sensors"), 8, 8, 697, 105, bold);
  powerGroup_ = group("Frame3", QStringLiteral("Power System and Solar Panels"), 8, 120, 697, 97, bold);
  SetColour(sensorGroup_, QPalette::WindowText, kCaptionGrey);
  SetColour(powerGroup_, QPalette::WindowText, kCaptionGrey);

  cells_ = std::make_unique<ChannelCells>(sensorGroup_, powerGroup_, client_, normal,
                                          [this](int channel) { OnChannelSelected(channel); });

  obcTimeField_ = Place(new QLineEdit(client_), "Text6", 8, 224, 241, 19);
  beaconField_ = Place(new QPlainTextEdit(client_), "Text5", 256, 224, 217, 19);
  beaconField_->setFont(bold);
  // A one-line field: a 1-pixel margin, no scroll bars, and Tab moves the focus on instead of
  // typing a tab.
  beaconField_->document()->setDocumentMargin(1);
  beaconField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  beaconField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  beaconField_->setTabChangesFocus(true);
  rxTimeLabel_ = Place(new QLabel(client_), "Label5", 496, 224, 209, 17);
  rxTimeLabel_->setFont(large);

  chartFrame_ = group("Frame1", QString(), 8, 248, 697, 313, large);
  // Placed in the frame's coordinates: it spans x 8 to 689 and y 16 to 305 inside the frame.
  chart_ = Place(new ChannelChart(chartFrame_), "MSChart1", 8, 16, 681, 289);
  chart_->setFont(normal);
  chart_->setToolTip(QStringLiteral("graphical value"));
  chart_->SetDecimalMark(QLatin1Char(forms_.DecimalMark()));
  // At x 656 to 681 and y 288 to 305 in the frame, the box lies over the chart's lower right
  // corner, its bottom on the chart's bottom edge.
  barsCheck_ = Place(new QCheckBox(QStringLiteral("B"), chartFrame_), "Check1", 656, 288, 25, 17);
  barsCheck_->setFont(normal);
  barsCheck_->setChecked(true);
  barsCheck_->setToolTip(QStringLiteral("Bars: ticked charts the channel as bars, unticked as a line"));
  // QWidget::setStyle does not take ownership, so the check box is made the style's parent and
  // deletes it.
  auto* tight = new TightCheckBoxStyle;
  tight->setParent(barsCheck_);
  barsCheck_->setStyle(tight);
  // A filled grey background keeps the chart from showing through the box.
  barsCheck_->setAutoFillBackground(true);
  SetColour(barsCheck_, QPalette::Window, kWindowGrey);
  barsCheck_->raise();  // over the chart's lower right corner
  connect(barsCheck_, &QCheckBox::toggled, this, &Form1::OnBarsToggled);

  snapshotButton_ = Place(new QPushButton(QStringLiteral("S"), client_), "Command1", 8, 568, 33, 21);
  snapshotButton_->setToolTip(QStringLiteral("Snapshot: saves the window as a PNG picture in the image folder"));
  connect(snapshotButton_, &QPushButton::clicked, this, &Form1::OnSnapshot);

  statusLine_ = Place(new StatusLine(client_), "Text4", 48, 568, 481, 19);
  statusLine_->setFrame(false);
  statusLine_->setReadOnly(true);
  SetColour(statusLine_, QPalette::Text, kCaptionGrey);
  SetColour(statusLine_, QPalette::Base, kWindowGrey);
  // Both callbacks read their target when called: the chart gets the batch's inputs as they are
  // then, and its messages go to the status line made just above.
  chart_->SetInputFiles([this] { return batchInputs_; });
  chart_->SetStatusSink([this](const QString& text) { statusLine_->setText(text); });

  positionField_ = Place(new QLineEdit(client_), "Text2", 544, 568, 65, 19);
  positionField_->setFrame(false);
  positionField_->setReadOnly(true);
  positionField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The system's menu-text colour (the desktop theme's menu palette) where
  // it reads on the grey.
  SetColour(positionField_, QPalette::Text, ReadableText(QApplication::palette("QMenu").color(QPalette::Text), kWindowGrey));
  SetColour(positionField_, QPalette::Base, kWindowGrey);
  KeepValueWhole(positionField_, normal);

  recordScroll_ = Place(new QScrollBar(Qt::Horizontal, client_), "HScroll1", 616, 568, 89, 25);
  // A range of 1 to 1 at record 1 and disabled: nothing to step through until records arrive.
  // Arrows and track both move one record; the page keys take larger strides.
  recordScroll_->setRange(1, 1);
  recordScroll_->setValue(1);
  recordScroll_->setSingleStep(1);
  recordScroll_->setPageStep(1);
  recordScroll_->setTracking(false);  // a change only after a completed move
  recordScroll_->setEnabled(false);
  // With tracking off, OnScroll runs once a drag or click has ended, not on each move.
  connect(recordScroll_, &QScrollBar::valueChanged, this, &Form1::OnScroll);

  fileList_ = Place(new QListWidget(client_), "List3", 784, 24, 177, 134);
  snapshotCanvas_ = Place(new QLabel(client_), "Picture2", 784, 168, 73, 41);
}

}  // namespace kestavon
