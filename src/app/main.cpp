#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const kestavon::ParsedCommandLine parsed = kestavon::ParseCommandLine(arguments);
  if (!parsed.ok) {
    std::cerr << "kestavon: " << parsed.error << "\n\n" << parsed.helpText;
    return 2;
  }
  if (parsed.showHelp) {
    std::cout << parsed.helpText;
    return 0;
  }
  if (parsed.showVersion) {
    std::cout << "kestavon 0.6\n";
    return 0;
  }
  if (parsed.options.Headless()) {
    if (parsed.options.files.empty()) {
      std::cerr << "kestavon: no input file\n\n" << parsed.helpText;
      return 2;
    }
    return kestavon::RunHeadless(parsed.options, std::cout, std::cerr);
  }
  // The window is not built yet: only the headless exports exist.
  std::cout << parsed.helpText;
  return 0;
}
