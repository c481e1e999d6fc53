// rh5k printer: print queues and the devices their ports stand for.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "hosts/cli/printer_query.h"
#include "hosts/job_sender/printer_queues.h"
#include "platform/ports/device_uri.h"

namespace rh5k::cli {

namespace {

namespace ports = rh5k::platform::ports;

constexpr std::string_view kUsage =
    "usage: rh5k printer add NAME --device URI\n"
    "       rh5k printer list     (with each queue's status)\n"
    "       rh5k printer remove NAME\n"
    "       rh5k printer query NAME [--json]\n"
    "\n"
    "Print queues and their devices. 'rh5k print --printer NAME' prints to one.\n"
    "'query' asks the printer (USB or SNMP) which papers, media, trays and features\n"
    "it has and keeps the answer for the driver; when it cannot be asked the\n"
    "built-in lists stand and the exit status is 1.\n"
    "\n"
    "devices:\n"
    "  socket://HOST[:PORT]  raw TCP (port 9101 unless given)\n"
    "  usb:PATH              USB printer device node (/dev/usb/lp0) or a local\n"
    "                        socket standing for one; asked for its status\n"
    "  parallel:PATH         parallel port device node (/dev/lp0), write only\n"
    "  file:PATH             a file, replaced by each job\n"
    "  null:                 takes every job and keeps nothing\n"
    "PATH is absolute.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

// Parses every argument, then checks the name and the URI, and calls AddQueue only when both are
// good, so mistyped input creates nothing. Mistakes in what was typed, a name already in use among
// them, end with kExitUsage; ports or queues that could not be set up end with kExitFailure.
int Add(const std::vector<std::string>& args, Io io) {
  std::string name;
  std::string uri;
  bool haveDevice = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--device" || a.starts_with("--device=")) {
      // A separate flag rather than uri.empty(): '--device=' with nothing after it still counts as
      // given, and its empty URI goes on to ParseDeviceUri.
      if (haveDevice) {
        io.err << "rh5k printer add: --device given twice\n";
        return kExitUsage;
      }
      if (a == "--device") {
        // Must come before the ++i below, which would otherwise read past the end. The next word
        // is taken as the URI whatever it starts with.
        if (i + 1 == args.size()) {
          io.err << "rh5k printer add: --device needs a URI\n" << kUsage;
          return kExitUsage;
        }
        uri = args[++i];
      } else {
        // Cuts the nine characters of '--device=', so '--device=null:' leaves 'null:'.
        uri = a.substr(std::string_view("--device=").size());
      }
      haveDevice = true;
    } else if (a.starts_with("-")) {
      io.err << "rh5k printer add: unknown option '" << Printable(a) << "'\n" << kUsage;
      return kExitUsage;
    } else if (name.empty()) {
      name = a;
    } else {
      io.err << "rh5k printer add: expects one NAME\n" << kUsage;
      return kExitUsage;
    }
  }
  std::string error;
  if (name.empty() || !haveDevice) {
    io.err << "rh5k printer add: expects NAME and --device URI\n" << kUsage;
    return kExitUsage;
  }
  if (!job_sender::ValidPrinterName(name, error)) {
    io.err << "rh5k printer add: " << error << "\n";
    return kExitUsage;
  }
  const std::optional<ports::DeviceUri> device = ports::ParseDeviceUri(uri, error);
  if (!device) {
    io.err << "rh5k printer add: " << error << "\n";
    return kExitUsage;
  }
  job_sender::AddedQueue added;
  // Only kAdded leaves the switch and reaches the success line; the other results return. The port
  // name, stored URI and error number in the messages come from added, not from what was typed.
  switch (job_sender::AddQueue(name, *device, added)) {
    case job_sender::AddQueueResult::kAdded:
      break;
    case job_sender::AddQueueResult::kExists:
      io.err << "rh5k printer add: a printer '" << name << "' exists already\n";
      return kExitUsage;
    case job_sender::AddQueueResult::kNoFreePort:
      io.err << "rh5k printer add: no free port name for " << ports::KindName(device->kind) << " devices\n";
      return kExitFailure;
    case job_sender::AddQueueResult::kPortFailed:
      io.err << "rh5k printer add: cannot add the port " << added.portName << " (error " << added.lastError << ")\n";
      return kExitFailure;
    case job_sender::AddQueueResult::kPrinterFailed:
      io.err << "rh5k printer add: cannot add the printer (error " << added.lastError << ")\n";
      return kExitFailure;
    case job_sender::AddQueueResult::kDeviceFailed:
      io.err << "rh5k printer add: cannot store the device (error " << added.lastError << ")\n";
      return kExitFailure;
  }
  io.out << name << ": " << added.deviceUri << " on port " << added.portName << "\n";
  return kExitOk;
}

// Collects all rows before printing, because the column widths depend on the longest cell of the
// whole table.
int List(Io io) {
  struct Row {
    std::string name, port, device, status;
  };
  // The headings are an ordinary first row, so they count towards the widths and an empty list
  // still prints them.
  std::vector<Row> rows{{"NAME", "PORT", "DEVICE", "STATUS"}};
  // Text is made printable before it is measured, so the widths fit what is shown. A queue without
  // a device URI gets '-'.
  for (const job_sender::QueueRow& q : job_sender::ListQueues())
    rows.push_back({Printable(q.name), Printable(q.port), q.deviceUri ? Printable(*q.deviceUri) : "-",
                    job_sender::QueueStatusWords(q.status)});
  std::size_t nameWidth = 0, portWidth = 0, deviceWidth = 0;
  for (const Row& r : rows) {
    nameWidth = std::max(nameWidth, r.name.size());
    portWidth = std::max(portWidth, r.port.size());
    deviceWidth = std::max(deviceWidth, r.device.size());
  }
  for (const Row& r : rows) {
    // Each cell is padded to its column's width plus two spaces: with a longest name of 6, 'NAME'
    // gets 6 - 4 + 2 = 4. The subtraction cannot wrap below zero, since each width is the maximum
    // over these same rows. The last column needs no padding.
    io.out << r.name << std::string(nameWidth - r.name.size() + 2, ' ') << r.port
           << std::string(portWidth - r.port.size() + 2, ' ') << r.device
           << std::string(deviceWidth - r.device.size() + 2, ' ') << r.status << "\n";
  }
  return kExitOk;
}

int Remove(const std::vector<std::string>& args, Io io) {
  // A word starting with '-' is refused here and never looked up as a queue name.
  if (args.size() != 1 || args.front().starts_with("-")) {
    io.err << "rh5k printer remove: expects one NAME\n" << kUsage;
    return kExitUsage;
  }
  const std::string& name = args.front();
  std::string removed;
  DWORD why = 0;
  // As in Add, only success leaves the switch. The line after it shows the name RemoveQueue handed
  // back in removed, not the argument. An unknown queue is a usage error, a failed removal is not.
  switch (job_sender::RemoveQueue(name, removed, why)) {
    case job_sender::RemoveQueueResult::kRemoved:
      break;
    case job_sender::RemoveQueueResult::kNoSuchQueue:
      io.err << "rh5k printer remove: no printer '" << Printable(name) << "'\n";
      return kExitUsage;
    case job_sender::RemoveQueueResult::kFailed:
      io.err << "rh5k printer remove: cannot remove '" << Printable(name) << "' (error " << why << ")\n";
      return kExitFailure;
  }
  io.out << "removed " << Printable(removed) << "\n";
  return kExitOk;
}

}  // namespace

int RunPrinter(const std::vector<std::string>& args, Io io) {
  if (args.empty()) {
    io.err << kUsage;
    return kExitUsage;
  }
  const std::string& word = args.front();
  // Safe to step past the first element because the empty case has returned above.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Help is looked for among all words before any action runs, so 'add NAME --help' prints the
  // usage and adds nothing. It also wins over an unknown action.
  if (word == "-h" || word == "--help" ||
      std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a == "-h" || a == "--help"; })) {
    io.out << kUsage;
    return kExitOk;
  }
  if (word == "add") return Add(rest, io);
  // List takes no argument vector, so surplus words have to be turned away here; the other actions
  // check their own.
  if (word == "list") {
    if (!rest.empty()) {
      io.err << "rh5k printer list: takes no arguments\n";
      return kExitUsage;
    }
    return List(io);
  }
  if (word == "remove") return Remove(rest, io);
  if (word == "query") return QueryPrinterCommand(rest, io);
  io.err << "rh5k printer: unknown action '" << Printable(word) << "'\n" << kUsage;
  return kExitUsage;
}

}  // namespace rh5k::cli
