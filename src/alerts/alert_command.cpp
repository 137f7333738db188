/*
 * Runs a shell command once per alert on a worker thread that the constructor starts. Put queues
 * an alert under the mutex and wakes the thread; Run takes the alerts one at a time. For each,
 * RunOne spawns /bin/sh -c with the command, the alert's variables in the environment and its JSON
 * on standard input, then polls until the child ends or is stopped. Every outcome becomes a
 * message that TakeMessages hands to the caller. Finish sets a deadline after which queued alerts
 * are dropped and a running command is ended, then joins the thread.
 */
#include "alerts/alert_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace kestavon {
namespace {

using Clock = std::chrono::steady_clock;
// SIGKILL follows SIGTERM once this much time has passed without the child ending.
constexpr std::chrono::milliseconds kKillAfter{2000};
// waitpid is polled with WNOHANG at this interval, so a deadline set by Finish takes effect within
// about this time.
constexpr std::chrono::milliseconds kPollEvery{10};

// Trailing spaces are cut as in AlertText, giving for example: alert command for channel 7 "Bat
// Temp".
std::string Whose(const Alert& alert) {
  std::string caption = alert.caption;
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return "alert command for channel " + std::to_string(alert.channel) + " \"" + caption + "\"";
}

// The program's environment with the alert's variables in place of any of
// the same name.
std::vector<std::string> EnvironmentWith(const Alert& alert) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // Inherited KESTAVON_ALARM_ variables are dropped so that each of the alert's own appears only
    // once; 15 is the prefix's length.
    if (std::strncmp(*entry, "KESTAVON_ALARM_", 15) != 0) variables.emplace_back(*entry);
  }
  for (std::string& variable : AlertEnvironment(alert)) variables.push_back(std::move(variable));
  return variables;
}

// "30", "0.5": whole seconds without decimals.
std::string SecondsText(std::chrono::milliseconds time) {
  // For example, 30000 ms gives "30" and 1500 ms gives "1.5"; other values are rounded to a tenth.
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(time.count()) / 1000.0);
  return text;
}

}  // namespace

// The thread starts in the initializer list, and Run reads command_ and timeLimit_, so those must
// already be initialized when it starts.
AlertCommand::AlertCommand(std::string command, std::chrono::milliseconds timeLimit)
    : command_(std::move(command)), timeLimit_(timeLimit), thread_([this] { Run(); }) {}

AlertCommand::~AlertCommand() { Finish(std::chrono::milliseconds(0)); }

bool AlertCommand::Put(const Alert& alert) {
  {
    std::lock_guard lock(mutex_);
    // After Finish, or with kQueueCapacity alerts already waiting, the alert becomes a message
    // instead of being queued, and Put returns false.
    if (!finishing_ && queue_.size() < kQueueCapacity) {
      queue_.push_back(alert);
      wake_.notify_one();
      return true;
    }
    messages_.push_back(Whose(alert) + " was not run: " +
                        (finishing_ ? std::string("the run has ended") : std::string("too many alerts wait")));
  }
  return false;
}

void AlertCommand::Finish(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(mutex_);
    // Only the first call sets the deadline, so a later call such as the destructor's with zero
    // grace cannot move it.
    if (!finishing_) {
      finishing_ = true;
      stopAt_ = Clock::now() + grace;
    }
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> AlertCommand::TakeMessages() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(messages_);
  return taken;
}

void AlertCommand::Say(std::string message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
}

void AlertCommand::Run() {
  // A command that exits without reading its input must not end the
  // program with SIGPIPE: the write fails with EPIPE instead.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  for (;;) {
    Alert alert;
    {
      std::unique_lock lock(mutex_);
      // The thread wakes for new work or for Finish; an empty queue during finishing ends the
      // thread at once.
      wake_.wait(lock, [this] { return !queue_.empty() || finishing_; });
      if (queue_.empty()) return;
      // Before the deadline, queued alerts still run one by one; at or past it, every one left is
      // reported as not run.
      if (finishing_ && Clock::now() >= stopAt_) {
        for (const Alert& left : queue_) messages_.push_back(Whose(left) + " was not run: the run has ended");
        queue_.clear();
        return;
      }
      alert = queue_.front();
      queue_.pop_front();
    }
    // The command runs outside the lock so that Put and TakeMessages are not held up; Say takes
    // the lock again to store the outcome.
    Say(RunOne(alert));
  }
}

bool AlertCommand::IsCleanExit(std::string_view message) { return message.ends_with(" exited with status 0"); }

std::string AlertCommand::RunOne(const Alert& alert) {
  int input[2];
  // With O_CLOEXEC neither pipe end reaches the command except through the dup2 onto standard
  // input.
  if (::pipe2(input, O_CLOEXEC) != 0) return Whose(alert) + " could not be started: " + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  // The command's standard output goes to the program's standard error.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that the time limit ends whatever it started;
  // the signals as a freshly started program has them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  // Group 0 makes the child lead a new group whose id is its pid, which kill(-child) then
  // addresses.
  posix_spawnattr_setpgroup(&attributes, 0);
  // The worker's blocked SIGPIPE is not passed on: the mask is emptied and these signals are reset
  // to their defaults.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> variables = EnvironmentWith(alert);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // The copies give posix_spawn the writable char pointers it takes, leaving command_ untouched.
  std::string shell = "/bin/sh", dashC = "-c", command = command_;
  char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};

  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  if (spawned != 0) {
    ::close(input[1]);
    return Whose(alert) + " could not be started: " + std::strerror(spawned);
  }
  // The object is far smaller than a pipe's buffer: the write never waits.
  // A command that does not read it is free not to.
  const std::string json = AlertJson(alert) + "\n";
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  [[maybe_unused]] const ssize_t wrote = ::write(input[1], json.data(), json.size());
  ::close(input[1]);

  // The time limit counts from after the input is written, not from the spawn.
  const Clock::time_point limit = Clock::now() + timeLimit_;
  int status = 0;
  bool ended = false;  // by the time limit or the end of the run
  bool killed = false;
  Clock::time_point killAt{};
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    // The loop ends when the child is reaped or when waitpid fails for a reason other than EINTR.
    if (done == child || (done < 0 && errno != EINTR)) break;
    Clock::time_point stopAt;
    {
      std::lock_guard lock(mutex_);
      // The deadline is read under the lock on every round, since Finish may set it while the
      // command runs.
      stopAt = stopAt_;
    }
    const Clock::time_point now = Clock::now();
    // SIGTERM goes to the whole process group first; if the group is still running kKillAfter
    // later, SIGKILL follows.
    if (!ended && (now >= limit || now >= stopAt)) {
      ended = true;
      ::kill(-child, SIGTERM);
      killAt = now + kKillAfter;
    } else if (ended && !killed && now >= killAt) {
      killed = true;
      ::kill(-child, SIGKILL);
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  if (ended) {
    // The limit is checked again at this point, so a command ended by the deadline that is reaped
    // after its limit is reported as too long. With a 30 s limit this reads "was ended after 30 s:
    // it ran too long".
    const bool byLimit = Clock::now() >= limit;
    return Whose(alert) + (byLimit ? " was ended after " + SecondsText(timeLimit_) + " s: it ran too long"
                                   : std::string(" was ended: the run has ended"));
  }
  // This covers a normal exit, including the status 0 that IsCleanExit looks for; a child ended by
  // a signal is reported with the signal's number.
  if (WIFEXITED(status)) return Whose(alert) + " exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return Whose(alert) + " was ended by signal " + std::to_string(WTERMSIG(status));
  return Whose(alert) + " ended";
}

}  // namespace kestavon
