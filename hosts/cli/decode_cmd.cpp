// rh5k decode: turns any printer data stream back into settings and pages.
#include "hosts/cli/command.h"
#include "tools/decode/command.h"

namespace rh5k::cli {

int RunDecode(const std::vector<std::string>& args, Io io) {
  return decode::RunCommand(args, io.out, io.err);
}

}  // namespace rh5k::cli
