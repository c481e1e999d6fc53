// rh5k decode: the whole subcommand over the stream reader.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace rh5k::decode {

// 0 every job read cleanly, 1 the stream is damaged or a page file failed,
// 2 bad options or a file that cannot be read.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rh5k::decode
