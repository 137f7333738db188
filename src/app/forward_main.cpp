// kestavon-forward: `kestavon forward` and `kestavon archive fetch`, started
// in kestavon's place. They send requests through Qt Network, which kestavon
// itself does not load.
#include <QCoreApplication>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "app/forward_command.h"
#include "app/forward_options.h"
#include "app/satnogs_fetch.h"
#include "app/terminal_text.h"
#include "reports/system_folder.h"

namespace {

// A failed write to standard error turns success into 1; a status that already signals failure is
// kept.
int WithStandardError(int status) {
  std::cerr.flush();
  return status == 0 && !std::cerr ? 1 : status;
}

int ForwardMain(int argc, char** argv) {
  kestavon::SettleHomeVariable();
  // Drops the program name; the min keeps argc 0 from reading past argv.
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  // "archive fetch" is also handled by this program; the arguments after those two words go to
  // RunSatnogsFetch.
  if (arguments.size() >= 2 && arguments[0] == "archive" && arguments[1] == "fetch") {
    QCoreApplication app(argc, argv);
    return kestavon::RunSatnogsFetch({arguments.begin() + 2, arguments.end()}, std::cerr);
  }
  // The parser expects the arguments without the word "forward", so it is removed when present.
  if (!arguments.empty() && arguments.front() == "forward") arguments.erase(arguments.begin());
  const kestavon::ParsedForwardOptions parsed = kestavon::ParseForwardOptions(arguments);
  // Help wins over a parse error only when --help came before the bad argument, since the parser
  // stops at the first error.
  if (parsed.options.help) {
    std::cout << kestavon::kForwardUsage;
    std::cout.flush();
    if (std::cout) return 0;
    std::cerr << "kestavon forward: standard output could not be written: " << std::strerror(errno != 0 ? errno : EIO)
              << "\n";
    return 1;
  }
  if (!parsed.error.empty()) {
    std::cerr << "kestavon forward: " << kestavon::TerminalText(parsed.error) << "\n" << kestavon::kForwardUsage;
    return 2;
  }
  QCoreApplication app(argc, argv);
  // Whether standard error is a terminal decides how progress is shown.
  return kestavon::RunForward(parsed.options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return WithStandardError(ForwardMain(argc, argv));
  } catch (const std::bad_alloc&) {
    std::cerr << "kestavon forward: out of memory\n";
    return 1;
  }
}
