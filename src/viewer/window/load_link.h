// The window's side of a load: the WindowLink through which the readers
// report while they read. It shows the path being read in the status line,
// the server log's line counter in the position field and each new beacon in
// the beacon field, switches the busy pointer, and lets the window process
// its pending events: at most every kEventPassMs, and always before each
// file. Exit or the window's close during a load asks the load to stop: from
// then on ProcessPendingEvents returns false, and the batch ends cancelled.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string_view>

#include "decode/window_link.h"

class QLineEdit;
class QPlainTextEdit;

namespace kestavon {

class LoadLink final : public WindowLink {
 public:
  // The fields it writes, owned by the window and outliving the link.
  struct Fields {
    QLineEdit* status = nullptr;    // the status line
    QLineEdit* position = nullptr;  // the position field
    QPlainTextEdit* beacon = nullptr;
  };
  LoadLink(Fields fields, std::function<void(const QString&)> messageBox);
  ~LoadLink() override;
  LoadLink(const LoadLink&) = delete;
  LoadLink& operator=(const LoadLink&) = delete;

  // Brackets one batch; the first event pass comes before the first file.
  void BeginLoad();
  void EndLoad();
  bool Loading() const { return loading_; }
  // Exit or the window's close while a batch is read.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }

  // WindowLink
  void SetBusyPointer(bool busy) override;
  void ShowStatus(std::string_view text) override;
  void ShowLineCounter(long long lineIndex) override;
  bool ProcessPendingEvents() override;
  void BeaconChanged(std::string_view beaconText) override;
  void ShowMessage(std::string_view text) override;

 private:
  Fields fields_;
  std::function<void(const QString&)> messageBox_;
  bool loading_ = false;
  bool stopRequested_ = false;
  bool busy_ = false;
  QElapsedTimer sinceEventPass_;
  bool forceEventPass_ = true;
  long long pendingLine_ = -1;
};

}  // namespace kestavon
