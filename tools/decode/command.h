// rh5k decode: the whole subcommand over the stream reader.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace rh5k::decode {

// 0 the stream is whole and every check passes, 1 it breaks, a check fails
// or a page file cannot be written, 2 bad arguments or a file that cannot be
// read.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rh5k::decode
