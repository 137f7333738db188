// The window's report commands: "Write TLM File", "Write CSV File" and the
// snapshot button. They reach the window only through ReportWindow, so tests
// and the main window can both drive them; the main window implements it
// over its controls (ReportControls).
#pragma once

#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "decode/regional_forms.h"
#include "decode/telemetry_state.h"
#include "reports/output_file.h"
#include "reports/tlm_report.h"
#include "viewer/shared/window_look.h"

class QWidget;

namespace kestavon {

// The window's client area, which the snapshot copies, is
// look::kClientWidth x look::kClientHeight pixels.

class ReportWindow {
 public:
  virtual ~ReportWindow() = default;

  // Channel i's option button caption as shown (the CSV file's header).
  virtual QString Caption(int channel) const = 0;
  // The status line.
  virtual void SetStatus(const QString& text) = 0;
  // The chart-style check box "B" and the snapshot button "S", which the
  // snapshot leaves out of the picture.
  virtual void SetSnapshotControlsVisible(bool visible) = 0;
  // Let the window repaint before it is copied.
  virtual void ProcessPendingEvents() = 0;
  // The client area as shown, look::kClientWidth x look::kClientHeight pixels.
  virtual QImage GrabClientArea() = 0;
};

// The client area rendered at one image pixel per window pixel whatever the
// screen's scaling, look::kClientWidth x look::kClientHeight on the window
// grey; only the grey without an area.
QImage ClientAreaPicture(QWidget* clientArea);

// "Write TLM File": the report of `grid`, the cells as the window shows them,
// next to currentFile. currentFile is the last input file's path as the batch
// set it (bytes in the file system's encoding); `inputs` are the batch's
// files, which no output replaces. The status line tells the outcome.
void RunWriteTlm(ReportWindow& window, const std::string& currentFile, const std::vector<std::string>& inputs,
                 const ChannelGrid& grid);

// "Write CSV File": header from the captions as shown, rows from the lists.
void RunWriteCsv(ReportWindow& window, const std::string& currentFile, const std::vector<std::string>& inputs,
                 const TelemetryState& state, const RegionalForms& forms);

// The snapshot button: hides "B" and "S", lets the window repaint, copies the
// client area, saves it as BMP under imagePath + "kestavon_" + the input's
// name, shows both controls again, converts the BMP into a PNG and removes
// the BMP. currentFile is only read. Status: the BMP path + " saved", then
// the PNG path + " converted and saved", or which file could not be written.
void RunSaveSnapshot(ReportWindow& window, const std::string& currentFile,
                     const std::vector<std::string>& inputs, const std::string& imagePath);

// The window's picture as the snapshot button takes it ("B" and "S" left
// out), written as the snapshot's PNG to pngPath, complete or not at all; no
// input is replaced. For `kestavon --snapshot`.
OutputResult SaveWindowPng(ReportWindow& window, const std::string& pngPath, const std::vector<std::string>& inputs);

}  // namespace kestavon
