// Per-process (and per-document) set-up of the monitor: status file, log, OS code.
#pragma once

namespace lm {

int LM_Initialize();

}  // namespace lm
