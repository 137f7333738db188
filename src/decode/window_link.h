// The only way the core reaches a window. The viewer implements it; headless
// runs (command line, tests, benchmarks) use NullWindowLink. Texts are
// Windows-1252 bytes, paths the file system's bytes.
#pragma once

#include <string_view>

namespace kestavon {

class WindowLink {
 public:
  virtual ~WindowLink() = default;

  // The hourglass pointer over the whole window, on or off.
  virtual void SetBusyPointer(bool busy) = 0;
  // The status line: the path being read, in the file system's bytes.
  virtual void ShowStatus(std::string_view text) = 0;
  // The server log reader's line counter in the position field, shown before
  // each line is decoded.
  virtual void ShowLineCounter(long long lineIndex) = 0;
  // Let the window repaint and run the user's clicks. Called often during a
  // load; an implementation may do the work only every few milliseconds.
  //
  // Returns whether the load goes on. False means the user asked the program
  // to end (Exit, closing the window): the reader that asked stops before it
  // decodes anything more, the batch reads no further file and reports
  // `cancelled` in its outcome, and the caller of the batch ends the program.
  // What was decoded before stays. Once false, every later call during the
  // same load returns false too. Nothing is ever thrown through the core.
  virtual bool ProcessPendingEvents() = 0;
  // BeaconText has a new value.
  virtual void BeaconChanged(std::string_view beaconText) = 0;
  // A message box with an OK button and the program's title.
  virtual void ShowMessage(std::string_view text) = 0;
};

class NullWindowLink final : public WindowLink {
 public:
  void SetBusyPointer(bool) override {}
  void ShowStatus(std::string_view) override {}
  void ShowLineCounter(long long) override {}
  bool ProcessPendingEvents() override { return true; }
  void BeaconChanged(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
};

}  // namespace kestavon
