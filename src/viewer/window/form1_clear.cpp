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

void Form1::MnuClearRecords_Click() {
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
  text5_->setPlainText(QString());
  label5_->clear();
  text6_->clear();
  ClearValues();
  // Back to record 1 with nothing to step through. A live session goes on
  // into the empty lists, so its scroll bar stays usable; otherwise the
  // record keys rest until the next file, as at start-up.
  hscroll1_->blockSignals(true);
  hscroll1_->setValue(hscroll1_->minimum());
  hscroll1_->blockSignals(false);
  SetScrollMaximum(0);
  hscroll1_->setEnabled(live_ != nullptr);
  if (live_) {
    SetScrollRange(selectedChannel_);
  } else {
    text2_->clear();
  }
  DrawChart(*chart_, state_, selectedChannel_, check1_->isChecked());
  text4_->setText(QStringLiteral("Records cleared"));
}

}  // namespace kestavon
