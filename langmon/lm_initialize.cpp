/*
 * Sets the settings file path first, because the log set-up takes it, and forgets the last status
 * sent.
 */
#include "langmon/lm_initialize.h"

#include "foundation/log.h"
#include "foundation/paths.h"
#include "langmon/lm_state.h"

namespace rh5k::langmon {

int LM_Initialize() {
  Monitor& m = Instance();
  m.statusFile = MISC_SharedSettingsPath();
  LOG_Init(kLogModuleLM, m.statusFile);
  m.lastStatusSent.clear();
  m.osCode = MISC_GetOSVersion();
  return 1;
}

}  // namespace rh5k::langmon
