// "Limit events": one row per rise of a channel's alarm, newest first, with
// the channel, the level, the first and last record with their receive
// times, the worst value and the number of records. A row stays until it is
// acknowledged; an acknowledged row is greyed, and goes once its channel's
// alarm rises again (the new rise has a row of its own).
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

 private:
  void Rebuild();

  QTreeWidget* rows_ = nullptr;
  const LimitsEvaluation* evaluation_ = nullptr;
  const TelemetryState* state_ = nullptr;
  std::set<int> acknowledged_;  // positions in evaluation_->Events()
};

}  // namespace kestavon
