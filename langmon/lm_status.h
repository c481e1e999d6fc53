// The printer's tagged status reply turned into status codes, corrected with
// what the monitor knows of the job (paper and tray of the page, auto select,
// tray contents, the grace period for wrong paper).
#pragma once
#include <cstddef>
#include <span>
#include <string>

#include "langmon/lm_state.h"
#include "langmon/lm_status_list.h"
#include "platform/types.h"

namespace rh5k::langmon {

// One value of a reply entry: the data field itself for values of two bytes
// or less, else element index of the array at offset data. Reads outside the
// reply yield 0.
long long GetStatusValue(std::span<const BYTE> reply, int type, int count, int data, int index);

// The code of one tagged value; false when the value makes none. Updates the
// tray tables, firmware choice and cancel/rename flags on the way.
bool ConvertStatus(StatusState& st, int tag, int index, long long value, int& code);

// Evaluates a reply for the stream's current state: fills text with the status
// list and returns the error count.
int LM_ParseStatus(StatusState& st, StreamState& s, std::span<const BYTE> reply, std::string& text);

// The checks, exposed for tests; they work on the list in place.
void LM_AutoSelectErrCheck(StatusState& st, StreamState& s);
void LM_ExceptionErrCheck(const StatusState& st, const StreamState& s, StatusList& list);
void LM_ErrConflictCheck(const StatusState& st, const StreamState& s, StatusList& list);
void LM_MismatchTickCount(StatusState& st, StatusList& list);

}  // namespace rh5k::langmon
