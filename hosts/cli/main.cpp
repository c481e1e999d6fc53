#include <cstring>
#include <iostream>

#include "hosts/cli/command.h"
#include "hosts/print/large_page_heap.h"

int main(int argc, char** argv) {
  // Only the commands that draw pages gain from the restart.
  if (argc > 1 && (std::strcmp(argv[1], "print") == 0 || std::strcmp(argv[1], "testpage") == 0))
    rh5k::print::RestartWithLargePageHeap(argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  return rh5k::cli::Main(args, {std::cout, std::cerr});
}
