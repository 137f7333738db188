/*
 * Shows the open dialog and turns the user's choice into an outcome. ShowOpenDialog converts the
 * pipe-separated filter text with QtNameFilters, lets the user pick several files, converts each
 * path to file-system bytes and passes them to OutcomeOfChoice. OutcomeOfChoice needs no dialog:
 * it builds the selection text, checks it against the buffer limit and decides which paths to
 * return.
 */
#include "viewer/window/open_dialog.h"

#include <QFileDialog>
#include <algorithm>

#include "capture/path_parts.h"
#include "viewer/shared/qt_text.h"
#include "viewer/window/selection_text.h"

namespace kestavon {

QStringList QtNameFilters(const QString& filterText) {
  const QStringList parts = filterText.split(QLatin1Char('|'));
  QStringList filters;
  // Pairs are read two at a time, and a trailing description without a pattern is dropped. For
  // example, "Logs|*.kss;*.txt" gives "Logs (*.kss *.txt)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters;
}

OpenDialogOutcome OutcomeOfChoice(const std::vector<std::string>& chosenPaths) {
  OpenDialogOutcome outcome;
  if (chosenPaths.empty()) return outcome;  // Cancelled
  const std::string text = SelectionText(chosenPaths);
  // The limit applies to the whole selection text, so many files from one folder can be TooLong
  // even when every path is short.
  if (!SelectionFits(text.size())) {
    outcome.kind = OpenDialogOutcome::Kind::TooLong;
    return outcome;
  }
  const std::string firstFolder = FolderPart(chosenPaths.front());
  const bool oneFolder = std::all_of(chosenPaths.begin(), chosenPaths.end(),
                                     [&](const std::string& path) { return FolderPart(path) == firstFolder; });
  outcome.kind = OpenDialogOutcome::Kind::Selected;
  // For one folder the paths are rebuilt from the selection text as folder + "/" + name. Files
  // from mixed folders keep the chosen paths, because the text can name only the first folder.
  outcome.paths = oneFolder ? PathsFromSelectionText(text) : chosenPaths;
  return outcome;
}

OpenDialogOutcome ShowOpenDialog(QWidget* parent, const QString& filterText, const QString& startFolder) {
  const QStringList filters = QtNameFilters(filterText);
  // The first filter starts selected; value(0) gives an empty string when there are no filters.
  QString selectedFilter = filters.value(0);
  // The descriptions already name their patterns; the dialog shows them alone.
  const QStringList chosen = QFileDialog::getOpenFileNames(
      parent, QString(), startFolder, filters.join(QStringLiteral(";;")), &selectedFilter,
      QFileDialog::HideNameFilterDetails);
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(ToPathBytes(path));
  return OutcomeOfChoice(paths);
}

}  // namespace kestavon
