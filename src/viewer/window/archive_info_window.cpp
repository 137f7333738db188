/*
 * Turns an archive summary into label and value rows and shows them in a read-only dialog of two
 * columns. ArchiveInfoRows formats each row: counts as plain numbers, times as ISO UTC, stations
 * joined by commas and the size in MB. ArchiveInfoWindow then takes those rows as they are, puts a
 * bold label in the first column and the value, with a tooltip, in the second, and sizes itself so
 * that every row shows.
 */
#include "viewer/window/archive_info_window.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include "archive/archive_time.h"
#include "archive/server_address.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

QString Count(long long n) { return QString::number(n); }

QString Utc(const std::optional<int64_t>& when) {
  // A summary with no first or last frame shows a dash instead of a time.
  return when ? QString::fromStdString(archive::IsoUtc(*when)) : QStringLiteral("–");
}

}  // namespace

QList<QPair<QString, QString>> ArchiveInfoRows(const std::string& path, const archive::ArchiveSummary& summary,
                                               long long bytes) {
  QStringList stations;
  for (const std::string& station : summary.stations) stations << QString::fromStdString(station);
  // The size uses the default locale's decimal mark but no group separator, so 1234.5 MB reads
  // "1234.5", not "1,234.5".
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // For the size, bytes 2,345,678 become 2.345678 and are shown as "2.3 MB".
  return {
      {QStringLiteral("Archive"), FromPathBytes(archive::AddressForMessages(path))},  // a server's without its password
      {QStringLiteral("Sensor frames"), Count(summary.frames.sensor)},
      {QStringLiteral("Power frames"), Count(summary.frames.power)},
      {QStringLiteral("Beacon frames"), Count(summary.frames.beacon)},
      {QStringLiteral("Passes"), Count(summary.passes)},
      {QStringLiteral("First frame (UTC)"), Utc(summary.first)},
      {QStringLiteral("Last frame (UTC)"), Utc(summary.last)},
      {QStringLiteral("Stations"), stations.isEmpty() ? QStringLiteral("–") : stations.join(QStringLiteral(", "))},
      {QStringLiteral("Size"), locale.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB")},
  };
}

ArchiveInfoWindow::ArchiveInfoWindow(const QList<QPair<QString, QString>>& rows, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ArchiveInfo"));
  setWindowTitle(QStringLiteral("Archive information"));
  // One table row per given row, with two columns; an empty list gives an empty table.
  table_ = new QTableWidget(static_cast<int>(rows.size()), 2, this);
  table_->setObjectName(QStringLiteral("ArchiveInfoTable"));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);  // to copy from
  table_->setShowGrid(false);
  for (int row = 0; row < rows.size(); ++row) {
    auto* what = new QTableWidgetItem(rows[row].first);
    QFont bold = what->font();
    bold.setBold(true);
    what->setFont(bold);
    table_->setItem(row, 0, what);
    auto* value = new QTableWidgetItem(rows[row].second);
    // The tooltip shows the whole value when the stretched column is too narrow for it.
    value->setToolTip(rows[row].second);
    table_->setItem(row, 1, value);
  }
  // Columns are first fitted to their contents, so the labels' column fits its longest label;
  // stretching then gives the values' column the rest of the width.
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(buttons);
  // The sum of the row heights plus the frame above and below, so every row shows without a scroll
  // bar.
  const int height = table_->verticalHeader()->length() + 2 * table_->frameWidth();
  table_->setMinimumHeight(height);
  // The dialog starts at least 420 wide, or 40 wider than the table's columns, and 70 taller than
  // the table.
  resize(std::max(420, table_->horizontalHeader()->length() + 40), height + 70);
}

}  // namespace kestavon
