// A stand-in for a driver library: it leaves EngCopyBits undefined, so it can
// only be loaded into a host that exports the engine services.
#include "platform/ddi.h"

extern "C" __attribute__((visibility("default"))) BOOL ProbeCopyBits(SURFOBJ* dst, SURFOBJ* src,
                                                                      RECTL* rect, POINTL* from) {
  return EngCopyBits(dst, src, nullptr, nullptr, rect, from);
}
