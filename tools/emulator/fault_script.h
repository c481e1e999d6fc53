// The emulator's script: what the trays hold and which faults strike when.
// One statement a line; '#' starts a comment.
//
//   tray N paper CODE [quantity Q]     load tray N (0 manual, 1 main, 2 tray 2)
//   toner low                          report toner low from the start
//   capability KEY [V ...]             the configuration query's values under KEY
//   FAULT WHEN [END]
//     FAULT  jam [front|rear|duplex-guide|duplex-rear|duplex-under]
//            cover-open [front|rear|duplex-rear]
//            mismatch tray N           tray N reports another paper than the job's
//            tray-open tray N | tray-empty tray N | toner-empty
//            cancel                    the printer cancels the job it is printing
//            store-rename | store-full the printer renamed the stored job / its store is full
//     WHEN   at-start | before-page N  (pages counted from the start of the connection)
//     END    clear-after D | for D     D like 5s or 500ms
//            until continue            the host sends the held page anyway
//            nothing (or no END)       holds until the connection ends
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/emulator/printer_state.h"

namespace rh5k::emulator {

inline constexpr std::size_t kMaxScriptBytes = 1 << 20;
inline constexpr std::size_t kMaxPageNumber = 1000000;
inline constexpr std::chrono::milliseconds kMaxFaultDuration = std::chrono::hours(24);
inline constexpr int kMaxTrayQuantity = 32767;

enum class FaultKind {
  kJam,
  kCoverOpen,
  kMismatch,
  kTrayOpen,
  kTrayEmpty,
  kTonerEmpty,
  kCancel,
  kStoreRename,
  kStoreFull
};
enum class FaultEnd { kConnection, kTime, kContinue };

struct Fault {
  FaultKind kind = FaultKind::kJam;
  std::size_t where = 0;       // jam location, cover, or tray number
  std::size_t beforePage = 0;  // 0 = at the start of the connection
  FaultEnd end = FaultEnd::kConnection;
  std::chrono::milliseconds duration{0};
  std::string text;  // the line as written, for the log
};

struct Script {
  PrinterState state = DefaultPrinterState();
  std::vector<Fault> faults;
};

// False with "line N: why" when a line is not understood.
bool ParseScript(std::string_view text, Script& script, std::string& error);

// The lines above, for --help.
std::string_view ScriptHelp();

}  // namespace rh5k::emulator
