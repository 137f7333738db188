/*
 * Edits the forwarding settings and shows what the archive's outbox holds for each server. The
 * constructor fills the fields from the stored ForwardingSettings once. OK first saves the fields,
 * then runs the optional `saved` callback, then closes. Refresh always reloads the stored settings
 * rather than the fields, so edits not yet saved by OK do not change the table or the problem
 * line. The outbox states come from WindowForwarding for the path that `archivePath_` returns at
 * each refresh.
 */
#include "viewer/window/forwarding_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/archive_time.h"
#include "viewer/window/window_forwarding.h"

namespace kestavon {
namespace {

// The object name lets each field be found by name. The hint shows only while the field is empty.
QLineEdit* Field(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setPlaceholderText(hint);
  return field;
}

// No time gives an empty cell. Milliseconds are floored to whole seconds. For example, 1500 gives
// 1, and -1500 gives -1 from the division, minus 1 for the negative remainder, so -2.
QString WhenText(std::optional<int64_t> utcMs) {
  if (!utcMs) return {};
  return QString::fromStdString(archive::IsoUtc(*utcMs / 1000 - (*utcMs % 1000 < 0 ? 1 : 0)));
}

}  // namespace

ForwardingDialog::ForwardingDialog(std::function<std::string()> archivePath, std::function<void()> saved,
                                   QWidget* parent)
    : QDialog(parent), archivePath_(std::move(archivePath)), saved_(std::move(saved)) {
  setObjectName(QStringLiteral("ForwardingDialog"));
  setWindowTitle(QStringLiteral("Forwarding"));
  const ForwardingSettings settings = ForwardingSettings::Load();

  on_ = new QCheckBox(QStringLiteral("&Forward the frames this window archives to these servers"), this);
  on_->setObjectName(QStringLiteral("ForwardingOn"));
  on_->setChecked(settings.on);
  servers_ = new QPlainTextEdit(settings.servers.join(QLatin1Char('\n')), this);
  servers_->setObjectName(QStringLiteral("ForwardingServers"));
  servers_->setPlaceholderText(QStringLiteral("One SiDS server a line: https://…"));
  servers_->setTabChangesFocus(true);
  // Four text lines plus 12 pixels of frame and margin, so the list keeps this height and does not
  // grow.
  servers_->setFixedHeight(servers_->fontMetrics().lineSpacing() * 4 + 12);
  callsign_ = Field(QStringLiteral("ForwardingCallsign"), settings.callsign, QStringLiteral("DL0ABC"), this);
  latitude_ = Field(QStringLiteral("ForwardingLatitude"), settings.latitude, QStringLiteral("49.73145 (south negative)"), this);
  longitude_ = Field(QStringLiteral("ForwardingLongitude"), settings.longitude, QStringLiteral("8.95564 (west negative)"), this);
  norad_ = Field(QStringLiteral("ForwardingNorad"), settings.norad, QStringLiteral("the satellite's NORAD number"), this);

  auto* station = new QFormLayout;
  station->addRow(QStringLiteral("&Servers:"), servers_);
  station->addRow(QStringLiteral("&Callsign:"), callsign_);
  station->addRow(QStringLiteral("&Latitude:"), latitude_);
  station->addRow(QStringLiteral("L&ongitude:"), longitude_);
  station->addRow(QStringLiteral("&NORAD number:"), norad_);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("ForwardingProblem"));
  problem_->setWordWrap(true);

  // Six columns, in the same order as the cells list that Refresh builds for each row.
  outbox_ = new QTableWidget(0, 6, this);
  outbox_->setObjectName(QStringLiteral("ForwardingOutbox"));
  outbox_->setHorizontalHeaderLabels({QStringLiteral("Server"), QStringLiteral("Delivered"), QStringLiteral("Waiting"),
                                      QStringLiteral("Refused"), QStringLiteral("Oldest waiting"),
                                      QStringLiteral("Last error")});
  outbox_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outbox_->verticalHeader()->hide();
  outbox_->horizontalHeader()->setStretchLastSection(true);
  outbox_->setMinimumWidth(720);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* refresh = buttons->addButton(QStringLiteral("&Refresh"), QDialogButtonBox::ActionRole);
  refresh->setObjectName(QStringLiteral("ForwardingRefresh"));
  connect(refresh, &QPushButton::clicked, this, &ForwardingDialog::Refresh);
  // Save runs before accept, so the settings are stored before whoever opened the dialog sees it
  // close.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Save();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(on_);
  layout->addLayout(station);
  layout->addWidget(problem_);
  layout->addWidget(new QLabel(QStringLiteral("The archive's outbox:"), this));
  layout->addWidget(outbox_);
  layout->addWidget(buttons);
  // Runs last because Refresh writes to problem_ and outbox_, which must already exist.
  Refresh();
}

void ForwardingDialog::Save() {
  ForwardingSettings settings;
  settings.on = on_->isChecked();
  // Blank lines are dropped, and each server keeps its trimmed text.
  for (const QString& line : servers_->toPlainText().split(QLatin1Char('\n'))) {
    if (!line.trimmed().isEmpty()) settings.servers << line.trimmed();
  }
  settings.callsign = callsign_->text().trimmed();
  settings.latitude = latitude_->text().trimmed();
  settings.longitude = longitude_->text().trimmed();
  settings.norad = norad_->text().trimmed();
  settings.Save();
  // `saved_` may be empty, and then nothing more runs.
  if (saved_) saved_();
}

void ForwardingDialog::Refresh() {
  const ForwardingSettings settings = ForwardingSettings::Load();
  const auto problem = settings.Problem();
  // A settings problem is shown only while forwarding is switched on. Otherwise the line is
  // cleared.
  problem_->setText(settings.on && problem ? QStringLiteral("Nothing is forwarded: ") + *problem + QLatin1Char('.')
                                           : QString());
  std::vector<ServerState> states;
  const QString failed = WindowForwarding::ReadStates(archivePath_(), settings.servers, states);
  // A failed read of the outbox replaces the settings problem text.
  if (!failed.isEmpty()) problem_->setText(QStringLiteral("The outbox cannot be read: ") + failed);
  // Setting the row count drops the rows of the last refresh. The table takes ownership of each
  // new item.
  outbox_->setRowCount(static_cast<int>(states.size()));
  for (int row = 0; row < static_cast<int>(states.size()); ++row) {
    const ServerState& state = states[static_cast<size_t>(row)];
    const QStringList cells = {state.server, QString::number(state.counts.delivered),
                               QString::number(state.counts.waiting), QString::number(state.counts.refused),
                               WhenText(state.counts.oldestWaitingRxUtcMs),
                               QString::fromStdString(state.counts.lastError)};
    for (int column = 0; column < cells.size(); ++column) {
      outbox_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
  }
  outbox_->resizeColumnsToContents();
}

}  // namespace kestavon
