// Archive → Archive information…: what the mission archive holds, as a small
// table of two columns (what, how much) with the size in MB.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <string>

#include "archive/archive_queries.h"

class QTableWidget;

namespace kestavon {

// The rows of the table: the archive's path, the frames of each kind, the
// passes, the first and last receive time (UTC), the stations and the size
// (`bytes` in MB, one decimal; 1 MB = 1,000,000 bytes).
QList<QPair<QString, QString>> ArchiveInfoRows(const std::string& path, const archive::ArchiveSummary& summary,
                                               long long bytes);

class ArchiveInfoWindow : public QDialog {
 public:
  ArchiveInfoWindow(const QList<QPair<QString, QString>>& rows, QWidget* parent);
  QTableWidget* Table() const { return table_; }

 private:
  QTableWidget* table_ = nullptr;
};

}  // namespace kestavon
