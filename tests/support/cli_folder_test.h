// A fixture for runs of the built kestavon program: a fresh folder per test,
// where the program runs and its files go.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/temp_folder.h"

namespace kestavon::test {

class CliFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("kestavon_cli_");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // kestavon with `arguments` in the folder (see RunCli).
  CliResult Run(const std::vector<std::string>& arguments, const std::string& redirection = "",
                const std::string& environment = "") {
    const CliResult result = RunCli(KESTAVON_EXE, arguments, folder_, redirection, environment);
    std::filesystem::remove(folder_ / "stderr.txt");
    return result;
  }

  std::filesystem::path folder_;
};

}  // namespace kestavon::test
