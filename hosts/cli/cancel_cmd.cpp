// rh5k cancel: marks jobs of the spooler store as being deleted.
#include <ostream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "platform/spooler.h"

namespace rh5k::cli {

namespace {

namespace spool = plat::spool;

constexpr std::string_view kUsage =
    "usage: rh5k cancel JOBID...\n"
    "\n"
    "Cancels jobs of the spooler store: each is marked as being deleted, so a\n"
    "driver still writing it stops and the job ends as deleted. 'rh5k jobs'\n"
    "shows the ids.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

constexpr DWORD kMaxJobId = 0x7FFFFFFF;
constexpr DWORD kDecimalBase = 10;

// A job id: decimal digits only, 1 to kMaxJobId.
bool ParseJobId(std::string_view text, DWORD& id) {
  // Without this, empty text would skip the loop and be treated as 0.
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * kDecimalBase + std::uint64_t(ch - '0');
    // Testing inside the loop keeps value small enough that the next multiplication cannot
    // overflow 64 bits, however long the text is.
    if (value > kMaxJobId) return false;
  }
  id = static_cast<DWORD>(value);
  // Refuses "0" and "000", while leading zeros are otherwise accepted: "007" is job 7.
  return id != 0;
}

}  // namespace

int RunCancel(const std::vector<std::string>& args, Io io) {
  std::vector<DWORD> ids;
  // A pass of its own, so that a help option wins even when it follows an invalid id.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      io.out << kUsage;
      return kExitOk;
    }
  }
  // The whole list is parsed before the first job is touched; one bad id means nothing is
  // cancelled.
  for (const std::string& a : args) {
    DWORD id = 0;
    if (!ParseJobId(a, id)) {
      io.err << "rh5k cancel: '" << a << "' is not a job id\n" << kUsage;
      return kExitUsage;
    }
    ids.push_back(id);
  }
  if (ids.empty()) {
    io.err << "rh5k cancel: expects one or more job ids\n" << kUsage;
    return kExitUsage;
  }
  // A failed job does not stop the rest. An unknown id sets kExitUsage over whatever was there,
  // while another error sets kExitFailure only if the status is still kExitOk, so kExitUsage wins
  // in either order.
  int status = kExitOk;
  for (DWORD id : ids) {
    // A handle without a queue reaches every queue's jobs.
    if (spool::SetJobCommand(spool::PrinterHandle{}, id, spool::JobCommand::Cancel)) {
      io.out << "job " << id << ": deleting\n";
      continue;
    }
    if (plat::GetLastError() == plat::kErrorInvalidParameter) {
      io.err << "rh5k cancel: no job " << id << "\n";
      status = kExitUsage;
    } else {
      io.err << "rh5k cancel: job " << id << " could not be changed (error " << plat::GetLastError() << ")\n";
      if (status == kExitOk) status = kExitFailure;
    }
  }
  return status;
}

}  // namespace rh5k::cli
