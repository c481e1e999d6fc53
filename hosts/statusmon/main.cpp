// Tanu4ksm: the status monitor program.
#include <string>

#include "statusmon/create_text_bmp.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "CreateTextBMP") {
    SM_CreateTextBMPUsingIni_New(argv[2]);
  }
  return 0;
}
