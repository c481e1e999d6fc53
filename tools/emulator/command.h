// rh5k emulator: options, the signal that ends it, and the run.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/emulator/server.h"

namespace rh5k::emulator {

// False with a message for bad options; help is set for -h/--help.
bool ParseOptions(const std::vector<std::string>& args, ServerOptions& options, bool& help,
                  std::string& error);

std::string_view Usage();

// The whole subcommand: 0 ended cleanly, 1 a port or file failed, 2 bad options.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rh5k::emulator
