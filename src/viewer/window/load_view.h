// What the window shows while a batch loads, driven by the load's progress
// reports and the decoder's events: the path being read in the status line,
// the server log's line ("line N") in the position field, the latest beacon in
// the beacon field, the busy pointer, and, for a load that takes longer than
// kProgressAfterMs, a progress bar (file k of n) with a Cancel button over
// the status line. The window processes its pending events at most every
// kEventPassMs and always before each file. Exit, the window's close and
// Cancel ask the load to stop: from then on every report answers stop.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string>

#include "capture/load_progress.h"
#include "decode/frame_listener.h"

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kestavon {

class LoadView final : public FrameListener {
 public:
  static constexpr qint64 kEventPassMs = 15;
  static constexpr qint64 kProgressAfterMs = 500;

  // The fields it writes, owned by the window and outliving the view; the
  // progress bar and Cancel button are made as children of `statusParent`.
  struct Fields {
    QLineEdit* status = nullptr;    // the status line
    QLineEdit* position = nullptr;  // the position field
    QPlainTextEdit* beacon = nullptr;
    QWidget* statusParent = nullptr;
    // How long a load runs before its progress bar and Cancel appear.
    qint64 progressAfterMs = kProgressAfterMs;
  };
  explicit LoadView(Fields fields);
  ~LoadView() override;
  LoadView(const LoadView&) = delete;
  LoadView& operator=(const LoadView&) = delete;

  // Brackets one batch; the first event pass comes before the first file.
  void BeginLoad();
  void EndLoad();
  bool Loading() const { return loading_; }
  // Exit or the window's close while a batch is read: the program ends
  // after the load.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }
  // The Cancel button: the load ends, the window shows what was read.
  void RequestCancel() { cancelRequested_ = true; }
  bool CancelRequested() const { return cancelRequested_; }

  void SetBusyPointer(bool busy);
  // A file of the batch is about to be read.
  void FileStarting(const std::string& path);
  // A progress report: shows what is due, runs an event pass when one is
  // due, and answers whether the load goes on.
  bool Progress(const LoadProgress& at);
  // The beacon field catches up with the decoder (before each refresh).
  void ShowPendingBeacon();
  QProgressBar* ProgressBar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

  // FrameListener: a beacon frame replaced BeaconText.
  void FrameDecoded(const DecodedFrame& frame) override;
  bool NeedsWholeFrames() const override { return false; }

 private:
  bool GoOn() const { return !stopRequested_ && !cancelRequested_; }
  void ShowProgress(const LoadProgress& at);

  Fields fields_;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool loading_ = false;
  bool stopRequested_ = false;
  bool cancelRequested_ = false;
  bool busy_ = false;
  QElapsedTimer sinceEventPass_;
  QElapsedTimer sinceBegin_;
  bool forceEventPass_ = true;
  std::string beacon_;           // the latest beacon's text (Windows-1252)
  bool beaconPending_ = false;   // it waits to be shown
};

}  // namespace kestavon
