// The report commands' view of the main window: ReportWindow over the
// window's channel cells, status line, chart-style check box, snapshot button
// and client area, held as typed pointers.
#pragma once

#include <QPointer>

#include "viewer/report_ui/report_commands.h"

class QLineEdit;

namespace kestavon {

class ChannelCells;

class ReportControls final : public ReportWindow {
 public:
  struct Controls {
    const ChannelCells* cells = nullptr;
    QLineEdit* status = nullptr;
    QWidget* chartStyle = nullptr;      // "B"
    QWidget* snapshotButton = nullptr;  // "S"
    QWidget* clientArea = nullptr;
  };
  explicit ReportControls(const Controls& controls);

  QString Caption(int channel) const override;
  void SetStatus(const QString& text) override;
  void SetSnapshotControlsVisible(bool visible) override;
  void ProcessPendingEvents() override;
  QImage GrabClientArea() override;

 private:
  const ChannelCells& cells_;
  // The snapshot lets events run, in which the window may go away.
  QPointer<QLineEdit> status_;
  QPointer<QWidget> chartStyle_;
  QPointer<QWidget> snapshotButton_;
  QPointer<QWidget> clientArea_;
};

}  // namespace kestavon
