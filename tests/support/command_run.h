// Runs an rh5k command entry point in the test process with its output
// captured.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"

namespace rh5k::test {

struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// entry: rh5k::cli::Main or one subcommand's Run function.
template <typename Entry>
CommandResult RunCommand(Entry entry, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = entry(args, cli::Io{out, err});
  return {status, out.str(), err.str()};
}

}  // namespace rh5k::test
