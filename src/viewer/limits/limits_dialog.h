// "Limits…": the 24 channels with their bounds and persistence in a table,
// checked as the limits file is, and saved through the atomic writer.
#pragma once

#include <QDialog>
#include <optional>

#include "limits/limits_file.h"

class QLabel;
class QTableWidget;

namespace kestavon {

class LimitsDialog : public QDialog {
 public:
  // Columns of the table after the channel's caption.
  enum Column { kCaption = 0, kRedLow, kYellowLow, kYellowHigh, kRedHigh, kPersistence, kColumns };

  LimitsDialog(const LimitsTable& table, const QString& path, QWidget* parent = nullptr);

  QTableWidget* Table() const { return table_; }
  // The table as entered, or nothing when a row is not acceptable; the
  // reason, naming the channel, is then in ErrorText. A row whose bounds
  // and persistence are all empty has no limits.
  std::optional<LimitsTable> EnteredTable();
  QString ErrorText() const;

 private:
  QTableWidget* table_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace kestavon
