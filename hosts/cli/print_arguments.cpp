/*
 * Parses the words shared by the printing commands into a PrintArguments and writes the help for
 * the print options from their table. Flags with a fixed meaning are handled here, flags of a
 * single command are only collected for it to query with Has, and option values are split but not
 * applied. Parsing stops at the first mistake with a message in the error string, and what was
 * gathered up to then stays in the result.
 */
#include "hosts/cli/print_arguments.h"

#include <algorithm>

namespace rh5k::cli {

std::string PrintOptionsHelp() {
  std::string text;
  for (const auto& o : PrintOptionTable()) {
    text += "  -o " + std::string(o.name);
    if (!o.values.empty()) text += "=" + std::string(o.values);
    text += "\n";
    text += "      " + std::string(o.help) + "\n";
  }
  return text;
}

bool PrintArguments::Has(std::string_view flag) const {
  for (const auto& s : switches)
    if (s == flag) return true;
  return false;
}

bool ParsePrintArguments(const std::vector<std::string>& args,
                         const std::vector<std::string_view>& switches, PrintArguments& out,
                         std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view flag) -> const std::string* {
      // A word starting with two dashes is taken as the next flag, not as a value, so "--printer
      // --quiet" is reported as a missing name. A single dash is accepted: "-n -1" gives copies
      // the value "-1".
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        error = std::string(flag) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "-h" || a == "--help") {
      // Parsing goes on after a help flag, so a mistake in a later word still fails the call.
      out.help = true;
    } else if (a == "-n") {
      const std::string* v = value("-n");
      if (!v) return false;
      out.options.push_back({"copies", *v});
    } else if (a.rfind("-n", 0) == 0 && a.size() > 2) {
      // "-n3" is stored as copies=3, the same as "-n 3"; the number itself is not checked here.
      out.options.push_back({"copies", a.substr(2)});
    } else if (a == "-o") {
      const std::string* v = value("-o");
      if (!v || !SplitOptionArgument(*v, out.options, error)) return false;
    } else if (a.rfind("-o", 0) == 0 && a.size() > 2) {
      if (!SplitOptionArgument(a.substr(2), out.options, error)) return false;
    } else if (a == "--printer") {
      const std::string* v = value("--printer");
      if (!v) return false;
      out.printer = *v;
    } else if (a == "--output") {
      const std::string* v = value("--output");
      if (!v) return false;
      out.output = *v;
    } else if (std::find(switches.begin(), switches.end(), a) != switches.end()) {
      out.switches.push_back(a);
    } else if (a.empty() || a[0] != '-' || a == "-") {
      // An empty word and a lone "-" count as positional too.
      out.positional.push_back(a);
    } else {
      error = "unexpected argument '" + a + "'";
      return false;
    }
  }
  if (!out.printer.empty()) {
    ENVIRONMENT probe;
    probe.SetText(rh5k::settings::fld::dmDeviceName, out.printer);
    // The name is written into a probe record and read back; if it comes back changed, it did not
    // fit the device name field. Checking here keeps a shortened name from standing for another
    // queue.
    if (probe.GetText(rh5k::settings::fld::dmDeviceName) != out.printer) {
      error = "printer name '" + out.printer + "' is longer than 31 characters";
      return false;
    }
  }
  return true;
}

}  // namespace rh5k::cli
