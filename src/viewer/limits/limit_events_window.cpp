#include "viewer/limits/limit_events_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "decode/channel_table.h"
#include "viewer/shared/limit_colours.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

constexpr int kEventRole = Qt::UserRole;

QString LevelCaption(LimitLevel level) { return level == LimitLevel::Red ? QStringLiteral("red") : QStringLiteral("yellow"); }

}  // namespace

LimitEventsWindow::LimitEventsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("LimitEventsWindow"));
  setWindowTitle(QStringLiteral("Limit events"));
  auto* layout = new QVBoxLayout(this);
  rows_ = new QTreeWidget(this);
  rows_->setObjectName(QStringLiteral("LimitEventRows"));
  rows_->setRootIsDecorated(false);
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
  for (const QTreeWidgetItem* item : rows_->selectedItems()) acknowledged_.insert(item->data(kChannel, kEventRole).toInt());
  Rebuild();
}

void LimitEventsWindow::AcknowledgeAll() {
  if (evaluation_ == nullptr) return;
  for (int i = 0; i < static_cast<int>(evaluation_->Events().size()); ++i) acknowledged_.insert(i);
  Rebuild();
}

void LimitEventsWindow::Rebuild() {
  rows_->clear();
  if (evaluation_ == nullptr || state_ == nullptr) return;
  const std::vector<LimitEvent>& events = evaluation_->Events();
  const QLocale locale;
  std::array<bool, kChannelCount> roseSince{};  // a newer rise of the channel was met
  QList<QTreeWidgetItem*> items;
  for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i) {
    const LimitEvent& event = events[static_cast<size_t>(i)];
    const bool acknowledged = acknowledged_.count(i) != 0;
    const bool rosenAgain = roseSince[static_cast<size_t>(event.channel)];
    roseSince[static_cast<size_t>(event.channel)] = true;
    if (acknowledged && rosenAgain) continue;
    const RecordList& list = ListOf(*state_, event.channel);
    auto* item = new QTreeWidgetItem;
    item->setText(kChannel, QStringLiteral("%1 %2").arg(event.channel).arg(FromWindows1252(Channel(event.channel).caption).trimmed()));
    item->setData(kChannel, kEventRole, i);
    item->setText(kLevel, LevelCaption(event.level));
    item->setText(kFirst, QString::number(event.first));
    item->setText(kFirstTime, FromWindows1252(list.at(event.first).RxTime));
    item->setText(kLast, QString::number(event.last));
    item->setText(kLastTime, FromWindows1252(list.at(event.last).RxTime));
    item->setText(kWorst, locale.toString(event.worst, 'f', 2));
    item->setText(kRecords, QString::number(event.records));
    if (acknowledged) {
      for (int c = 0; c < kColumns; ++c) item->setForeground(c, QColor(Qt::gray));
    } else {
      item->setBackground(kLevel, look::StateBackground(event.level));
      item->setForeground(kLevel, look::StateText(event.level));
    }
    items.append(item);
  }
  rows_->addTopLevelItems(items);
}

}  // namespace kestavon
