// The exchange with the status monitor through the shared settings file, and
// the spooler job's cancel and restart state.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace lm {

// One profile write of the monitor: tried a few times, a final failure dropped.
void LM_WriteKey(std::string_view section, std::string_view key, std::string_view value);

// "Message", "Status", "LastMsg" for one update.
int LM_CallSM(int message, const std::string& statusText);
int LM_CloseSM();

// True when the user pressed Continue since the last look (the key is reset).
bool LM_TakeContinueSignal();

BOOL LM_GetJobStatus(DWORD& status);
int LM_IsJobCancel();
int LM_IsJobRestart();

// Document start and end values of the exchange keys.
void LM_ExchangeStartDoc(const std::string& printerName, DWORD jobId);
void LM_ExchangeEndDoc();

}  // namespace lm
