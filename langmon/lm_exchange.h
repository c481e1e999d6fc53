// The exchange with the status monitor through the shared settings file, and
// the spooler job's cancel and restart state.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace rh5k::langmon {

// One profile write of the monitor: tried a few times, a final failure dropped.
void LM_WriteKey(std::string_view section, std::string_view key, std::string_view value);

// "Message", "Status", "LastMsg" for one update, under the exchange file's
// lock. An update with errors names this printer and job in the file; one
// without them leaves keys that name another job alone.
int LM_CallSM(int message, const std::string& statusText);
int LM_CloseSM();

// True when the user pressed Continue for this printer's job since the last
// look (the key is reset).
bool LM_TakeContinueSignal();

BOOL LM_GetJobStatus(DWORD& status);
int LM_IsJobCancel();
int LM_IsJobRestart();

// Document start and end values of the exchange keys. A start leaves another
// printer's unanswered fault shown; an end clears only keys that still name
// this job (sentCancel: the printer got the cancel or end command).
void LM_ExchangeStartDoc(const std::string& printerName, DWORD jobId);
void LM_ExchangeEndDoc(bool sentCancel);

}  // namespace rh5k::langmon
