/*
 * Hands the words after the program name to the dispatcher.
 */
#include <iostream>

#include "hosts/cli/command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return rh5k::cli::Main(args, {std::cout, std::cerr});
}
