/*
 * Turns the status file's list text into codes in their original order plus the stored job's name;
 * GetErrCode only reads the text and leaves the splitting to ParseErrCodes.
 */
#include "statusmon/sm_status_list.h"

#include <cstdlib>
#include <string_view>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/profile.h"
#include "statusmon/sm_messages.h"

namespace rh5k::statusmon {

namespace {

constexpr std::string_view kStoreNameItem = "StoreName";

// A piece as the system reads it: leading blanks, an optional sign, digits;
// no digits reads as 0.
int ReadNumber(const std::string& piece) { return std::atoi(piece.c_str()); }

}  // namespace

// "35|112|StoreName|Plan|277" gives the codes 35 and 277, a count of 2 and the name Plan. Without
// a StoreName piece the caller's name stays.
void ParseErrCodes(const std::string& statusText, CodeList& codes, int& count, std::string& storeName) {
  codes.fill(0);
  count = 0;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < statusText.size()) {
    const std::size_t bar = statusText.find('|', start);
    const std::size_t end = bar == std::string::npos ? statusText.size() : bar;
    pieces.push_back(statusText.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] == kStoreNameItem) {
      // Skipping the name's piece keeps a name such as "35" from being read as a code.
      if (i + 1 < pieces.size()) storeName = pieces[++i];
      continue;
    }
    if (pieces[i].find_first_not_of(" \t") == std::string::npos) continue;
    const int code = ReadNumber(pieces[i]);
    // Dropped before the limit is tested, so a 112 takes no place among the 48.
    if (code == kCodeBusy) continue;
    if (static_cast<std::size_t>(count) == kMaxCodes) break;
    codes[static_cast<std::size_t>(count++)] = code;
  }
  LOG_Print(1, "i = %d", count);
}

void GetErrCode(const std::string& statusFile, CodeList& codes, int& count, std::string& storeName) {
  std::string text;
  rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, "Status", "", text, kStatusChars,
                                          statusFile);
  ParseErrCodes(text, codes, count, storeName);
}

}  // namespace rh5k::statusmon
