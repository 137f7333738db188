// "Limit events": one row per rise of a channel's alarm, newest first (by
// the receive time of the rise's first record, then in the order the rises
// were found), with the channel, the level, the first and last record with
// their receive times, the worst value with its unit and the number of
// records. The rows are the alarms' history: an acknowledged row stays,
// greyed, also after its channel's alarm rises again. Escape closes the
// window.
#pragma once

#include <QWidget>
#include <set>

#include "limits/limits_evaluation.h"

class QTreeWidget;

namespace kestavon {

class LimitEventsWindow : public QWidget {
 public:
  enum Column { kChannel = 0, kLevel, kFirst, kFirstTime, kLast, kLastTime, kWorst, kRecords, kColumns };

  explicit LimitEventsWindow(QWidget* parent = nullptr);

  // Shows the events of `evaluation` over the records of `state`.
  void Refresh(const LimitsEvaluation& evaluation, const TelemetryState& state);
  // Acknowledges the selected rows, or every row.
  void AcknowledgeSelected();
  void AcknowledgeAll();

  QTreeWidget* Rows() const { return rows_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Rebuild();

  QTreeWidget* rows_ = nullptr;
  const LimitsEvaluation* evaluation_ = nullptr;
  const TelemetryState* state_ = nullptr;
  std::set<int> acknowledged_;  // positions in evaluation_->Events()
};

}  // namespace kestavon
