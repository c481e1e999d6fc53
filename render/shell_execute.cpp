#include "render/shell_execute.h"

#include <system_error>

#include "foundation/log.h"

BOOL MISC_ShellExecute(DWORD timeoutMs, const std::string& program,
                       const std::vector<std::string>& parameters) {
  LOG_FUNCTION();
  const plat::ProgramResult result = plat::RunProgramHidden(program, parameters, timeoutMs);
  switch (result.run) {
    case plat::ProgramRun::NotStarted:
      LOG_Print(kLogLevelError, "ShellExecuteEx error!");
      LOG_Print(kLogLevelError, "%s: %s", program.c_str(), std::generic_category().message(result.error).c_str());
      return TRUE;
    case plat::ProgramRun::TimedOut:
      LOG_Print(kLogLevelError, "%s did not end within %u ms", program.c_str(), timeoutMs);
      return FALSE;
    case plat::ProgramRun::Ended:
      break;
  }
  return TRUE;
}
