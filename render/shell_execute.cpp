/*
 * Runs one helper program and blocks the caller until it ends, fails to start or outlasts the
 * limit, then folds these three outcomes into one BOOL for the job.
 */
#include "render/shell_execute.h"

#include <system_error>

#include "foundation/log.h"

BOOL MISC_ShellExecute(DWORD timeoutMs, const std::string& program,
                       const std::vector<std::string>& parameters) {
  LOG_FUNCTION();
  const rh5k::platform::ProgramResult result = rh5k::platform::RunProgramHidden(program, parameters, timeoutMs);
  switch (result.run) {
    case rh5k::platform::ProgramRun::NotStarted:
      LOG_Print(kLogLevelError, "ShellExecuteEx error!");
      LOG_Print(kLogLevelError, "%s: %s", program.c_str(), std::generic_category().message(result.error).c_str());
      return TRUE;
    case rh5k::platform::ProgramRun::TimedOut:
      LOG_Print(kLogLevelError, "%s did not end within %u ms", program.c_str(), timeoutMs);
      return FALSE;
    // How the program ended is not looked at: ending in time is enough.
    case rh5k::platform::ProgramRun::Ended:
      break;
  }
  return TRUE;
}
