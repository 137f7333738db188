// The window's side of the limits: the limits file, their evaluation over
// the records, the coloured value fields, the markers on the channel
// buttons, the bounds on the chart, the counts beside the menus, the
// "Limits…" table and the "Limit events" window, and a desktop notification
// when a live channel's alarm reaches red.
//
// Without a limits file nothing of this shows and nothing changes, except
// the "Limits" menu, from which limits can be made.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "limits/limits_evaluation.h"
#include "limits/limits_file.h"

class QColor;
class QLabel;
class QLineEdit;
class QRadioButton;
class QMenuBar;
class QWidget;

namespace kestavon {

class ChannelChart;
class LimitEventsWindow;
class LimitsDialog;

class WindowLimits : public QObject {
 public:
  struct Parts {
    QWidget* window;
    // Each channel's value field and option button in the window, which
    // take the colour of the channel's state.
    std::array<QLineEdit*, kChannelCount> valueFields;
    std::array<QRadioButton*, kChannelCount> optionButtons;
    ChannelChart* chart;
    const TelemetryState* state;
    // Says a failure (a limits file that could not be read or saved).
    std::function<void(const QString&)> notice;
    // The files of the latest batch, which a save never replaces.
    std::function<std::vector<std::string>()> inputs;
  };

  // Reads `limitsPath`, or without one the limits.conf beside the program,
  // else the user's own.
  WindowLimits(Parts parts, const std::string& programFolder, const std::string& limitsPath);
  ~WindowLimits() override;

  // The "Limits" menu after the others, and the counts at the menu bar's
  // right end.
  void AddMenu(QMenuBar* bar);

  // The records appended since the last call (a load, a live update);
  // `live` sends a desktop notification for each channel that reaches red.
  void Update(bool live);
  // Record n is shown: its value fields take their state's colours.
  void ShowRecord(int n);
  // A channel was selected: its bounds go to the chart, and the value
  // fields' colours are put back over the selection's.
  void ChannelSelected(int channel);

  // New limits from the table, evaluated over every record already read.
  void SetTable(const LimitsTable& table);
  // The record lists were emptied: the evaluation, which follows the lists
  // as they grow, starts over with the same limits, and the alarms, counts
  // and events of the records that went go with them.
  void RecordsCleared();
  // "Limits…": the table; saved when the user saves it. `dialog` stands in
  // for the user in tests: it gets the dialog and returns whether to save.
  void OpenLimitsTable();
  std::function<bool(LimitsDialog&)> runDialog;
  // "Limit events".
  void OpenEvents();
  LimitEventsWindow* Events() const;

  const LimitsEvaluation& Evaluation() const { return *evaluation_; }
  const std::string& FilePath() const { return path_; }
  QLabel* Counts() const { return counts_; }
  // Each alarm change of a live update (never of a load: a load replays
  // history), for the alerts that go out to people.
  std::function<void(const AlarmChange&)> liveAlarmChanged;
  // Stands in for the desktop notification in tests.
  std::function<void(const QString& summary, const QString& body)> notify;

 private:
  void ShowStates();
  void ShowCounts();
  void ShowMarkers();

  Parts parts_;
  std::string path_;  // read from, and saved to
  std::unique_ptr<LimitsEvaluation> evaluation_;
  QLabel* counts_ = nullptr;
  QPointer<LimitEventsWindow> events_;
  int shownRecord_ = 0;     // 0: no record shown yet
  int selected_ = -1;       // -1: no channel selected yet
  std::array<bool, kChannelCount> coloured_{};
};

}  // namespace kestavon
