// The user's alert command (--on-alarm, alerts/command): run as
// /bin/sh -c COMMAND for each alert, with the alert as one JSON object on
// its standard input (see AlertJson) and as KESTAVON_ALARM_* variables in its
// environment. The command line is the user's text alone: no field of a
// frame is ever put into it, so a beacon or a receive time full of shell
// characters never reaches a shell as code.
//
// Alerts wait in a bounded queue and a thread of this runner starts one
// command at a time, so the decoding never waits for a command. A command
// still running after the time limit (30 s) is ended with its whole process
// group (SIGTERM, then SIGKILL 2 s later). How each one ended (its exit
// status, its signal, the time limit, a failure to start it) is kept as a
// message for the program to say (TakeMessages), from its own thread. The
// command's standard output goes to the program's standard error, never
// into the program's own output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "alerts/alert.h"

namespace kestavon {

class AlertCommand {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{30'000};
  static constexpr size_t kQueueCapacity = 64;

  explicit AlertCommand(std::string command, std::chrono::milliseconds timeLimit = kTimeLimit);
  ~AlertCommand();
  AlertCommand(const AlertCommand&) = delete;
  AlertCommand& operator=(const AlertCommand&) = delete;

  // Queues the alert and returns at once; false (and said) when the queue
  // is full or the runner has finished.
  bool Put(const Alert& alert);
  // Runs what is queued for at most `grace`; a command still running then
  // is ended, and the alerts never run are said. Puts after it are refused.
  void Finish(std::chrono::milliseconds grace);
  // The messages since the last call ("alert command for channel 23 \"Bat
  // Temp\" exited with status 0"), oldest first.
  std::vector<std::string> TakeMessages();
  // Whether a message of TakeMessages tells of a command that ran and
  // exited with status 0; every other one tells of an alert not delivered.
  static bool IsCleanExit(std::string_view message);

 private:
  void Run();
  // Runs one command to its end, the time limit or `stopAt`; what happened.
  std::string RunOne(const Alert& alert);
  void Say(std::string message);

  const std::string command_;
  const std::chrono::milliseconds timeLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Alert> queue_;
  std::vector<std::string> messages_;
  bool finishing_ = false;
  std::chrono::steady_clock::time_point stopAt_ = std::chrono::steady_clock::time_point::max();
  std::thread thread_;
};

}  // namespace kestavon
