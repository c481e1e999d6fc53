// rh5k monitor: runs the status monitor program Tanu4ksm with the given words.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "hosts/cli/command.h"

namespace rh5k::cli {

namespace {

// $RH5K_TANU4KSM, else the program this build made.
std::string ProgramPath() {
  if (const char* env = std::getenv("RH5K_TANU4KSM"); env && *env) return env;
  return RH5K_BUILT_TANU4KSM;
}

}  // namespace

int RunMonitor(const std::vector<std::string>& args, Io io) {
  const std::string program = ProgramPath();
  std::vector<char*> argv;
  std::string name = "Tanu4ksm";
  argv.push_back(name.data());
  std::vector<std::string> words = args;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  io.out.flush();
  io.err.flush();
  // The program takes this process's place: its input, output and signals
  // are the terminal's, as if it had been started by itself.
  ::execv(program.c_str(), argv.data());
  io.err << "rh5k monitor: cannot run " << program << ": " << std::strerror(errno) << "\n";
  return kExitFailure;
}

}  // namespace rh5k::cli
