// rh5k: starts the command program rh5k-main next to it. The program links
// the desktop, imaging and network libraries of every command; loading them
// takes most of a short command's time, so the environment that printing
// wants from the start (glibc's large-page heap) is set here, before any of
// them is loaded, rather than by the program restarting itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "hosts/print/large_page_heap.h"

namespace {

constexpr const char* kProgram = "rh5k-main";

std::string ProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(kProgram) : (self.parent_path() / kProgram).string();
}

bool DrawsPages(const char* command) {
  return std::strcmp(command, "print") == 0 || std::strcmp(command, "testpage") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && DrawsPages(argv[1])) rh5k::print::AskForLargePageHeap();
  const std::string program = ProgramPath();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "rh5k: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 127;
}
