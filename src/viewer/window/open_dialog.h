// The file-open dialog of the two open commands, as a function the window
// calls, so tests can stand in for the user. Filters come as one text of
// "description|pattern" pairs; the first pair is in force when it opens.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestavon {

struct OpenDialogOutcome {
  enum class Kind {
    Cancelled,  // the user closed the dialog without a choice
    TooLong,    // the selection text would not fit the dialog's name buffer
    Failed,     // any other failure of the dialog
    Selected,
  };
  Kind kind = Kind::Cancelled;
  std::vector<std::string> paths;  // full paths, for Selected
};

using OpenFileDialog = std::function<OpenDialogOutcome(const QString& filterText)>;

inline const QString kKissFilter =
    QStringLiteral("Log Files (*.kss)|*.kss|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
inline const QString kServerLogFilter =
    QStringLiteral("Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

// The filters in Qt's form, one "description (patterns)" per pair; "*.*"
// becomes "*", which here matches names without a dot too.
QStringList QtNameFilters(const QString& filterText);

// What a choice of files in the dialog gives (full paths, file-system bytes):
// nothing chosen is Cancelled; a selection whose selection text exceeds the
// name buffer is TooLong; otherwise the paths as the selection text names
// them. The selection text can name only one folder, so files chosen from
// several folders keep their own full paths.
OpenDialogOutcome OutcomeOfChoice(const std::vector<std::string>& chosenPaths);

// The dialog with multiple selection and an empty initial name, in
// `startFolder` (empty: the dialog's own choice).
OpenDialogOutcome ShowOpenDialog(QWidget* parent, const QString& filterText, const QString& startFolder = QString());

}  // namespace kestavon
