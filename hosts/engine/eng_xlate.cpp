// XLATEOBJ_iXlate: one colour through a translation object.
#include "hosts/engine/eng_objects.h"

extern "C" ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  constexpr ULONG kNoColour = 0xFFFFFFFF;
  if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return iColor;
  // An index the table does not reach has no colour.
  if (!pxlo->pulXlate || iColor >= pxlo->cEntries) {
    rh5k::engine::detail::Fail(rh5k::platform::kErrorInvalidParameter);
    return kNoColour;
  }
  return pxlo->pulXlate[iColor];
}
