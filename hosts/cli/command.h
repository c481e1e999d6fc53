// The subcommands of rh5k. Each takes its own arguments (without the
// subcommand word) and returns the process exit status.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::cli {

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work itself failed
inline constexpr int kExitUsage = 2;    // bad option, value or input

struct Io {
  std::ostream& out;
  std::ostream& err;
};

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(const std::vector<std::string>& args, Io io);
};

// Every subcommand, in the order the help lists them.
const std::vector<Command>& Commands();

// Runs "rh5k ARGS...": dispatches to a subcommand, or prints help.
int Main(const std::vector<std::string>& args, Io io);

int RunSettings(const std::vector<std::string>& args, Io io);
int RunDecode(const std::vector<std::string>& args, Io io);
int RunJobs(const std::vector<std::string>& args, Io io);
int RunCancel(const std::vector<std::string>& args, Io io);
int RunRestart(const std::vector<std::string>& args, Io io);
int RunPrint(const std::vector<std::string>& args, Io io);
int RunWatermark(const std::vector<std::string>& args, Io io);
int RunPrinter(const std::vector<std::string>& args, Io io);
int RunStatus(const std::vector<std::string>& args, Io io);
int RunEmulator(const std::vector<std::string>& args, Io io);
int RunTestPage(const std::vector<std::string>& args, Io io);
int RunMonitor(const std::vector<std::string>& args, Io io);
int RunPpd(const std::vector<std::string>& args, Io io);
int RunPreferences(const std::vector<std::string>& args, Io io);

}  // namespace rh5k::cli
