/*
 * Turns a finished batch's per-file summaries into display text: a summary with one line per file,
 * a notice that lists only files with something to report, and a status line after Cancel. Each
 * function walks outcome.files in order and converts each path with FromPathBytes. The summary and
 * the notice join their lines with a line feed, so an empty batch gives an empty text.
 */
#include "viewer/window/load_summary.h"

#include <QStringList>

#include "capture/file_counts_text.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {
namespace {

// The error's message is taken as bytes in the local 8-bit encoding.
QString Reason(const FileSummary& file) {
  return QString::fromLocal8Bit(file.error.message().c_str());
}

// A file lost frames when either the sensor list or the power list refused at least one.
bool LostFrames(const FileSummary& file) { return file.notStoredSensor > 0 || file.notStoredPower > 0; }

}  // namespace

QString LoadSummaryText(const BatchOutcome& outcome) {
  QStringList lines;
  for (const FileSummary& file : outcome.files) {
    const QString path = FromPathBytes(file.path);
    if (!file.read) {
      lines << QStringLiteral("%1: could not be read (%2)").arg(path, Reason(file));
      continue;
    }
    QString line = path + QStringLiteral(": ") + QString::fromStdString(FileCountsText(file));
    if (file.lastLineNotEnded) line += QStringLiteral("; ") + QLatin1String(kLastLineNotEndedText);
    if (file.cancelled) line += QStringLiteral("; reading ended early");
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

QString LoadNoticeText(const BatchOutcome& outcome) {
  QStringList lines;
  for (const FileSummary& file : outcome.files) {
    const QString path = FromPathBytes(file.path);
    if (!file.read) {
      // An unread file that failed part way gets the "to its end" wording; any other unread file
      // gets the plain one.
      lines << (file.failedPartWay ? QStringLiteral("%1 could not be read to its end: %2")
                                   : QStringLiteral("%1 could not be read: %2"))
                   .arg(path, Reason(file));
    } else if (LostFrames(file)) {
      lines << QStringLiteral("%1: %2 sensor and %3 power frames were not stored, the record lists are full")
                   .arg(path)
                   .arg(file.notStoredSensor)
                   .arg(file.notStoredPower);
    }
    // These two checks run whichever branch above was taken, so one file can add up to three
    // lines.
    if (NoTelemetryFound(file)) lines << path + QStringLiteral(": ") + QLatin1String(kNoTelemetryText);
    if (file.lastLineNotEnded) lines << path + QStringLiteral(": ") + QLatin1String(kLastLineNotEndedText);
  }
  return lines.join(QLatin1Char('\n'));
}

QString CancelledStatusText(const BatchOutcome& outcome, size_t chosenFiles) {
  qsizetype whole = 0;
  for (const FileSummary& file : outcome.files) {
    // Only files that were read and not cut short count as whole. With 3 files chosen, 2 read
    // fully and the third cancelled, the text is "Cancelled: 2 of 3 files read".
    if (file.read && !file.cancelled) ++whole;
  }
  return QStringLiteral("Cancelled: %1 of %2 files read").arg(whole).arg(chosenFiles);
}

}  // namespace kestavon
