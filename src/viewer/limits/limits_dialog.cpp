/*
 * Builds an editable table with one row per channel from a LimitsTable and shows the path the
 * limits will be saved to. Save accepts the dialog only after EnteredTable reads every row back
 * without error; the dialog itself writes no file. The caption column is read-only. Bound and
 * persistence cells start from the channel's limits, or empty when it has none. EnteredTable stops
 * at the first unacceptable row and puts the reason in the error label; a full success clears that
 * label.
 */
#include "viewer/limits/limits_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "decode/channel_table.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

LimitsDialog::LimitsDialog(const LimitsTable& table, const QString& path, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LimitsDialog"));
  setWindowTitle(QStringLiteral("Limits"));
  auto* layout = new QVBoxLayout(this);
  auto* where = new QLabel(QStringLiteral("Saved to %1. Empty or \"-\": no bound.").arg(path), this);
  where->setObjectName(QStringLiteral("LimitsPath"));
  layout->addWidget(where);
  table_ = new QTableWidget(kChannelCount, kColumns, this);
  table_->setObjectName(QStringLiteral("LimitsTable"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("RED_LOW"), QStringLiteral("YELLOW_LOW"),
                                     QStringLiteral("YELLOW_HIGH"), QStringLiteral("RED_HIGH"),
                                     QStringLiteral("PERSISTENCE")});
  for (int channel = 0; channel < kChannelCount; ++channel) {
    table_->setVerticalHeaderItem(channel, new QTableWidgetItem(QString::number(channel)));
    auto* caption = new QTableWidgetItem(FromWindows1252(Channel(channel).caption) + QStringLiteral(" (") +
                                         FromWindows1252(Channel(channel).unit) + QLatin1Char(')'));
    caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
    table_->setItem(channel, kCaption, caption);
    // The table is indexed by channel number, one entry per row of the grid.
    const std::optional<ChannelLimits>& limits = table[static_cast<size_t>(channel)];
    const std::optional<double> bounds[] = {limits ? limits->redLow : std::nullopt,
                                            limits ? limits->yellowLow : std::nullopt,
                                            limits ? limits->yellowHigh : std::nullopt,
                                            limits ? limits->redHigh : std::nullopt};
    for (int b = 0; b < 4; ++b) {
      // A channel without limits shows four empty cells rather than BoundText of absent bounds, so
      // the row reads as having no limits at all.
      const QString text = limits ? QString::fromStdString(BoundText(bounds[b])) : QString();
      table_->setItem(channel, kRedLow + b, new QTableWidgetItem(text));
    }
    table_->setItem(channel, kPersistence,
                    new QTableWidgetItem(limits ? QString::number(limits->persistence) : QString()));
  }
  table_->horizontalHeader()->setSectionResizeMode(kCaption, QHeaderView::ResizeToContents);
  layout->addWidget(table_);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("LimitsError"));
  error_->setStyleSheet(QStringLiteral("color: #c00000"));
  layout->addWidget(error_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // A failed check keeps the dialog open with the reason shown. OpenLimitsTable runs
    // EnteredTable again after accept.
    if (EnteredTable()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(640, 620);
}

std::optional<LimitsTable> LimitsDialog::EnteredTable() {
  LimitsTable entered;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // Missing items and blank cells both read as empty, and surrounding spaces never reach the
    // parsers.
    const auto cell = [&](int column) {
      const QTableWidgetItem* item = table_->item(channel, column);
      return item ? item->text().trimmed() : QString();
    };
    // The lambda returns std::nullopt, which becomes an empty optional<LimitsTable> at each
    // `return fail(...)`.
    const auto fail = [&](const QString& reason) {
      error_->setText(QStringLiteral("Channel %1 (%2): %3")
                          .arg(channel)
                          .arg(FromWindows1252(Channel(channel).caption).trimmed(), reason));
      return std::nullopt;
    };
    bool any = false;
    // The caption column is left out, so a row with empty bound and persistence cells is skipped
    // and its channel has no limits.
    for (int column = kRedLow; column <= kPersistence; ++column) any = any || !cell(column).isEmpty();
    if (!any) continue;
    ChannelLimits limits;
    std::optional<double>* bounds[] = {&limits.redLow, &limits.yellowLow, &limits.yellowHigh, &limits.redHigh};
    for (int b = 0; b < 4; ++b) {
      // An empty bound cell in a row that has other entries becomes "-", meaning no bound. A row
      // with only a persistence of 3 gets four absent bounds.
      const QString text = cell(kRedLow + b).isEmpty() ? QStringLiteral("-") : cell(kRedLow + b);
      if (!ParseBound(text.toStdString(), *bounds[b])) {
        return fail(QStringLiteral("the bound \"%1\" is not a decimal number with \".\" or \"-\" for no bound")
                        .arg(text));
      }
    }
    // An empty persistence keeps whatever ChannelLimits holds by default.
    if (!cell(kPersistence).isEmpty()) {
      bool ok = false;
      limits.persistence = cell(kPersistence).toInt(&ok);
      // Text such as "2.5" or "x" fails toInt, and 0 or a negative number is refused.
      if (!ok || limits.persistence < 1) {
        return fail(QStringLiteral("the persistence \"%1\" is not a whole number of at least 1").arg(cell(kPersistence)));
      }
    }
    // LimitsFault checks the row as a whole; a non-empty string is the reason it cannot be
    // accepted.
    if (const std::string fault = LimitsFault(limits); !fault.empty()) return fail(QString::fromStdString(fault));
    entered[static_cast<size_t>(channel)] = limits;
  }
  // The error is cleared only after every row has passed.
  error_->clear();
  return entered;
}

QString LimitsDialog::ErrorText() const { return error_->text(); }

}  // namespace kestavon
