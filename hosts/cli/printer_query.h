// rh5k printer query NAME [--json].
#pragma once
#include <string>
#include <vector>

#include "hosts/cli/command.h"

namespace rh5k::cli {

int QueryPrinterCommand(const std::vector<std::string>& args, Io io);

}  // namespace rh5k::cli
