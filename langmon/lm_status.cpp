/*
 * Turns a tagged status reply from the printer into a list of status codes and fits that list to
 * the page being printed. LM_ParseStatus walks the entries; GetStatusValue fetches each number,
 * and ConvertStatus either makes a code of it or stores it in StatusState. While a page or the job
 * end is pending, four checks then run in a fixed order, each relying on the one before: choose
 * the tray, add that tray's errors, drop mismatches that do not count, and time the remaining one.
 * StatusState outlives a single reply, so the flags and the mismatch timer carry over to the next.
 */
#include "langmon/lm_status.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/bytes.h"
#include "foundation/log.h"

namespace rh5k::langmon {

namespace {

// The reply's types as the numbers the entries carry.
constexpr int kTypeU8 = static_cast<int>(rh5k::wire::ReplyType::kU8);
constexpr int kTypeText = static_cast<int>(rh5k::wire::ReplyType::kText);
constexpr int kTypeS16 = static_cast<int>(rh5k::wire::ReplyType::kS16);
constexpr int kTypeU32 = static_cast<int>(rh5k::wire::ReplyType::kU32);
constexpr int kTagStoreName = static_cast<int>(rh5k::wire::Tag::kStoreName);

int ElementSize(int type) {
  switch (type) {
    case kTypeU8:
    case kTypeText: return 1;
    case kTypeS16: return 2;
    case kTypeU32: return 4;
    default: return 2;
  }
}

// A tray outside the table reads as 0 in every table: no paper code, nothing in it and not open.
// IsUsable therefore rejects it without a range check of its own.
int TrayValue(const std::array<int, kTrayTableSize>& table, int tray) {
  return tray >= 0 && tray < kTrayTableSize ? table[static_cast<std::size_t>(tray)] : 0;
}

bool IsUsable(const StatusState& st, int tray) {
  return TrayValue(st.trayQuantity, tray) != 0 && TrayValue(st.trayOpen, tray) == 0;
}

// Paper codes that the other feed direction of the same size stands for.
constexpr std::array<std::pair<int, int>, 6> kAutoSelectEquivalent = {
    {{130, 2}, {140, 12}, {131, 3}, {143, 15}, {156, 28}, {160, 32}}};
constexpr std::array<std::pair<int, int>, 7> kConflictEquivalent = {
    {{130, 2}, {140, 6}, {131, 3}, {143, 15}, {156, 28}, {142, 14}, {160, 32}}};

// The tables work in one direction only: 131 gives 3, but 3 gives -1. Callers must test for a
// negative result before using it as a paper code.
template <std::size_t N>
int Equivalent(const std::array<std::pair<int, int>, N>& table, int paper) {
  for (const auto& [from, to] : table)
    if (from == paper) return to;
  return -1;
}

// The 26 codes that only matter while a page or the job end is pending.
constexpr std::array<int, 26> kPageOnlyCodes = {257, 258, 6,   259, 260, 261, 262, 263, 264,
                                                35,  5,   265, 266, 267, 268, 278, 269, 270,
                                                279, 136, 135, 271, 272, 273, 274, 282};

// The printer's text ends up in the exchange file and the log: a control
// character could break a line there and a bar would split the status list.
bool IsStorableNameByte(BYTE b) {
  return b >= kFirstPrintableByte && b != kDeleteByte && b != static_cast<BYTE>(kStatusItemSeparator);
}

void Code(int& code, int value, const char* name) {
  code = value;
  LOG_Print(1, "%s", name);
}

}  // namespace

long long GetStatusValue(std::span<const BYTE> reply, int type, int count, int data, int index) {
  if (type < kTypeU8 || type > kTypeU32) return 0;
  const int size = ElementSize(type);
  // The total size decides, not the type: a single 16-bit value sits in the data field, while
  // three of them take 6 bytes and data becomes an offset. With data 40, index 2 is then read at
  // 40 + 2 * 2 = 44.
  if (size * count <= static_cast<int>(rh5k::wire::kInlineValueBytes)) return data;
  if (data < 0 || index < 0) return 0;
  const std::size_t at = static_cast<std::size_t>(data) + static_cast<std::size_t>(index) * size;
  // The last byte of the element must lie inside the reply too, not just its first, because the
  // reads below take the whole element.
  if (at + static_cast<std::size_t>(size) > reply.size()) return 0;
  switch (type) {
    case kTypeS16: return rh5k::foundation::le::Read<std::int16_t>(reply, at);
    case kTypeU32: return rh5k::foundation::le::Read<std::uint32_t>(reply, at);
    default: return reply[at];
  }
}

bool ConvertStatus(StatusState& st, int tag, int index, long long value, int& code) {
  code = 0;
  const bool set = value != 0;
  const bool inTable = index >= 0 && index < kTrayTableSize;
  // Slot falls back to 0 only to keep the cast valid; the tables are written solely under inTable.
  const auto slot = static_cast<std::size_t>(inTable ? index : 0);
  switch (tag) {
    case 0: if (set) Code(code, 256, "N_STATUS_MFP_ERROR!"); break;
    case 1: if (set) Code(code, 257, "eFW_DUPLEX_MODULE_ERROR!"); break;
    case 2: if (set) Code(code, 258, "N_STATUS_PRINTER_MODULE_ERROR!"); break;
    case 3: if (set) Code(code, 257, "eFW_NO_DUPLEX!"); break;
    case 4: if (set) Code(code, 6, "N_STATUS_NO_CARTRIDGE!"); break;
    case 5: if (set) Code(code, 259, "N_STATUS_NO_FUSER!"); break;
    case 6: {
      static constexpr const char* kJam[] = {
          "N_STATUS_PAPER_JAM_FRONT_COVER!", "N_STATUS_PAPER_JAM_REAR_COVER!",
          "N_STATUS_PAPER_JAM_DUPLEX_GUIDE!", "N_STATUS_PAPER_JAM_DUPLEX_REAR!",
          "N_STATUS_PAPER_JAM_DUPLEX_UNDER!"};
      if (!set) break;
      // Indexes 0 to 4 map to codes 260 to 264 in sequence, while 9 and 11 share 283. Other
      // indexes make no code.
      if (index >= 0 && index <= 4) Code(code, 260 + index, kJam[index]);
      else if (index == 9 || index == 11) Code(code, 283, "N_STATUS_PAPER_JAM_DUPLEX_UNDER!");
      break;
    }
    case 7: if (set) Code(code, 65535, "eFW_UNKNOW_ERROR!"); break;
    case 8: if (set) Code(code, 282, "N_STATUS_MFP_PAPER_MISMATCH!"); break;
    case 9: {
      static constexpr int kCodes[] = {5, 265, 266};
      static constexpr const char* kNames[] = {"N_STATUS_COVER_OPEN!", "N_STATUS_REAR_COVER_OPEN!",
                                               "N_STATUS_DUPLEX_REAR_COVER_OPEN!"};
      if (set && index >= 0 && index <= 2) Code(code, kCodes[index], kNames[index]);
      break;
    }
    case 10: {
      static constexpr const char* kNames[] = {"N_STATUS_MAMUAL_TRAY_OPEN!",
                                               "N_STATUS_MAIN_TRAY_OPEN!", "Tray 2 open!"};
      // An open tray makes no code here. The value is only stored, and LM_ExceptionErrCheck
      // reports it if the tray matters for the current page.
      if (inTable) st.trayOpen[slot] = static_cast<int>(value);
      if (set && index >= 0 && index <= 2) LOG_Print(1, "%s", kNames[index]);
      break;
    }
    case 11: {
      static constexpr const char* kNames[] = {"N_STATUS_PAPER_MISMATCH manual tray!",
                                               "N_STATUS_PAPER_MISMATCH TRAY1!",
                                               "N_STATUS_PAPER_MISMATCH TRAY2!"};
      if (inTable) {
        st.trayPaper[slot] = static_cast<int>(value);
        // The count follows the index handled last, so values for indexes 0, 1 and 2 leave it at
        // 3. LM_AutoSelectErrCheck searches no further than this.
        st.trayCount = index + 1;
      }
      if (index >= 0 && index <= 2) LOG_Print(1, "%s %lld", kNames[index], value);
      break;
    }
    case 12: {
      static constexpr const char* kNames[] = {"N_STATUS_PAPER_EMPTY_MAMUAL_TRAY!",
                                               "N_STATUS_PAPER_EMPTY_MAIN_TRAY 1!",
                                               "N_STATUS_PAPER_EMPTY_MAIN_TRAY 2!"};
      if (inTable) st.trayQuantity[slot] = static_cast<int>(value);
      // The sense is reversed here: zero is the value that means an empty tray, so it is the one
      // logged.
      if (!set && index >= 0 && index <= 2) LOG_Print(1, "%s", kNames[index]);
      break;
    }
    case 13: if (set) LOG_Print(1, "N_TONER_EMPTY!"); break;
    case 14: if (set) LOG_Print(1, "N_PRINTER_TONER_LOW!"); break;
    case 15: if (set) LOG_Print(1, "N_STATUS_FUSER_LOW!"); break;
    case 16:
      if (set) {
        Code(code, kCodeJobCanceled, "N_STATUS_JOB_CANCELED!");
        // The flag is provisional. LM_ParseStatus takes it back after the loop if the name from
        // the printer is not that of the current job.
        st.printerCancel = true;
      }
      break;
    case 17: if (set) Code(code, 272, "N_STATUS_MAIN_UNIT!"); break;
    case 18: if (set) Code(code, 273, "N_STATUS_TRANSFER_ROLLER!"); break;
    case 19: if (set) Code(code, 274, "N_STATUS_FEED_ROLLER!"); break;
    case 20:
      if (value == 1) Code(code, 112, "N_STATUS_BUSY_CHANNEL!");
      else if (value == 2) Code(code, 276, "N_STATUS_STORE_FAIL!");
      else if (value == 3) Code(code, 275, "N_STATUS_STORE_FULL!");
      else if (value == 4 && !st.renameSeen) {
        Code(code, kCodeStoreRename, "N_STATUS_STORE_RENAME!");
        st.renamed = st.renameSeen = true;
      } else if (st.renamed) {
        Code(code, kCodeStoreRename, "dummy N_STATUS_STORE_RENAME!");
      }
      break;
    case 22: st.firmwareTray = static_cast<int>(value); break;
    case 23: st.firmwarePaper = static_cast<int>(value); break;
    case 24: {
      static constexpr int kCodes[] = {257, 284, 259, 6, 285};
      static constexpr const char* kNames[] = {
          "N_STATUS_DUPLEX_MODULE_ERROR!", "N_STATUS_NO_SORTER!", "N_STATUS_NO_FUSER!",
          "N_STATUS_NO_CARTRIDGE!", "N_STATUS_NO_COLLECTOR!"};
      if (value >= 1 && value <= 5) Code(code, kCodes[value - 1], kNames[value - 1]);
      break;
    }
    case 25: if (set) code = 292; break;
    case 26: if (set) code = 293; break;
    default: break;
  }
  // Zero stands for no code, so values that only fill a table or write to the log end here with
  // false.
  if (code == 0) return false;
  LOG_Print(1, "status = %d", code);
  return true;
}

// Tries the current tray first, then any tray with the exact paper, then the substitutes. For
// example, with paper 130, current tray 0, tray papers 9, 143 and 130 and tray 2 empty, the search
// for 130 finds only the empty tray, the search for 143 finds tray 1, and curTray becomes 1.
void LM_AutoSelectErrCheck(StatusState& st, StreamState& s) {
  const int paper = s.paperId;
  const int current = s.curTray;
  int lastUnusable = -1;
  int chosen = -1;
  // Returns the first usable tray with the wanted paper. Matching trays that are open or empty are
  // remembered in lastUnusable on the way, so the log can name one if the whole search fails.
  auto pick = [&](int wanted) {
    for (int t = 0; t < std::min(st.trayCount, kTrayTableSize); ++t) {
      if (TrayValue(st.trayPaper, t) != wanted) continue;
      if (IsUsable(st, t)) return t;
      lastUnusable = t;
    }
    return -1;
  };
  if (TrayValue(st.trayPaper, current) == paper && IsUsable(st, current)) {
    LOG_Print(1, "match current tray = %d", current);
    chosen = current;
  } else {
    if (TrayValue(st.trayPaper, current) == paper) lastUnusable = current;
    const char* how = nullptr;
    if ((chosen = pick(paper)) >= 0) {
      how = "match g_CurTray = %d";
    } else if (paper == 130 && (chosen = pick(143)) >= 0) {
      how = "using LETTER LEF paper g_CurTray = %d";
    } else if (const int sef = Equivalent(kAutoSelectEquivalent, paper);
               sef >= 0 && (chosen = pick(sef)) >= 0) {
      how = "match for SEF g_CurTray = %d";
    } else if (paper == 2 && (chosen = pick(15)) >= 0) {
      how = "using LETTER SEF paper g_CurTray = %d";
    }
    if (how) {
      s.curTray = static_cast<BYTE>(chosen);
      // Once a page has been recognised its own paper code is kept, even when a substitute tray is
      // chosen. The mismatch this causes, such as 143 in the tray for paper 130, is dropped again
      // by LM_ErrConflictCheck.
      if (s.pageCount == 0) s.paperId = static_cast<BYTE>(TrayValue(st.trayPaper, chosen));
      LOG_Print(1, how, chosen);
    } else {
      // Here chosen only feeds the log line below; curTray is left unchanged.
      chosen = lastUnusable >= 0 ? lastUnusable : st.trayCount - 1;
    }
  }
  // A tray named by the firmware overrides the search above, and tray and paper are replaced
  // together so that the later checks compare a matching pair.
  if (st.firmwareTray != rh5k::wire::kNoFirmwareTray) {
    s.curTray = static_cast<BYTE>(st.firmwareTray);
    s.paperId = static_cast<BYTE>(st.firmwarePaper);
    LOG_Print(1, "firmware control modify to tray %d, paper size to %d", st.firmwareTray,
              st.firmwarePaper);
  }
  LOG_Print(1, "using tray %d", chosen);
}

void LM_ExceptionErrCheck(const StatusState& st, const StreamState& s, StatusList& list) {
  const int tray = s.curTray;
  const int paper = s.paperId;
  // Tray 2 is also affected when tray 1 is open, so this code is added on top of whatever tray 2
  // itself reports.
  if (tray == 2 && TrayValue(st.trayOpen, 1) != 0) {
    LOG_Print(1, "N_STATUS_MAIN_TRAY_OPEN!");
    list.AddCode(268);
  }
  if (TrayValue(st.trayPaper, tray) != paper) {
    static constexpr const char* kNames[] = {"N_STATUS_PAPER_MISMATCH manual tray!",
                                             "N_STATUS_PAPER_MISMATCH TRAY1!",
                                             "N_STATUS_PAPER_MISMATCH TRAY2!"};
    // Removing the code before adding it keeps a single copy in the list. LM_MismatchTickCount
    // depends on that, since it wants the mismatch to be the only error.
    list.Remove(kCodePaperMismatch);
    if (tray <= 2) {
      LOG_Print(1, "%s", kNames[tray]);
      list.AddCode(kCodePaperMismatch);
    } else {
      list.CountOnly();
    }
  }
  static constexpr int kOpen[] = {267, 268, 278};
  static constexpr int kEmpty[] = {269, 270, 279};
  const bool open = TrayValue(st.trayOpen, tray) != 0;
  const bool empty = TrayValue(st.trayQuantity, tray) == 0;
  if (!open && !empty) return;
  // The code tables end at tray 2, so higher trays must leave before they are indexed.
  if (tray > 2) {
    list.CountOnly();
    return;
  }
  // Open takes precedence over empty: tray 1 with both conditions yields 268 and not 270 as well.
  list.AddCode(open ? kOpen[tray] : kEmpty[tray]);
}

void LM_ErrConflictCheck(const StatusState& st, const StreamState& s, StatusList& list) {
  const int tray = s.curTray;
  const int paper = s.paperId;
  const int trayPaper = TrayValue(st.trayPaper, tray);
  const int quantity = TrayValue(st.trayQuantity, tray);
  const int open = TrayValue(st.trayOpen, tray);
  LOG_Print(1, "tray paper = %d", trayPaper);
  LOG_Print(1, "tray quantity = %d", quantity);
  LOG_Print(1, "tray open = %d", open);
  const bool differs = trayPaper != paper;
  const bool letterPair = (trayPaper == 143 || trayPaper == 15) && (paper == 130 || paper == 2);
  const int sef = Equivalent(kConflictEquivalent, paper);
  if ((differs && quantity == 0) || (differs && open > 0) || letterPair ||
      (sef >= 0 && trayPaper == sef)) {
    list.Remove(kCodePaperMismatch);
  }
}

// Lets a mismatch stand for the grace period and then drops it, provided it is the only error. The
// first reply starts the timer, and any other error or a reply without the mismatch stops it, so
// the period begins anew.
void LM_MismatchTickCount(StatusState& st, StatusList& list) {
  if (!list.Has(kCodePaperMismatch) || list.count() != 1) {
    st.mismatchRunning = false;
    return;
  }
  const DWORD now = LM_Tick();
  if (!st.mismatchRunning) {
    st.mismatchRunning = true;
    st.mismatchStart = now;
    LOG_Print(1, "start mismatch counter");
    return;
  }
  // Unsigned subtraction stays right when the tick counter wraps: a start 500 ms before the wrap
  // and a now of 1000 give 1500.
  const DWORD elapsed = now - st.mismatchStart;
  if (elapsed <= kMismatchGraceMs) {
    LOG_Print(1, "mismatch left %u / 30", elapsed / 1000);
    return;
  }
  LOG_Print(1, "reset mismatch counter");
  // The timer is left running on purpose of the test above: each later reply that again holds
  // nothing but the mismatch is past the limit at once and loses it too.
  list.Remove(kCodePaperMismatch);
}

int LM_ParseStatus(StatusState& st, StreamState& s, std::span<const BYTE> reply, std::string& text) {
  StatusList list;
  text.clear();
  // With auto select the tables are filled afresh from the reply, so that a tray the printer no
  // longer mentions cannot be chosen on old values.
  if (s.autoSelect) {
    const auto n = static_cast<std::size_t>(std::clamp(st.trayCount, 0, kTrayTableSize));
    std::fill_n(st.trayPaper.begin(), n, 0);
    std::fill_n(st.trayQuantity.begin(), n, 0);
    std::fill_n(st.trayOpen.begin(), n, 0);
  }
  // A reply that is too short, of another kind or cut off within its entries returns 0 with empty
  // text, the same result as a reply without errors.
  if (reply.size() < rh5k::wire::kReplyMinBytes || rh5k::foundation::le::Read<std::uint16_t>(reply, rh5k::wire::kReplyAtKind) != rh5k::wire::kReplyKindStatus) return 0;
  const int entries = rh5k::foundation::le::Read<std::int16_t>(reply, rh5k::wire::kReplyAtCount);
  // The count is signed. Testing for a positive value first keeps a negative one from turning into
  // a huge size in the cast; the loop below then simply does not run.
  if (entries > 0 &&
      rh5k::wire::kReplyAtEntries + rh5k::wire::kReplyEntryBytes * static_cast<std::size_t>(entries) > reply.size())
    return 0;

  int lastTag = -1;
  for (int i = 0; i < entries; ++i) {
    const std::size_t at = rh5k::wire::kReplyAtEntries + rh5k::wire::kReplyEntryBytes * static_cast<std::size_t>(i);
    const int tag = rh5k::foundation::le::Read<std::int16_t>(reply, at + rh5k::wire::kEntryAtTag);
    const int type = static_cast<int>(rh5k::foundation::le::Read<std::uint16_t>(reply, at + rh5k::wire::kEntryAtType));
    const int count = static_cast<int>(rh5k::foundation::le::Read<std::uint16_t>(reply, at + rh5k::wire::kEntryAtCount));
    const int data = rh5k::foundation::le::Read<std::int16_t>(reply, at + rh5k::wire::kEntryAtData);
    lastTag = tag;
    LOG_Print(1, "tag = %d", tag);
    LOG_Print(1, "type = %d", type);
    LOG_Print(1, "count = %d", count);
    LOG_Print(1, "data = %d", data);
    if (type == kTypeText) {
      if (tag != kTagStoreName) continue;
      if (data != 0) {
        LOG_Print(1, "eFW_STORE_JOBNAME has name");
        std::string name;
        for (auto p = static_cast<std::size_t>(std::max(data, 0));
             p < reply.size() && reply[p] != 0 && name.size() < kMaxNameChars; ++p)
          if (IsStorableNameByte(reply[p])) name.push_back(static_cast<char>(reply[p]));
        LOG_Print(1, "eFW_STORE_JOBNAME occur");
        list.AddStoreName(name);
        st.secJobName = name;
      } else if (st.renamed) {
        // The name may come without text in later replies, so the stored one is repeated while the
        // rename is in force.
        LOG_Print(1, "g_Sec_JobName = %s", st.secJobName.c_str());
        list.AddStoreName(st.secJobName);
      }
      continue;
    }
    for (int index = 0; index < count; ++index) {
      int code = 0;
      if (ConvertStatus(st, tag, index, GetStatusValue(reply, type, count, data, index), code))
        list.AddCode(code);
    }
  }

  // This waits until all entries are read, because the name may come after the cancel entry. A
  // cancel under another job's name is withdrawn from both the flag and the list.
  if (st.printerCancel) {
    LOG_Print(1, "firmware return name is = %s", st.secJobName.c_str());
    LOG_Print(1, "driver create name is %s!", s.jobName.c_str());
    if (st.secJobName != s.jobName) {
      st.printerCancel = false;
      list.Remove(kCodeJobCanceled);
      LOG_Error(__func__, "Cancel name incorrect!");
    }
  }
  LOG_Print(1, "error tag = %d", lastTag);
  LOG_Print(1, "raw status = %s", list.Text().c_str());

  if (s.state == kRasterImageCmd || s.state == kRasterImageDataCmd || s.state == kEndJobCmd) {
    if (s.autoSelect) {
      // This must run first, since it may change curTray and paperId, which the next two checks
      // read.
      LM_AutoSelectErrCheck(st, s);
      LOG_Print(1, "Apply LM_AutoSelectErrCheck status = %s", list.Text().c_str());
    }
    LM_ExceptionErrCheck(st, s, list);
    LOG_Print(1, "Apply LM_ExceptionErrCheck status = %s", list.Text().c_str());
    LM_ErrConflictCheck(st, s, list);
    LOG_Print(1, "Apply LM_ErrConflictCheck status = %s", list.Text().c_str());
    // This comes last because it needs the final error count; a mismatch already dropped above
    // must not start the timer.
    LM_MismatchTickCount(st, list);
    LOG_Print(1, "Apply LM_MismatchTickCount status = %s", list.Text().c_str());
    LOG_Print(1, "ErrCount = %x", static_cast<unsigned>(list.count()));
  } else {
    for (int code : kPageOnlyCodes) list.Remove(code);
  }
  // At the job end no page is left that could get the wrong paper, so both mismatch codes go,
  // whatever the timer says.
  if (s.state == kEndJobCmd) {
    list.Remove(kCodePaperMismatch);
    list.Remove(kCodeMfpPaperMismatch);
  }
  text = list.Text();
  LOG_Print(1, "status = %s", text.c_str());
  LOG_Print(1, "ErrCount = %x", static_cast<unsigned>(list.count()));
  return list.count();
}

}  // namespace rh5k::langmon
