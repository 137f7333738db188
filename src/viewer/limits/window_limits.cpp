/*
 * Ties limit checking into the main window. It loads the start limits, keeps a LimitsEvaluation
 * over the window's telemetry state, and shows the result in the value fields' colours, the option
 * buttons' markers, a red and yellow count in the menu bar corner, and the events window. Update
 * is called as records arrive: in live use it passes alarm changes to liveAlarmChanged and to a
 * desktop notice for each rise to red, then refreshes the displays. ShowRecord and ChannelSelected
 * choose which record colours the fields and which channel's limits the chart draws. Saving
 * through the limits dialog writes the file, then SetTable replaces the evaluation and
 * re-evaluates every record. RecordsCleared replaces it the same way with the current table.
 */
#include "viewer/limits/window_limits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QResizeEvent>
#include <cstdlib>
#include <filesystem>

#include "decode/channel_table.h"
#include "reports/output_file.h"
#include "reports/system_folder.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/limits/desktop_notice.h"
#include "viewer/limits/limit_events_window.h"
#include "viewer/limits/limits_dialog.h"
#include "viewer/shared/limit_colours.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/window_look.h"

namespace kestavon {
namespace {

// A dot before the channel's caption while its alarm is up.
QIcon AlarmMarker(LimitLevel level) {
  // An 8-pixel circle drawn at 1,1 inside a 10-pixel square leaves a margin for antialiasing. The
  // outline is a darker shade of the fill.
  QPixmap dot(10, 10);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(look::StateMark(level).darker(150));
  painter.setBrush(look::StateMark(level));
  painter.drawEllipse(1, 1, 8, 8);
  return QIcon(dot);
}

// The result is empty when no configuration folder can be found; OpenLimitsTable then refuses to
// save.
std::string UserLimitsPath() {
  const std::string folder = UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return folder.empty() ? std::string() : folder + "/kestavon/limits.conf";
}

}  // namespace

WindowLimits::WindowLimits(Parts parts, const std::string& programFolder, const std::string& limitsPath)
    : QObject(parts.window), parts_(std::move(parts)) {
  // An empty limitsPath means no file was named. ReadStartLimits then also gets the program folder
  // and the user's configuration folder.
  const StartLimits limits =
      ReadStartLimits(limitsPath.empty() ? std::nullopt : std::optional<std::string>(limitsPath), programFolder,
                      UserConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  path_ = limits.path;
  // A named file that is missing and a file that fails to read both start the window with no
  // limits, each with its own notice.
  if (limits.givenMissing) {
    parts_.notice(QStringLiteral("%1: cannot be read: no such file; there are no limits").arg(QFile::decodeName(path_.c_str())));
  } else if (limits.error) {
    parts_.notice(QStringLiteral("%1: %2; there are no limits")
                      .arg(QFile::decodeName(path_.c_str()), QString::fromStdString(limits.error->Text())));
  }
  const LimitsTable table = limits.table.value_or(LimitsTable{});
  // With no file found at all, saving goes to the user's own limits file.
  if (path_.empty()) path_ = UserLimitsPath();
  evaluation_ = std::make_unique<LimitsEvaluation>(table);
  // notify is public and starts as the desktop notice, so it can be replaced or emptied to send
  // nothing.
  notify = SendDesktopNotice;
}

WindowLimits::~WindowLimits() = default;

void WindowLimits::AddMenu(QMenuBar* bar) {
  QMenu* menu = bar->addMenu(QStringLiteral("&Limits"));
  menu->setObjectName(QStringLiteral("MnuLimits"));
  menu->setFont(bar->font());
  QAction* table = menu->addAction(QStringLiteral("&Limits…"));
  table->setObjectName(QStringLiteral("MnuLimitsTable"));
  connect(table, &QAction::triggered, this, &WindowLimits::OpenLimitsTable);
  QAction* events = menu->addAction(QStringLiteral("Limit &events"));
  events->setObjectName(QStringLiteral("MnuLimitEvents"));
  connect(events, &QAction::triggered, this, &WindowLimits::OpenEvents);
  // The count label belongs to the bar, and ShowCounts does nothing until it exists.
  counts_ = new QLabel(bar);
  counts_->setObjectName(QStringLiteral("LimitCounts"));
  counts_->setContentsMargins(4, 0, 6, 0);
  bar->setCornerWidget(counts_, Qt::TopRightCorner);
  ShowCounts();
}

void WindowLimits::Update(bool live) {
  std::vector<AlarmChange> changes;
  evaluation_->Update(*parts_.state, &changes);
  // Without alarm changes nothing on screen needs redrawing, so the counts, markers and events
  // window are left alone.
  if (changes.empty()) return;
  // With live false, changes still reach the displays but raise no callback and no notice.
  if (live && liveAlarmChanged) {
    for (const AlarmChange& change : changes) liveAlarmChanged(change);
  }
  if (live && notify) {
    for (const AlarmChange& change : changes) {
      // Only a rise to red sends a notice; changes to yellow or green do not.
      if (change.to != LimitLevel::Red) continue;
      const QString caption = FromWindows1252(Channel(change.channel).caption).trimmed();
      // The value is the one at the record that made the change, shown with two decimals in the
      // user's locale.
      const double value = ChannelValue(*parts_.state, change.channel, change.index);
      notify(QStringLiteral("%1 is red").arg(caption),
             QStringLiteral("Channel %1 %2: %3 %4 at record %5")
                 .arg(change.channel)
                 .arg(caption)
                 .arg(QLocale().toString(value, 'f', 2), FromWindows1252(Channel(change.channel).unit))
                 .arg(change.index));
    }
  }
  ShowCounts();
  ShowMarkers();
  // A hidden events window is not refreshed here; OpenEvents refreshes it when shown.
  if (events_ && events_->isVisible()) events_->Refresh(*evaluation_, *parts_.state);
}

void WindowLimits::ShowRecord(int n) {
  // Records count from 1, so 0 or less colours every field as green.
  shownRecord_ = n;
  ShowStates();
}

void WindowLimits::ChannelSelected(int channel) {
  selected_ = channel;
  parts_.chart->SetLimits(evaluation_->HasLimits(channel) ? evaluation_->table()[static_cast<size_t>(channel)]
                                                          : std::nullopt);
  // The selection has just painted the fields in its colours.
  coloured_.fill(false);
  ShowStates();
}

void WindowLimits::ShowStates() {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    QLineEdit* field = parts_.valueFields.at(static_cast<size_t>(channel));
    LimitLevel level = LimitLevel::Green;
    // A field gets an alarm colour only when a record is shown, the channel has limits, the field
    // has text, and the channel holds at least that many records.
    if (shownRecord_ > 0 && evaluation_->HasLimits(channel) && !field->text().isEmpty() &&
        shownRecord_ <= CountOf(*parts_.state, channel)) {
      level = LevelOf(*evaluation_->table()[static_cast<size_t>(channel)],
                      ChannelValue(*parts_.state, channel, shownRecord_));
    }
    // coloured_ records which fields carry alarm colours, so a green field is repainted only when
    // it leaves an alarm, not on every call.
    bool& coloured = coloured_[static_cast<size_t>(channel)];
    if (level != LimitLevel::Green) {
      look::SetColour(field, QPalette::Base, look::StateBackground(level));
      look::SetColour(field, QPalette::Text, look::StateText(level));
      coloured = true;
    } else if (coloured) {
      // Back to the colours the selection gives the field.
      const QColor base = selected_ < 0 ? QColor(look::kWindowGrey)
                          : channel == selected_ ? look::kLightYellow
                                                 : look::kWhite;
      look::SetColour(field, QPalette::Base, base);
      look::SetColour(field, QPalette::Text, parts_.window->palette().color(QPalette::Text));
      coloured = false;
    }
  }
}

void WindowLimits::ShowCounts() {
  if (counts_ == nullptr) return;
  const bool any = HasAnyLimits(evaluation_->table());
  const int red = evaluation_->ChannelsAt(LimitLevel::Red);
  const int yellow = evaluation_->ChannelsAt(LimitLevel::Yellow);
  counts_->setText(QStringLiteral("%1 red, %2 yellow").arg(red).arg(yellow));
  counts_->setToolTip(QStringLiteral("Channels whose alarm is red or yellow"));
  // Every state names both colours, so the text reads whatever the desktop
  // theme gives labels: the window's grey behind it keeps the window's own
  // text colour.
  QColor background = parts_.window->palette().color(QPalette::Window);
  QColor text = look::ReadableText(parts_.window->palette().color(QPalette::WindowText), background);
  if (red > 0 || yellow > 0) {
    // Red wins over yellow: 1 red and 3 yellow gives the red colours.
    const LimitLevel level = red > 0 ? LimitLevel::Red : LimitLevel::Yellow;
    background = look::StateBackground(level);
    text = look::StateText(level);
  }
  counts_->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; }").arg(background.name(), text.name()));
  // The menu bar places its corner widget only when it lays itself out:
  // asked to now, it gives the counts the room their text needs.
  counts_->setMinimumWidth(counts_->sizeHint().width());
  // The counts are hidden while no channel has limits.
  counts_->setVisible(any);
  if (QWidget* bar = counts_->parentWidget()) {
    // The synthetic resize event makes the bar lay itself out again at its present size.
    QResizeEvent relayout(bar->size(), bar->size());
    QCoreApplication::sendEvent(bar, &relayout);
  }
}

void WindowLimits::ShowMarkers() {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const LimitLevel alarm = evaluation_->Summary(channel).alarm;
    QRadioButton* option = parts_.optionButtons.at(static_cast<size_t>(channel));
    // The level name, or an empty string for green, is kept as a property so an unchanged state
    // can be recognised.
    const QString level = alarm == LimitLevel::Green ? QString() : QString::fromUtf8(LevelName(alarm).data());
    // The caption stays as it is (the reports read it back); the marker is
    // the button's icon.
    if (option->property("limitAlarm").toString() == level) continue;
    option->setProperty("limitAlarm", level);
    option->setIcon(alarm == LimitLevel::Green ? QIcon() : AlarmMarker(alarm));
    option->setIconSize(QSize(8, 8));
  }
}

void WindowLimits::SetTable(const LimitsTable& table) {
  evaluation_ = std::make_unique<LimitsEvaluation>(table);
  // Update without a change list evaluates the records already in the state under the new table.
  evaluation_->Update(*parts_.state);
  // Selecting the channel again gives the chart its new limits and resets the field colours.
  if (selected_ >= 0) ChannelSelected(selected_);
  ShowStates();
  ShowCounts();
  ShowMarkers();
  // A new evaluation object makes the events window forget its acknowledgements, even when the
  // window is hidden.
  if (events_) events_->Refresh(*evaluation_, *parts_.state);
}

void WindowLimits::RecordsCleared() {
  // The new evaluation copies the table before the old one goes.
  SetTable(evaluation_->table());
}

void WindowLimits::OpenLimitsTable() {
  const QString path = QFile::decodeName(path_.c_str());
  LimitsDialog dialog(evaluation_->table(), path, parts_.window);
  // runDialog lets a caller run the dialog in place of exec.
  const bool save = runDialog ? runDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!save) return;
  // Entries are read again here after the dialog's own check.
  const std::optional<LimitsTable> table = dialog.EnteredTable();
  if (!table) return;
  if (path_.empty()) {
    parts_.notice(QStringLiteral("The limits were not saved: there is no configuration folder"));
    return;
  }
  // The user's own folder may not be there yet.
  std::error_code ignored;
  // Errors are ignored here; a missing folder shows up as a failed write below.
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
  const std::string text = LimitsFileText(*table);
  const OutputResult result = WriteOutputFile(path_, parts_.inputs ? parts_.inputs() : std::vector<std::string>{},
                                              [&text](OutputFile& file) { file.Write(text); });
  if (!result.ok()) {
    parts_.notice(QString::fromStdString(result.StatusText()));
    return;
  }
  // The window switches to the new table only after a successful write, so the limits it shows
  // match the file.
  SetTable(*table);
}

LimitEventsWindow* WindowLimits::Events() const { return events_; }

void WindowLimits::OpenEvents() {
  // The events window is created on first use, owned by the main window, and reused after that.
  if (!events_) events_ = new LimitEventsWindow(parts_.window);
  events_->Refresh(*evaluation_, *parts_.state);
  events_->show();
  events_->raise();
}

}  // namespace kestavon
