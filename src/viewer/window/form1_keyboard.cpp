// The window's keyboard: the record keys and the order of the Tab key.
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

#include "viewer/chart/channel_chart.h"
#include "viewer/window/cell_places.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form1.h"

namespace kestavon {
namespace {

// The scroll bar steps one record for its arrows and its track; the page
// keys take bigger strides through long captures.
constexpr int kRecordPageKeyStep = 100;

}  // namespace

void Form1::BuildKeyboard() {
  // Window shortcuts reach the window whichever control has the focus. A
  // text field keeps the keys that move its own cursor (Left, Right, Home,
  // End): it claims them before a shortcut sees them. The page keys mean
  // nothing to the one-line fields and move the records from there too.
  const auto bind = [this](Qt::Key key, auto target) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, target] { MoveToRecord(target()); });
  };
  bind(Qt::Key_Left, [this] { return recordScroll_->value() - 1; });
  bind(Qt::Key_Right, [this] { return recordScroll_->value() + 1; });
  bind(Qt::Key_PageUp, [this] { return recordScroll_->value() - kRecordPageKeyStep; });
  bind(Qt::Key_PageDown, [this] { return recordScroll_->value() + kRecordPageKeyStep; });
  bind(Qt::Key_Home, [this] { return recordScroll_->minimum(); });
  bind(Qt::Key_End, [this] { return recordScroll_->maximum(); });

  // F10 opens the first menu, as desktops do; from there the arrows and the
  // menus' mnemonics lead on.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty()) menuBar()->setActiveAction(menus.front());
  });

  // Tab runs through the channel buttons as they are read, then the fields
  // and buttons below them. Read-only fields take the focus only when
  // clicked; the hidden channel, the file list and the canvas never. The
  // scroll bar takes no focus: the record keys work from everywhere. The
  // chart takes it to be panned and zoomed from the keyboard.
  statusLine_->setFocusPolicy(Qt::ClickFocus);
  positionField_->setFocusPolicy(Qt::ClickFocus);
  fileList_->setFocusPolicy(Qt::NoFocus);
  snapshotCanvas_->setFocusPolicy(Qt::NoFocus);
  std::vector<QWidget*> chain;
  for (const int channel : ChannelsInReadingOrder()) chain.push_back(cells_->Option(channel));
  for (QWidget* widget :
       std::initializer_list<QWidget*>{obcTimeField_, beaconField_, chart_, barsCheck_, snapshotButton_}) {
    chain.push_back(widget);
  }
  for (size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void Form1::MoveToRecord(int position) {
  if (!recordScroll_->isEnabled()) return;
  const int target = std::clamp(position, recordScroll_->minimum(), recordScroll_->maximum());
  // A key at either end still shows the record there, as a user pressing it
  // expects; any other key moves the scroll bar, whose change shows it.
  if (target == recordScroll_->value()) {
    OnScroll();
  } else {
    recordScroll_->setValue(target);
  }
}

}  // namespace kestavon
