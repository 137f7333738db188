/*
 * Lists the events of a LimitsEvaluation as rows of a tree, newest first, and remembers which
 * events the user acknowledged by their position in the evaluation's event list. Refresh stores
 * pointers to the evaluation and the telemetry state, and each acknowledge slot adds positions to
 * the set; both then call Rebuild, which drops and recreates every row from those pointers. The
 * window owns neither pointer, so the caller must keep both alive while the window can rebuild.
 * Passing a different evaluation object forgets every acknowledgement, because positions only mean
 * something within one event list.
 */
#include "viewer/limits/limit_events_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "decode/channel_table.h"
#include "viewer/shared/limit_colours.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

// Each row keeps its event's position in Events() under this role in the channel column, so
// acknowledging still finds the event after the rows are sorted.
constexpr int kEventRole = Qt::UserRole;

QString LevelCaption(LimitLevel level) { return level == LimitLevel::Red ? QStringLiteral("red") : QStringLiteral("yellow"); }

// The order of the rows, newest first. A rise is as new as the receive time
// of its first record; a record without one takes the time of the rise
// found before it, so the two lists' rises interleave by time while each
// list keeps its own order.
std::vector<int> NewestFirst(const std::vector<LimitEvent>& events, const TelemetryState& state) {
  // Events are walked in list order, and `previous` carries across channels. With receive times
  // 100, none and 90, the instants are 100, 100 and 90.
  std::vector<int64_t> instants(events.size());
  // A leading event without a receive time keeps the lowest value and so sorts to the bottom.
  int64_t previous = std::numeric_limits<int64_t>::min();
  for (size_t i = 0; i < events.size(); ++i) {
    const std::optional<int64_t> seconds = ListOf(state, events[i].channel).at(events[i].first).RxTime.Seconds();
    if (seconds) previous = *seconds;
    instants[i] = previous;
  }
  std::vector<int> order(events.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&instants](int a, int b) {
    const int64_t ta = instants[static_cast<size_t>(a)];
    const int64_t tb = instants[static_cast<size_t>(b)];
    // Equal instants put the later-found event first, so the order is strict. With instants 100,
    // 100 and 90 at positions 0, 1 and 2, the rows come out as 1, 0, 2.
    return ta != tb ? ta > tb : a > b;
  });
  return order;
}

}  // namespace

// The Qt::Window flag makes this a separate top-level window even though it has a parent, which
// still owns and deletes it.
LimitEventsWindow::LimitEventsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("LimitEventsWindow"));
  setWindowTitle(QStringLiteral("Limit events"));
  auto* layout = new QVBoxLayout(this);
  rows_ = new QTreeWidget(this);
  rows_->setObjectName(QStringLiteral("LimitEventRows"));
  rows_->setRootIsDecorated(false);
  // Extended selection lets shift and ctrl pick several rows to acknowledge in one click.
  rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  rows_->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Level"), QStringLiteral("First record"),
                          QStringLiteral("First receive time"), QStringLiteral("Last record"),
                          QStringLiteral("Last receive time"), QStringLiteral("Worst value"),
                          QStringLiteral("Records")});
  rows_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(rows_);
  auto* buttons = new QHBoxLayout;
  auto* acknowledge = new QPushButton(QStringLiteral("Acknowledge"), this);
  acknowledge->setObjectName(QStringLiteral("AcknowledgeSelected"));
  auto* acknowledgeAll = new QPushButton(QStringLiteral("Acknowledge all"), this);
  acknowledgeAll->setObjectName(QStringLiteral("AcknowledgeAll"));
  buttons->addStretch();
  buttons->addWidget(acknowledge);
  buttons->addWidget(acknowledgeAll);
  layout->addLayout(buttons);
  connect(acknowledge, &QPushButton::clicked, this, &LimitEventsWindow::AcknowledgeSelected);
  connect(acknowledgeAll, &QPushButton::clicked, this, &LimitEventsWindow::AcknowledgeAll);
  resize(760, 320);
}

void LimitEventsWindow::Refresh(const LimitsEvaluation& evaluation, const TelemetryState& state) {
  // New limits begin a new list of events.
  if (evaluation_ != &evaluation) acknowledged_.clear();
  evaluation_ = &evaluation;
  state_ = &state;
  Rebuild();
}

void LimitEventsWindow::AcknowledgeSelected() {
  // Selecting an already acknowledged row just inserts the same position again into the set.
  for (const QTreeWidgetItem* item : rows_->selectedItems()) acknowledged_.insert(item->data(kChannel, kEventRole).toInt());
  Rebuild();
}

void LimitEventsWindow::AcknowledgeAll() {
  // Before the first Refresh there are no events to acknowledge.
  if (evaluation_ == nullptr) return;
  // Only the current positions are marked; events found later get new positions and stay
  // unacknowledged.
  for (int i = 0; i < static_cast<int>(evaluation_->Events().size()); ++i) acknowledged_.insert(i);
  Rebuild();
}

void LimitEventsWindow::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape closes the window; Escape with modifiers and all other keys go to QWidget.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LimitEventsWindow::Rebuild() {
  // Clearing comes first, so a missing evaluation or state leaves an empty list rather than stale
  // rows.
  rows_->clear();
  if (evaluation_ == nullptr || state_ == nullptr) return;
  const std::vector<LimitEvent>& events = evaluation_->Events();
  // Values as the value fields write them: the regional decimal mark, no
  // grouping of thousands.
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QList<QTreeWidgetItem*> items;
  for (const int i : NewestFirst(events, *state_)) {
    const LimitEvent& event = events[static_cast<size_t>(i)];
    const bool acknowledged = acknowledged_.count(i) != 0;
    const RecordList& list = ListOf(*state_, event.channel);
    auto* item = new QTreeWidgetItem;
    item->setText(kChannel, QStringLiteral("%1 %2").arg(event.channel).arg(FromWindows1252(Channel(event.channel).caption).trimmed()));
    item->setData(kChannel, kEventRole, i);
    item->setText(kLevel, LevelCaption(event.level));
    item->setText(kFirst, QString::number(event.first));
    item->setText(kFirstTime, FromWindows1252(list.at(event.first).RxTime));
    item->setText(kLast, QString::number(event.last));
    item->setText(kLastTime, FromWindows1252(list.at(event.last).RxTime));
    const QString unit = FromWindows1252(Channel(event.channel).unit).trimmed();
    const QString worst = locale.toString(event.worst, 'f', 2);
    item->setText(kWorst, unit.isEmpty() ? worst : worst + QLatin1Char(' ') + unit);
    item->setTextAlignment(kWorst, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kRecords, QString::number(event.records));
    // Acknowledged rows turn grey in every column and lose the level colours; unacknowledged rows
    // colour only the Level cell.
    if (acknowledged) {
      for (int c = 0; c < kColumns; ++c) item->setForeground(c, QColor(Qt::gray));
    } else {
      item->setBackground(kLevel, look::StateBackground(event.level));
      item->setForeground(kLevel, look::StateText(event.level));
    }
    items.append(item);
  }
  // All rows are added in one call rather than one at a time.
  rows_->addTopLevelItems(items);
}

}  // namespace kestavon
