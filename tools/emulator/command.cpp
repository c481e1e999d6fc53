/*
 * Runs the emulator from the command line. RunCommand has the arguments and the optional script
 * parsed into ServerOptions, creates the output directory, opens the Server and stays in its Run
 * until that returns. Helpers report failure by returning false with a text in error; only
 * RunCommand prints it and picks the exit code. A signal handler and Run share one stop flag.
 */
#include "tools/emulator/command.h"

#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

namespace rh5k::emulator {

namespace {

namespace fs = std::filesystem;
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

constexpr std::string_view kUsageHead =
    "usage: rh5k emulator --listen HOST[:PORT] [--usb-socket PATH] --out DIR\n"
    "                     [--script FILE] [--once]\n"
    "\n"
    "A printer to print to. Takes raw job streams on a TCP port (the network\n"
    "port, default 9101) and on a Unix stream socket (the bidirectional USB-like\n"
    "port), one job stream per connection, one connection at a time. Answers\n"
    "every 17-byte status query with a status reply, checks each job (PJL header,\n"
    "page records, JBIG data, checksums, trailer), writes its pages into DIR as\n"
    "job-NNNN-page-NNNN.pbm and .png, appends one JSON line per job to\n"
    "DIR/log.jsonl and prints one line per job. A job that cannot be read is\n"
    "logged as broken and its connection closed. While a fault of the script\n"
    "holds, the printer reports it and takes no page data. Ctrl-C ends it.\n"
    "\n"
    "options:\n"
    "  --listen HOST[:PORT]  TCP address to listen on (\":PORT\" every address,\n"
    "                        PORT 0 any free port, IPv6 as [ADDR]:PORT)\n"
    "  --usb-socket PATH     also listen on a Unix socket at PATH\n"
    "  --out DIR             where pages and log.jsonl go (created when missing)\n"
    "  --script FILE         tray contents and faults, see below\n"
    "  --once                end after the first connection\n"
    "  -h, --help            this help\n"
    "\n";

// Filled by the first Usage() call and kept, because Usage() returns a view into it.
std::string g_usage;

// Set from the signal handler; lock-free, so safe there.
std::atomic<bool> g_stop{false};
// A lock could deadlock when the signal interrupts the thread holding it, so such a platform fails
// to build.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { g_stop.store(true); }

// Splits at the bracket or at a lone colon: "[::1]:9200" gives host "::1" and port 9200, while
// "::1" stays whole. Without a port, o.port keeps its value. Host and tcp are set before the port
// is checked, so o is not to be used after a failure.
bool SplitHostPort(const std::string& text, ServerOptions& o, std::string& error) {
  std::string host = text, port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The comma form assigns the message, then returns false.
    if (close == std::string::npos) return error = "bad address '" + text + "'", false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return error = "bad address '" + text + "'", false;
      port = text.substr(close + 2);
    }
  } else if (const auto colon = text.find(':');
             colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);  // one colon: HOST:PORT; more: a bare IPv6 address
    port = text.substr(colon + 1);
  }
  o.host = host;  // empty: every address
  o.tcp = true;
  if (!text.empty() && (text.back() == ':'))
    return error = "--listen needs a port after ':'", false;
  if (!port.empty()) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    // The end check refuses trailing text such as "91x", and the range check comes before the
    // value is narrowed to 16 bits.
    if (ec != std::errc() || end != port.data() + port.size() || v > 65535)
      return error = "bad port '" + port + "'", false;
    o.port = static_cast<std::uint16_t>(v);
  }
  return true;
}

}  // namespace

std::string_view Usage() {
  if (g_usage.empty()) g_usage = std::string(kUsageHead) + std::string(ScriptHelp());
  return g_usage;
}

// A repeated option overrides the earlier one. The script is read only after the loop, so its
// place among the arguments does not matter.
bool ParseOptions(const std::vector<std::string>& args, ServerOptions& o, bool& help,
                  std::string& error) {
  help = false;
  std::string script;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and advances i, so the loop does not read it
    // again as an option.
    auto value = [&](std::string& to) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return error = a + " needs a value", false;
      to = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      // Returns before the checks for required options, so help works on its own.
      help = true;
      return true;
    } else if (a == "--listen") {
      if (!value(v) || !SplitHostPort(v, o, error)) return false;
    } else if (a == "--usb-socket") {
      if (!value(o.usbSocket)) return false;
    } else if (a == "--out") {
      if (!value(o.outDir)) return false;
    } else if (a == "--script") {
      if (!value(script)) return false;
    } else if (a == "--once") {
      o.connections = 1;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  if (!o.tcp && o.usbSocket.empty()) return error = "expects --listen or --usb-socket", false;
  if (o.outDir.empty()) return error = "expects --out DIR", false;
  if (!script.empty()) {
    std::error_code ec;
    if (fs::is_directory(script, ec)) return error = script + " is a directory", false;
    std::ifstream in(script, std::ios::binary);
    if (!in) return error = "cannot open " + script, false;
    std::string text;
    char chunk[4096];
    // The last, short read fails but still delivers bytes, hence gcount: a 5000-byte file comes as
    // 4096 and then 904.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
      // Bounds the memory used; the text passed on is still over the limit, by one chunk at most.
      if (text.size() > kMaxScriptBytes) break;
    }
    std::string why;
    if (!ParseScript(text, o.script, why)) return error = script + ": " + why, false;
  }
  return true;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ServerOptions options;
  bool help = false;
  std::string error;
  if (!ParseOptions(args, options, help, error)) {
    err << "rh5k emulator: " << error << "\n" << Usage();
    return kExitUsage;
  }
  if (help) {
    out << Usage();
    return kExitOk;
  }
  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  // The result of creating is not consulted; this test decides, and also catches a plain file of
  // that name.
  if (!fs::is_directory(options.outDir, ec)) {
    err << "rh5k emulator: cannot create directory " << options.outDir << "\n";
    return kExitFailure;
  }
  Server server(options, out);
  if (!server.Open(error)) {
    err << "rh5k emulator: " << error << "\n";
    return kExitFailure;
  }
  out << "rh5k emulator: listening";
  // Prints the server's port, not the option's, since port 0 asks for any free one.
  if (options.tcp) out << " on tcp " << options.host << ":" << server.TcpPort();
  if (!options.usbSocket.empty())
    out << (options.tcp ? " and" : " on") << " usb " << options.usbSocket;
  out << ", printing into " << options.outDir << std::endl;

  // Cleared before the handlers go in; afterwards, it could wipe out a signal that had just
  // arrived.
  g_stop.store(false);
  // Zeroed flags leave SA_RESTART off, so a blocking call such as accept is interrupted by the
  // signal, not resumed.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
  const bool ok = server.Run(g_stop, error);
  // Restored whether Run succeeded or not, so the caller gets its own signal handling back.
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (!ok) {
    err << "rh5k emulator: " << error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace rh5k::emulator
