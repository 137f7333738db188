// The main window's side of the Plots window: opening it, and showing the
// record a click on a plot picked.
#include "viewer/limits/window_limits.h"
#include "viewer/plots/plots_window.h"
#include "viewer/window/form1.h"
#include "viewer/window/form1_archive.h"

namespace kestavon {

void Form1::OnPlots() {
  if (!plots_) {
    plots_window::PlotsWindow::Links links;
    links.showRecord = [this](int record) { MoveToRecord(record); };
    links.inputs = [this] { return batchInputs_; };
    links.archivePath = [] { return WindowArchivePath(); };
    links.limits = [this] { return limits_->Evaluation().table(); };
    links.forms = [this]() -> const RegionalForms& { return forms_; };
    plots_ = new plots_window::PlotsWindow(state_, links, this);
    plots_->setAttribute(Qt::WA_DeleteOnClose);
  }
  plots_->show();
  plots_->raise();
  plots_->activateWindow();
}

void Form1::OnArchivePlots() {
  OnPlots();
  plot::SourceChoice archive;
  archive.kind = plot::SourceChoice::Kind::Archive;
  archive.pass = plots_->Layout().source.pass;
  plots_->SetSource(archive);
}

plots_window::PlotsWindow* Form1::Plots() const { return plots_; }

void Form1::ReloadPlots() {
  if (plots_) plots_->Reload();
}

}  // namespace kestavon
