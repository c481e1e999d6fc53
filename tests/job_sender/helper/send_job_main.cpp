// Sends one job from a process of its own: send_job_helper JOBID PRINTER.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/job_sender/job_sender.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string error;
  const DWORD jobId = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  if (!rh5k::job_sender::SendJob(jobId, argv[2], {}, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
