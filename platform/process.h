// Starting another program hidden and waiting for it to end.
//
// The program is started directly (no shell), with each argument passed as
// one argv entry exactly as given, so nothing in an argument can change what
// runs. Standard input and output go to /dev/null and the child inherits no
// other descriptor of ours.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace rh5k::platform {

// A time-out that never expires.
inline constexpr DWORD kInfinite = 0xFFFFFFFF;

enum class ProgramRun {
  Ended,       // started and ended within the time-out
  TimedOut,    // still running at the time-out; it was then stopped
  NotStarted,  // could not be started (error says why)
};

struct ProgramResult {
  ProgramRun run = ProgramRun::NotStarted;
  int error = 0;       // errno when not started
  int exitStatus = 0;  // waitpid status when ended
};

// Runs program (an absolute path) with the arguments after argv[0] and waits
// at most timeoutMs (kInfinite: until it ends). A program still running at the
// time-out is killed and reaped, so no child is left behind.
ProgramResult RunProgramHidden(const std::string& program, const std::vector<std::string>& arguments,
                               DWORD timeoutMs);

}  // namespace rh5k::platform
