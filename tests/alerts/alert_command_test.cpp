// The alert command: its input and environment, one at a time, never
// waited for, ended at its time limit, its exit status said, and the
// alarm's text never taken as shell code.
#include "alerts/alert_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "reports/test_files.h"

namespace kestavon {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using kestavon::testing::TempFolder;

// One alarm on channel 9, "CPU Temp", so every expected message names channel 9 "CPU Temp"; only
// the record and the level vary.
Alert CpuTemp(int record, LimitLevel level = LimitLevel::Red) {
  Alert alert;
  alert.channel = 9;
  alert.caption = "CPU Temp";
  alert.unit = "C";
  alert.level = level;
  alert.value = 75;
  alert.record = record;
  alert.rxTime = "2026-05-01 06:12:07";
  return alert;
}

// A file that cannot be opened reads as an empty string, which the sleeper check below counts as a
// process that is gone.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every message the runner has said by the time `done` holds, or after 10 s.
std::vector<std::string> MessagesUntil(AlertCommand& command, size_t count) {
  std::vector<std::string> said;
  // Polls up to 1000 times at 10 ms, about 10 s, and stops once `count` messages have come; a
  // command that never reports fails the comparison instead of hanging the test.
  for (int waited = 0; said.size() < count && waited < 1000; ++waited) {
    for (std::string& message : command.TakeMessages()) said.push_back(std::move(message));
    std::this_thread::sleep_for(10ms);
  }
  return said;
}

TEST(AlertCommand, TakesTheAlarmAsJsonOnItsInputAndInItsEnvironment) {
  TempFolder folder;
  const std::string input = folder.File("input"), environment = folder.File("environment");
  // The command copies its standard input and its environment to two files, so both can be checked
  // against AlertJson and AlertEnvironment.
  AlertCommand command("cat > '" + input + "'; env > '" + environment + "'");
  const Alert alert = CpuTemp(4);
  ASSERT_TRUE(command.Put(alert));
  EXPECT_EQ(MessagesUntil(command, 1), std::vector<std::string>{"alert command for channel 9 \"CPU Temp\" exited with status 0"});
  EXPECT_EQ(Read(input), AlertJson(alert) + "\n");
  const std::string env = Read(environment);
  for (const std::string& variable : AlertEnvironment(alert)) {
    // The newline on each side makes a variable match only as a whole line, not as part of a
    // longer one.
    EXPECT_NE(env.find("\n" + variable + "\n"), std::string::npos) << variable;
  }
}

TEST(AlertCommand, ExitStatusAndSignalAreSaid) {
  const struct {
    std::string command;
    std::string said;
  } rows[] = {
      {"exit 3", "alert command for channel 9 \"CPU Temp\" exited with status 3"},
      {"kill -KILL $$", "alert command for channel 9 \"CPU Temp\" was ended by signal 9"},
      {"no-such-command-here 2>/dev/null", "alert command for channel 9 \"CPU Temp\" exited with status 127"},
  };
  // 127 is the shell's status for a command not found, and kill -KILL $$ makes the shell end
  // itself by signal 9.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    AlertCommand command(row.command);
    command.Put(CpuTemp(1));
    EXPECT_EQ(MessagesUntil(command, 1), std::vector<std::string>{row.said});
  }
}

TEST(AlertCommand, RunsOneAtATimeInOrderWithoutHoldingUpTheCaller) {
  TempFolder folder;
  const std::string log = folder.File("log");
  // Each run writes start and end around a 0.2 s sleep, so runs that overlapped would show two
  // starts in a row.
  AlertCommand command("echo start $KESTAVON_ALARM_RECORD >> '" + log + "'; sleep 0.2; echo end $KESTAVON_ALARM_RECORD >> '" +
                       log + "'");
  const auto before = std::chrono::steady_clock::now();
  for (int record = 1; record <= 3; ++record) ASSERT_TRUE(command.Put(CpuTemp(record)));
  // Queued, not run: the first command has not even ended yet.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 150ms);
  // The first run sleeps 0.2 s, so right after the three Puts the log holds at most a start.
  EXPECT_EQ(Read(log).find("end"), std::string::npos);
  EXPECT_EQ(MessagesUntil(command, 3).size(), 3u);
  EXPECT_EQ(Read(log), "start 1\nend 1\nstart 2\nend 2\nstart 3\nend 3\n");
}

TEST(AlertCommand, CommandThatHangsIsEndedAtItsTimeLimitWithWhatItStarted) {
  TempFolder folder;
  const std::string pidFile = folder.File("sleeper");
  // The shell waits for a child of its own: both must end.
  AlertCommand command("sleep 30 & echo $! > '" + pidFile + "'; wait", 300ms);
  const auto before = std::chrono::steady_clock::now();
  command.Put(CpuTemp(1));
  EXPECT_EQ(MessagesUntil(command, 1),
            std::vector<std::string>{"alert command for channel 9 \"CPU Temp\" was ended after 0.3 s: it ran too long"});
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // The pid that the shell wrote for its background sleep; that process's /proc stat shows whether
  // it outlived the ended command.
  const std::string sleeper = "/proc/" + std::to_string(std::stoi(Read(pidFile))) + "/stat";
  std::this_thread::sleep_for(100ms);
  // Gone, or ended and waiting for whoever adopted it to collect it.
  const std::string stat = Read(sleeper);
  // The state letter follows the last ") ", because the command name in parentheses may itself
  // contain ") "; Z marks a process that has ended but not yet been collected.
  const size_t state = stat.rfind(") ");
  EXPECT_TRUE(stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z'))
      << "the command's own child is still running: " << stat;
}

TEST(AlertCommand, FinishEndsTheRunningCommandAndSaysWhatWasNotRun) {
  AlertCommand command("sleep 30");
  // The first alert runs the 30 s sleep and the second waits. Finish ends the first and reports
  // the second, and the Put after Finish is refused and reported as well, so three messages come
  // in total.
  command.Put(CpuTemp(1));
  command.Put(CpuTemp(2));
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  command.Finish(200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(command.Put(CpuTemp(3)));
  EXPECT_EQ(command.TakeMessages(),
            (std::vector<std::string>{"alert command for channel 9 \"CPU Temp\" was ended: the run has ended",
                                      "alert command for channel 9 \"CPU Temp\" was not run: the run has ended",
                                      "alert command for channel 9 \"CPU Temp\" was not run: the run has ended"}));
}

TEST(AlertCommand, FullQueueRefusesAndSays) {
  AlertCommand command("sleep 30");
  size_t taken = 0;
  // Whether the first alert has left the queue to run before the queue fills decides whether
  // capacity or capacity + 1 alerts are taken.
  for (size_t i = 0; i < AlertCommand::kQueueCapacity + 3; ++i) taken += command.Put(CpuTemp(static_cast<int>(i))) ? 1 : 0;
  // One runs, the queue holds its capacity.
  EXPECT_GE(taken, AlertCommand::kQueueCapacity);
  EXPECT_LE(taken, AlertCommand::kQueueCapacity + 1);
  const std::vector<std::string> said = command.TakeMessages();
  ASSERT_FALSE(said.empty());
  // The running command sleeps for 30 s, so the first thing said is the first refusal.
  EXPECT_EQ(said.front(), "alert command for channel 9 \"CPU Temp\" was not run: too many alerts wait");
  // A 0 ms limit ends the sleep at once, so the test does not wait for it.
  command.Finish(0ms);
}

TEST(AlertCommand, ShellCharactersInTheAlarmNeverReachAShellAsCode) {
  TempFolder folder;
  const std::string marker = folder.File("touched");
  // The text holds both forms of command substitution, a command list, each kind of quote, a pipe
  // and a newline; any of these run as shell code would create the marker file.
  const std::string hostile = "$(touch " + marker + ")`touch " + marker + "`;touch " + marker + " && '\"|\n";
  Alert alert = CpuTemp(1);
  alert.caption = hostile;
  alert.rxTime = hostile;
  alert.station = hostile;
  const std::string out = folder.File("out");
  // A script as people write them: the variable unquoted, and the input
  // read by a program.
  AlertCommand command("echo $KESTAVON_ALARM_STATION > '" + out + "'; cat > /dev/null");
  command.Put(alert);
  ASSERT_EQ(MessagesUntil(command, 1).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The value reaches the file as plain text, with "$(touch" still in it.
  EXPECT_NE(Read(out).find("$(touch"), std::string::npos) << Read(out);
}

}  // namespace
}  // namespace kestavon
