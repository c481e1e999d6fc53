// rh5k emulator: a printer on the network or a socket that prints into a folder.
#include "hosts/cli/command.h"
#include "tools/emulator/command.h"

namespace rh5k::cli {

int RunEmulator(const std::vector<std::string>& args, Io io) {
  return emulator::RunCommand(args, io.out, io.err);
}

}  // namespace rh5k::cli
