// rh5k settings: build a settings record from print options, run it through
// the driver's merge, show it; or show any record file.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "hosts/print/file_output.h"
#include "hosts/cli/command.h"
#include "hosts/cli/print_arguments.h"
#include "settings/describe.h"
#include "settings/metric.h"
#include "settings/validate.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k settings [-n COPIES] [-o NAME=VALUE]... [--printer NAME] [--output FILE]\n"
    "       rh5k settings show FILE\n"
    "\n"
    "Builds the settings record that travels with a print job from print options,\n"
    "checks it the way the driver does when a job arrives, and lists every field.\n"
    "With --output the record's 1301 bytes are written to FILE. 'show' lists the\n"
    "fields of a record file and what the driver's checks would change in it.\n"
    "\n"
    "options:\n"
    "  -n COPIES          number of copies (1..999)\n"
    "  -o NAME=VALUE      a print option (several may share one -o: -o 'a=b c=d')\n"
    "  --printer NAME     printer name stored in the record (at most 31 characters)\n"
    "  --output FILE      write the record to FILE\n"
    "  -h, --help         this help\n"
    "\n"
    "print options:\n";

// Describes the record once and walks the fields twice: first for the longest name, then to print
// each name padded to that width, so the values line up.
void PrintFields(std::ostream& out, std::span<const std::uint8_t> record) {
  std::size_t width = 0;
  auto fields = DescribeRecord(record);
  for (const auto& [name, value] : fields) width = std::max(width, name.size());
  for (const auto& [name, value] : fields)
    out << "  " << name << std::string(width - name.size(), ' ') << "  " << value << '\n';
}

// The record the driver would start from: its defaults for this locale.
ENVIRONMENT Defaults(std::string_view printer) {
  ENVIRONMENT record;
  SetDefaultDevMode(record, printer, IsMetricCountry());
  return record;
}

void InitLog() { LOG_Init(kLogModuleUI, MISC_SharedSettingsPath()); }

// Fields that differ between two records, as "name: a -> b".
std::vector<std::string> Differences(std::span<const std::uint8_t> before,
                                     std::span<const std::uint8_t> after) {
  // Fields are paired by name, not by position, and the walk follows the second record. A field
  // that went from 1 to 3 gives 'name: 1 -> 3', one found only in the second gives 'name: value',
  // and one found only in the first is not reported.
  auto a = DescribeRecord(before);
  auto b = DescribeRecord(after);
  std::vector<std::string> lines;
  for (const auto& field : b) {
    auto it = std::find_if(a.begin(), a.end(), [&](const auto& p) { return p.first == field.first; });
    if (it == a.end())
      lines.push_back(field.first + ": " + field.second);
    else if (it->second != field.second)
      lines.push_back(field.first + ": " + it->second + " -> " + field.second);
  }
  return lines;
}

// Lists a record file as it stands, then merges it into fresh defaults and lists what the merge
// changed. The file is only read. One that cannot be opened, fails the byte check or is refused by
// the merge ends with kExitUsage.
int Show(const std::string& path, Io io) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    io.err << "rh5k settings: cannot open " << path << "\n";
    return kExitUsage;
  }
  // The extra parentheses keep this from being parsed as a function declaration. The stream buffer
  // iterators copy raw bytes, where formatted reading would skip whitespace values.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  std::string why;
  // Comes before any field is decoded, so PrintFields and GetText work only on bytes that passed.
  if (!CheckRecordBytes(bytes, why)) {
    io.err << "rh5k settings: " << path << ": not a usable settings record: " << why << "\n";
    return kExitUsage;
  }
  InitLog();
  io.out << path << " (" << bytes.size() << " bytes):\n";
  PrintFields(io.out, bytes);

  // The defaults are built with the device name stored in the file, so both sides of the
  // comparison start from the same printer name.
  ENVIRONMENT merged = Defaults(GetText(bytes, rh5k::settings::fld::dmDeviceName));
  if (!ValidateSetDevMode(&merged, bytes)) {
    io.err << "rh5k settings: " << path << ": the driver refuses this record\n";
    return kExitUsage;
  }
  // The file's bytes go first, so the arrows read from what the file holds to what the driver
  // would use.
  auto changes = Differences(bytes, merged.bytes());
  // Separate from the list of changes below: a record without the private part gets this note and
  // then either of the two endings.
  if (!HasOwnPrivatePart(bytes))
    io.out << "\nThe record has no private part of this driver; its defaults stand in for it.\n";
  if (changes.empty()) {
    io.out << "\nThe driver takes the record as it is.\n";
  } else {
    io.out << "\nAfter the driver's checks:\n";
    for (const auto& line : changes) io.out << "  " << line << '\n';
  }
  return kExitOk;
}

}  // namespace

// Builds a record from the options, passes it through the same merge as Show and prints the
// result. The word 'show' counts only as the first argument.
int RunSettings(const std::vector<std::string>& args, Io io) {
  if (!args.empty() && args[0] == "show") {
    // With exactly one word after 'show', -h and --help ask for help and anything else is a path.
    // Any other count is a usage error.
    if (args.size() == 2 && args[1] != "--help" && args[1] != "-h") return Show(args[1], io);
    if (args.size() == 2) {
      io.out << kUsage << PrintOptionsHelp();
      return kExitOk;
    }
    io.err << "rh5k settings show: expects one FILE\n" << kUsage;
    return kExitUsage;
  }

  PrintArguments parsed;
  std::string error;
  // The shared parser accepts positional words, but this command has no use for them, so the first
  // one is turned into an error here. Both kinds of failure end up in error, which the next test
  // reads.
  if (ParsePrintArguments(args, {}, parsed, error) && !parsed.positional.empty())
    error = "unexpected argument '" + parsed.positional.front() + "'";
  if (!error.empty()) {
    io.err << "rh5k settings: " << error << "\n";
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage << PrintOptionsHelp();
    return kExitOk;
  }
  const std::vector<PrintOption>& options = parsed.options;
  const std::string& printer = parsed.printer;
  const std::string& output = parsed.output;

  InitLog();
  // Plays the record that arrives with a job: defaults with the options applied in the order
  // typed, so a later option overrides an earlier one for the same field. The first option that
  // fails ends the command before anything is listed or written.
  ENVIRONMENT incoming = Defaults(printer);
  for (const auto& option : options) {
    if (!ApplyPrintOption(incoming, option, error)) {
      io.err << "rh5k settings: " << error << "\n";
      return kExitUsage;
    }
  }
  // Plays the driver's side: a second, untouched set of defaults into which incoming is merged.
  // Keeping the two apart is what makes the comparison below possible.
  ENVIRONMENT record = Defaults(printer);
  ValidateSetDevMode(&record, incoming.bytes());
  // Every option was checked above, so the merge must keep all of them; a
  // difference means the two disagree and the user deserves to know.
  // (dmFields is left out: the merge marks fields it always writes.)
  for (const auto& line : Differences(incoming.bytes(), record.bytes()))
    if (line.rfind("dmFields:", 0) != 0) io.err << "rh5k settings: the driver changes " << line << "\n";

  // The merged record is what gets listed and written, not incoming, so the file holds the values
  // shown here.
  io.out << "settings record (" << record.bytes().size() << " bytes):\n";
  PrintFields(io.out, record.bytes());
  if (!output.empty()) {
    // The listing is already out by now, so a failed write shows only in the error line and in
    // kExitFailure.
    if (!print::WriteFileAtomically(output, record.bytes(), error)) {
      io.err << "rh5k settings: " << error << "\n";
      return kExitFailure;
    }
    io.out << "written to " << output << "\n";
  }
  return kExitOk;
}

}  // namespace rh5k::cli
