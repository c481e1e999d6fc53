// Cutting the collected stream into its pieces: job header, page records,
// job end and the capability query.
#pragma once
#include <cstddef>
#include <string_view>

#include "langmon/lm_state.h"
#include "platform/types.h"

namespace rh5k::langmon {

// Appends what fits of data to the stream buffer; returns the count taken.
std::size_t LM_AppendToBuffer(StreamState& s, const BYTE* data, std::size_t size);

// 1 when a piece was recognised (state, pending and page length set), 0 when
// more data is needed (after a short pause).
int LM_ParseCommandEx(StreamState& s);

// Reads duplex, auto select, store job and job name from the header text.
void LM_ParsePJL(StreamState& s, std::string_view header);

// A page cleared earlier still has bytes to come: make what has arrived of
// them the pending piece. False when there is nothing of it to send.
bool LM_ContinuePage(StreamState& s);

// Drops count written bytes from the front of the buffer.
void LM_ConsumeBytes(StreamState& s, std::size_t count);

// The state after a whole piece has gone out.
void LM_PieceWritten(StreamState& s);

}  // namespace rh5k::langmon
