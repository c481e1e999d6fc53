// What the language monitor last published about the printer in the shared
// status file, and the printer's status codes in words.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::job_sender {

// Values of the published Message.
inline constexpr int kMessageStatusReported = 1027;
inline constexpr int kMessageStatusDisplayClosed = 1026;

struct PublishedStatus {
  std::string printer;       // empty: no printer has reported yet
  std::string jobBeingSent;  // the job id while the monitor sends one, else empty
  std::string message;
  std::string statusList;    // "%4d|" codes and "StoreName|name|" items
};

PublishedStatus ReadPublishedStatus();

// One item of the status list.
struct StatusItem {
  enum class Kind { Code, StoredJob, Other };
  Kind kind = Kind::Other;
  int code = 0;      // Code
  std::string text;  // StoredJob: the job's name; Other: the item as published
};

// The items of a status list; blank items are left out.
std::vector<StatusItem> ParseStatusList(std::string_view list);

// A status code or message number as published: up to six digits, blanks around.
bool ParseStatusCode(std::string_view item, int& code);

// What a code the monitor makes of the printer's status reply means.
std::string StatusWords(int code);

}  // namespace rh5k::job_sender
