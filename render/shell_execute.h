// Starting a helper program (the status monitor) hidden and waiting for it.
#pragma once
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/types.h"

// Runs program with the given parameters, each passed as one argument as it
// stands, and waits up to timeoutMs (rh5k::platform::kInfinite: no limit). FALSE only
// when the wait timed out: a program that cannot be started is logged and
// counts as success, so the job goes on without it.
BOOL MISC_ShellExecute(DWORD timeoutMs, const std::string& program,
                       const std::vector<std::string>& parameters);
