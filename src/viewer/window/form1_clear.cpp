// Clear records: the window back to its records at start-up, without a
// restart.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "viewer/chart/channel_chart.h"
#include "viewer/chart/draw_chart.h"
#include "viewer/limits/window_limits.h"
#include "viewer/window/channel_cells.h"
#include "viewer/window/form1.h"

namespace kestavon {

void Form1::OnClearRecords() {
  // A batch being read writes into the lists between its event passes.
  if (RefuseDuringLoad()) return;
  const bool records = state_.SensorCount > 0 || state_.PowerCountValue() > 0;
  if (records && !ask_(QStringLiteral("Clear all %1 sensor and %2 power records from the window? "
                                      "The files stay as they are.")
                           .arg(state_.SensorCount)
                           .arg(state_.PowerCountValue()))) {
    return;
  }
  ClearTelemetry(state_);
  limits_->RecordsCleared();
  beaconField_->setPlainText(QString());
  rxTimeLabel_->clear();
  obcTimeField_->clear();
  ClearValues();
  // Back to record 1 with nothing to step through. A live session goes on
  // into the empty lists, so its scroll bar stays usable; otherwise the
  // record keys rest until the next file, as at start-up.
  recordScroll_->blockSignals(true);
  recordScroll_->setValue(recordScroll_->minimum());
  recordScroll_->blockSignals(false);
  SetScrollMaximum(0);
  recordScroll_->setEnabled(live_ != nullptr);
  if (live_) {
    SetScrollRange(selectedChannel_);
  } else {
    positionField_->clear();
  }
  DrawChart(*chart_, state_, selectedChannel_, barsCheck_->isChecked());
  statusLine_->setText(QStringLiteral("Records cleared"));
}

}  // namespace kestavon
