#include "viewer/window/open_dialog.h"

#include <QFile>
#include <QFileDialog>

#include "capture/selection_text.h"

namespace kestavon {

QStringList QtNameFilters(const QString& filterText) {
  const QStringList parts = filterText.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters;
}

OpenDialogOutcome ShowOpenDialog(QWidget* parent, const QString& filterText) {
  const QStringList filters = QtNameFilters(filterText);
  QString selectedFilter = filters.value(0);
  // The descriptions already name their patterns; the dialog shows them alone.
  const QStringList chosen = QFileDialog::getOpenFileNames(
      parent, QString(), QString(), filters.join(QStringLiteral(";;")), &selectedFilter,
      QFileDialog::HideNameFilterDetails);
  OpenDialogOutcome outcome;
  if (chosen.isEmpty()) return outcome;  // Cancelled
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(QFile::encodeName(path).toStdString());
  const std::string text = SelectionText(paths);
  if (!SelectionFits(text.size())) {
    outcome.kind = OpenDialogOutcome::Kind::TooLong;
    return outcome;
  }
  outcome.kind = OpenDialogOutcome::Kind::Selected;
  outcome.paths = PathsFromSelectionText(text);
  return outcome;
}

}  // namespace kestavon
