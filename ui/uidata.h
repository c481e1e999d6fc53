// UIDATA: the state of one open sheet, kept in a private heap that the sheet
// owns and destroys with it, and the ConflictFlag bits the pages' enabling
// follows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>

#include "platform/dialog.h"
#include "platform/printer_ui.h"
#include "settings/record.h"

namespace rh5k::ui {

inline constexpr DWORD kUiDataVersion = 500;
inline constexpr std::size_t kHeapInitialBytes = 10240;

// ModeFlags.
inline constexpr DWORD kModeOutput = 0x100;    // the output record may be written
inline constexpr DWORD kModeDocument = 0x200;
inline constexpr DWORD kModeDevice = 0x400;

// ApplyState.
inline constexpr DWORD kApplyNone = 0;  // nothing applied, or Cancel
inline constexpr DWORD kApplyOk = 1;
inline constexpr DWORD kApplyApply = 2;

// ConflictFlag bits.
inline constexpr DWORD kCfCollate = 0x1;
inline constexpr DWORD kCfReverseOrder = 0x2;
inline constexpr DWORD kCfTextAsBlack = 0x4;
inline constexpr DWORD kCfFixedPaperSize = 0x8;
inline constexpr DWORD kCfNup = 0x10;
inline constexpr DWORD kCfUserScale = 0x20;
inline constexpr DWORD kCfFitToPaper = 0x40;
inline constexpr DWORD kCfCenter = 0x80;
inline constexpr DWORD kCfDuplexOn = 0x100;
inline constexpr DWORD kCfDuplexOff = 0x200;
inline constexpr DWORD kCfBooklet173 = 0x400;
inline constexpr DWORD kCfBooklet174 = 0x800;
inline constexpr DWORD kCfJobBuild = 0x1000;
inline constexpr DWORD kCfSecure = 0x2000;
inline constexpr DWORD kCfAccounting = 0x4000;
inline constexpr DWORD kCfTwinColor = 0x8000;
inline constexpr DWORD kCfQualityMode = 0x10000;
inline constexpr DWORD kCfMediaNoDuplex = 0x20000;
inline constexpr DWORD kCfPaperNoDuplex = 0x40000;
inline constexpr DWORD kCfMonochrome = 0x80000;  // only named by the conflict table

inline constexpr std::size_t kNameChars = 260;

struct UIDATA;
using PFNAPPLY = int (*)(UIDATA* pUiData);

// The private heap: an arena that grows as the sheet needs.
class SheetHeap {
 public:
  SheetHeap() : arena_(kHeapInitialBytes) {}
  std::pmr::memory_resource* resource() { return &arena_; }

 private:
  std::pmr::monotonic_buffer_resource arena_;
};

struct UIDATA {
  UIDATA* selfHead = nullptr;
  DWORD size = 0;
  DWORD version = 0;
  ENVIRONMENT* settings = nullptr;
  PFNAPPLY pfnApply = nullptr;
  DWORD ApplyState = kApplyNone;
  PFNCOMPROPSHEET pfnComPropSheet = nullptr;
  void* hComPropSheet = nullptr;
  DWORD ConflictFlag = 0;
  std::pmr::string szDevName;     // at most kNameChars - 1
  std::pmr::string szDriverName;
  DWORD ModeFlags = 0;
  ENVIRONMENT env;
  HANDLE hPrinter = nullptr;
  SheetHeap* heap = nullptr;
  const BYTE* pdmIn = nullptr;
  BYTE* pdmOut = nullptr;
  DWORD cbOut = 0;  // bytes at pdmOut: the output is never written past them
  UIDATA* selfTail = nullptr;

  explicit UIDATA(std::pmr::memory_resource* r) : szDevName(r), szDriverName(r) {}
};

// A new UIDATA in a new heap (self pointers, size, version, printer, heap set,
// the rest zero); null when either cannot be made.
UIDATA* NewUiData(HANDLE printer);
// Destroys the heap and the UIDATA in it.
void DestroyUiData(UIDATA* uiData);
// Both self pointers equal the record's address; logs "ValidUiData fail" otherwise.
bool ValidUiData(const UIDATA* uiData);

// ConflictFlag from a settings record (the duplex-suitability bits excluded).
DWORD BuildConflictFlag(const ENVIRONMENT& env);

// The bytes a settings record occupies (dmSize + dmDriverExtra); empty for none.
std::span<const std::uint8_t> RecordBytes(const BYTE* record);

}  // namespace rh5k::ui
