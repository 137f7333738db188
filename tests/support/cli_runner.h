// Runs the built kestavon program and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestavon::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `exe` with `arguments`, run with the C locale, standard error captured in
// a file beside `workDir`. `environment` ("NAME=value ...") goes before the
// program, `redirection` (">&-", ">/dev/full") after it.
inline CliResult RunCli(const std::string& exe, const std::vector<std::string>& arguments,
                        const std::filesystem::path& workDir, const std::string& redirection = "",
                        const std::string& environment = "") {
  const auto errPath = workDir / "stderr.txt";
  std::string command =
      "cd " + ShellQuote(workDir.string()) + " && LC_ALL=C " + environment + " " + ShellQuote(exe);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  command += " 2>" + ShellQuote(errPath.string()) + " " + redirection;
  CliResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), got);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = Slurp(errPath);
  return result;
}

}  // namespace kestavon::test
