// The main window's side of the Plots window: opening it, and showing the
// record a click on a plot picked.
#include "viewer/plots/plots_window.h"
#include "viewer/window/form1.h"

namespace kestavon {

void Form1::OnPlots() {
  if (!plots_) {
    plots::PlotsWindow::Links links;
    links.showRecord = [this](int record) { MoveToRecord(record); };
    links.inputs = [this] { return batchInputs_; };
    plots_ = new plots::PlotsWindow(state_, links, this);
    plots_->setAttribute(Qt::WA_DeleteOnClose);
  }
  plots_->show();
  plots_->raise();
  plots_->activateWindow();
}

plots::PlotsWindow* Form1::Plots() const { return plots_; }

void Form1::ReloadPlots() {
  if (plots_) plots_->Reload();
}

}  // namespace kestavon
