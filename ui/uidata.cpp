/*
 * Manages the life of a sheet's UIDATA and derives plain facts from settings records. NewUiData
 * places the UIDATA inside the arena of its own SheetHeap, ValidUiData recognises it by its two
 * self pointers, and DestroyUiData takes both down together. BuildConflictFlag and RecordBytes
 * only read the record they are given.
 */
#include "ui/uidata.h"

#include <new>

#include "foundation/bytes.h"
#include "foundation/log.h"

namespace rh5k::ui {

namespace fld = rh5k::settings::fld;

namespace {
constexpr std::int16_t kDuplexBooklet173 = 173;
constexpr std::int16_t kDuplexBooklet174 = 174;
}  // namespace

UIDATA* NewUiData(HANDLE printer) {
  auto* heap = new (std::nothrow) SheetHeap;
  if (!heap) return nullptr;
  void* place = nullptr;
  // The arena reports exhaustion by an exception, unlike the nothrow new above; both end as null,
  // and the heap is released first.
  try {
    place = heap->resource()->allocate(sizeof(UIDATA), alignof(UIDATA));
  } catch (const std::bad_alloc&) {
    delete heap;
    return nullptr;
  }
  // The strings inside draw on the same arena, so the UIDATA must not outlive or leave this heap.
  auto* ui = new (place) UIDATA(heap->resource());
  ui->selfHead = ui;
  ui->selfTail = ui;
  ui->size = sizeof(UIDATA);
  ui->version = kUiDataVersion;
  ui->hPrinter = printer;
  ui->heap = heap;
  return ui;
}

void DestroyUiData(UIDATA* uiData) {
  if (!uiData) return;
  // The heap pointer is a member, so it is fetched before the destructor ends the object. The
  // UIDATA itself is never deleted, since its memory belongs to the arena.
  SheetHeap* heap = uiData->heap;
  uiData->~UIDATA();
  delete heap;  // releases the arena with the record in it
}

bool ValidUiData(const UIDATA* uiData) {
  if (uiData && uiData->selfHead == uiData && uiData->selfTail == uiData) return true;
  LOG_Print(kLogLevelError, "ValidUiData fail");
  return false;
}

DWORD BuildConflictFlag(const ENVIRONMENT& env) {
  DWORD f = 0;
  if (env.Get(fld::dmCollate) != 0) f |= kCfCollate;
  if (env.Get(fld::ReverseOrder) != 0) f |= kCfReverseOrder;
  if (env.Get(fld::FixedPaperSize) != 0) f |= kCfFixedPaperSize;
  if (env.Get(fld::NUP) >= 2) f |= kCfNup;
  if (env.Get(fld::ScaleOption) == 2) f |= kCfUserScale;
  if (env.Get(fld::ScaleOption) == 1) f |= kCfFitToPaper;
  if (env.Get(fld::CenterImage) != 0) f |= kCfCenter;
  const bool duplex = env.Get(fld::DuplexEnable) != 0;
  // Exactly one of the two duplex bits is set. The booklet bits also need duplex enabled: Duplex
  // 173 gives 0x100 | 0x400 = 0x500 when it is on, but only 0x200 when it is off.
  f |= duplex ? kCfDuplexOn : kCfDuplexOff;
  if (duplex && env.Get(fld::Duplex) == kDuplexBooklet173) f |= kCfBooklet173;
  if (duplex && env.Get(fld::Duplex) == kDuplexBooklet174) f |= kCfBooklet174;
  if (env.Get(fld::JobBuildEnable) != 0) f |= kCfJobBuild;
  if (env.Get(fld::SecuryEnable) != 0) f |= kCfSecure;
  if (env.Get(fld::AccountingEnable) != 0) f |= kCfAccounting;
  if (env.Get(fld::TwinColorEnable) != 0) f |= kCfTwinColor;
  if (env.Get(fld::QualityMode) != 0) f |= kCfQualityMode;
  return f;
}

std::span<const std::uint8_t> RecordBytes(const BYTE* record) {
  if (!record) return {};
  // At least kDevModeHeaderSize bytes must be readable at `record`, since its length is taken from
  // there.
  const std::span<const std::uint8_t> header(record, kDevModeHeaderSize);
  const std::size_t size = rh5k::foundation::le::Read<WORD>(header, kOffSize) +
                           rh5k::foundation::le::Read<WORD>(header, kOffDriverExtra);
  // Sizes that add up to less than the header are raised to it, so a span that is not empty always
  // covers the header fields.
  return {record, size < kDevModeHeaderSize ? kDevModeHeaderSize : size};
}

}  // namespace rh5k::ui
