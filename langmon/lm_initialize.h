// Per-process (and per-document) set-up of the monitor: status file, log, OS code.
#pragma once

namespace rh5k::langmon {

int LM_Initialize();

}  // namespace rh5k::langmon
