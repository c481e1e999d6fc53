// rh5k: starts the command program rh5k-main next to it. The program links
// the desktop, imaging and network libraries of every command; loading them
// takes most of a short command's time, so the environment that printing
// wants from the start (glibc's large-page heap) is set here, before any of
// them is loaded, rather than by the program restarting itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/print/large_page_heap.h"

namespace {

constexpr const char* kProgram = "rh5k-main";

std::string ProgramPath() {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return kProgram;
  self.resize(static_cast<std::size_t>(n));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string(kProgram) : self.substr(0, slash + 1) + kProgram;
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
