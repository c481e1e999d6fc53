/*
 * Translates a printer's numeric code into a message for the user and into a status for the print
 * queue. kCodeRows holds codes with a message, kSilentRows those that only set a status;
 * MessageOfCode reads the first table, QueueStatusOfCode both. MessageText builds the final text,
 * letting the catalogue file replace the built-in wording by key. A code in neither table gives an
 * empty text and no status.
 */
#include "statusmon/sm_messages.h"

#include "platform/profile.h"

namespace rh5k::statusmon {

namespace {

// A queue status of nullopt: the code leaves the queue's status alone.
struct CodeRow {
  int code;
  // The name looked up in the catalogue. Keys do not follow the order of the codes (80 has
  // "msg018", 126 has "msg001"), so a key cannot be worked out from its code.
  std::string_view key;
  std::string_view text;
  std::optional<DWORD> queue;
};

// Not the same as kQueueStatusCleared, which is a status to be set: code 129 returns that value,
// while 133 returns nullopt.
constexpr std::optional<DWORD> kUnchanged = std::nullopt;

// The built-in texts are the product's own, misspellings included: the
// translated catalogues are keyed by them.
const CodeRow kCodeRows[] = {
    {1, "msg002", "Service Call.", kQueueUserIntervention},
    {2, "msg003", "No Cassette.", kQueueError},
    {3, "msg004", "Companent Fail.", kQueueError},
    {5, "msg005", "Front cover open.", kQueueDoorOpen},
    {6, "msg006", "No Cartridge.", kQueueError},
    {7, "msg007", "No Toner.", kQueueNoToner},
    {32, "msg008", "Paper Empty.", kQueuePaperOut},
    {33, "msg009", "Paper Jam.", kQueuePaperJam},
    {34, "msg010", "Paper Size Error.", kQueuePaperProblem},
    {35, "msg011", "Paper Mismatch.", kQueuePaperProblem},
    {80, "msg018", "Please make the printed side face down.", kUnchanged},
    {112, "msg012", "Printer is busy for other job.", kQueueBusy},
    {126, "msg001", "Power Off or Cable problem.", kQueueOffline},
    {129, "msg014", "Pause...", kQueueStatusCleared},
    {130, "msg013", "Warm up...", kQueueWarmingUp},
    {133, "msg015", "Sleep...", kUnchanged},
    {134, "msg016", "Memory is full.", kUnchanged},
    {135, "msg017", "Toner low.", kQueueTonerLow},
    {136, "msg035", "Toner empty.", kUnchanged},
    {256, "msg019", "MFP error.", kQueueError},
    {257, "msg020", "Duplex modul error.", kQueueError},
    {258, "msg021", "Printer module Error.", kQueueError},
    {259, "msg022", "No fuser.", kQueueError},
    {260, "msg023", "Paper jam.", kQueuePaperJam},
    {261, "msg024", "Paper jam.", kQueuePaperJam},
    {262, "msg025", "Paper jam.", kQueuePaperJam},
    {263, "msg026", "Paper jam .", kQueuePaperJam},
    {264, "msg027", "Paper jam.", kQueuePaperJam},
    {265, "msg028", "Rear cover open.", kQueueDoorOpen},
    {266, "msg029", "Duplex module rear cover open.", kQueueDoorOpen},
    {267, "msg030", "Manual tray open.", kQueueDoorOpen},
    {268, "msg031", "Main tray open.", kQueueDoorOpen},
    {269, "msg032", "Manual tray paper empty.", kQueuePaperOut},
    {270, "msg033", "Main tray paper empty.", kQueuePaperOut},
    {271, "msg034", "Fuser low.", kQueueError},
    {272, "msg036", "Main unit error.", kUnchanged},
    {273, "msg037", "Transfer roller error.", kUnchanged},
    {274, "msg038", "Feed roller error.", kUnchanged},
    {275, "msg039", "MFP memory full.", kQueueError},
    {276, "msg040", "Store job fail.", kQueueError},
    {277, "msg041", "Store job name change to", kQueueError},
    {278, "msg042", "Tray 2 Open.", kUnchanged},
    {279, "msg043", "Tray 2 paper empty.", kUnchanged},
    {280, "msg045", "Please make the printed side face up.", kUnchanged},
    {281, "msg046", "Please make the printed side face up.", kUnchanged},
    {282, "msg047", "MFP Paper Mismatch.", kQueuePaperProblem},
    {283, "msg048", "Paper jam.", kUnchanged},
    {65535, "msg044", "Unknow error.", kUnchanged},
};

// Codes without a message that still set the queue's status.
struct SilentRow {
  int code;
  DWORD queue;
};
// These codes must stay out of kCodeRows: a row there is found first and would hide the one here.
constexpr SilentRow kSilentRows[] = {
    {4, kQueueError},
    {48, kQueueError},
    {131, kQueueStatusCleared},
    {132, kQueuePrinting},
};

const CodeRow* FindRow(int code) {
  // The first match wins, so a second row with the same code would never be reached.
  for (const CodeRow& row : kCodeRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

std::optional<CodeMessage> MessageOfCode(int code) {
  // The silent codes, such as 4 or 132, give nullopt here just as unknown ones do, although they
  // have a queue status.
  const CodeRow* row = FindRow(code);
  if (!row) return std::nullopt;
  return CodeMessage{row->key, row->text};
}

std::optional<DWORD> QueueStatusOfCode(int code) {
  // A row found here settles the answer even when its status is nullopt, so nullopt means either
  // an unknown code or one that leaves the queue alone; the caller cannot tell which.
  if (const CodeRow* row = FindRow(code)) return row->queue;
  for (const SilentRow& row : kSilentRows)
    if (row.code == code) return row.queue;
  return std::nullopt;
}

std::string CatalogueText(const std::string& catalogue, std::string_view key, std::string_view builtIn) {
  std::string text;
  // The built-in text is passed as the default, so a key the catalogue lacks still gives a
  // message.
  rh5k::platform::GetPrivateProfileString(kCatalogueSection, key, builtIn, text, kMessageChars, catalogue);
  return text;
}

std::string MessageText(const std::string& catalogue, int code, const std::string& storeName) {
  const std::optional<CodeMessage> message = MessageOfCode(code);
  if (!message) return {};
  std::string text = CatalogueText(catalogue, message->key, message->text);
  // The name is added after the catalogue's text, so a translation has to read well with it at the
  // end: "Renamed to" and the store name "job2" give "Renamed to job2." For other codes
  // `storeName` is not used.
  if (code == kCodeStoreRenamed) text += " " + storeName + ".";
  return text;
}

}  // namespace rh5k::statusmon
