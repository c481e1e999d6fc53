// The parsed write path: status query, the status step that decides whether
// the pending piece may go, the packet writer and the per-document start and
// end of the stream layer.
#pragma once
#include <string>
#include <vector>

#include "langmon/lm_state.h"
#include "platform/types.h"

namespace rh5k::langmon {

int LM_WritePortNoAlignment(LmPort& port, const BYTE* bytes, DWORD length, DWORD& written);
// 1 when reply may be evaluated (empty on ports that are not queried), 0 when
// the printer could not be read.
int LM_QueryStatus(LmPort& port, std::vector<BYTE>& reply);
// LM_NeedContinueJob and LM_UpdateDeviceStatus as one step: 1 when the
// pending piece may go now.
int LM_StatusStep(LmPort& port);
void LM_WriteExtraInfo(LmPort& port);
int LM_ParseAndWrite(LmPort& port, DWORD& totalWritten);

int LM_GetPortType(const std::string& portName);
// True when the port's data goes through the parser.
bool LM_IsParsedPort();

void PL_StartDocPort(LmPort& port, const std::string& printerName, DWORD jobId);
void PL_EndDocPort(LmPort& port);

}  // namespace rh5k::langmon
