/*
 * Adapts the main window's widgets to the ReportWindow interface that the report commands use.
 * Every widget except the cells is held in a QPointer, so a widget destroyed while events ran
 * reads as null afterwards.
 */
#include "viewer/window/report_controls.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "viewer/window/channel_cells.h"

namespace kestavon {

ReportControls::ReportControls(const Controls& controls)
    : cells_(*controls.cells),
      status_(controls.status),
      chartStyle_(controls.chartStyle),
      snapshotButton_(controls.snapshotButton),
      clientArea_(controls.clientArea) {}

QString ReportControls::Caption(int channel) const { return cells_.CaptionText(channel); }

void ReportControls::SetStatus(const QString& text) {
  if (status_) status_->setText(text);
}

void ReportControls::SetSnapshotControlsVisible(bool visible) {
  // The style box and the snapshot button are shown or hidden together, and any one that is null
  // is skipped.
  for (QWidget* control : {chartStyle_.data(), snapshotButton_.data()}) {
    if (control) control->setVisible(visible);
  }
}

// Lets queued events run, and these may delete the window's widgets.
void ReportControls::ProcessPendingEvents() { QCoreApplication::processEvents(); }

QImage ReportControls::GrabClientArea() { return ClientAreaPicture(clientArea_); }

}  // namespace kestavon
