/*
 * Accepts the default queue by name alone, and any other name only if the spooler can open it. A
 * refused name yields an error text that lists the existing queues in sorted order.
 */
#include "hosts/print/print_queue.h"

#include <algorithm>
#include <vector>

#include "hosts/print/print_job.h"
#include "platform/spooler.h"

namespace rh5k::print {

bool CheckPrintQueue(const std::string& printer, std::string& error) {
  // Returned before any open, since this queue may not exist yet.
  if (printer == kDefaultPrinter) return true;
  rh5k::platform::spool::PrinterHandle handle;
  if (rh5k::platform::spool::OpenPrinter(printer, handle)) return true;
  std::vector<std::string> names;
  for (const auto& p : rh5k::platform::spool::EnumPrinters()) names.push_back(p.printerName);
  std::sort(names.begin(), names.end());
  error = "no print queue named '" + printer + "'; queues: ";
  if (names.empty()) error += "none";
  for (std::size_t i = 0; i < names.size(); ++i) error += (i ? ", " : "") + names[i];
  error += " (the default queue '" + std::string(kDefaultPrinter) +
           "' is created on first use; add others with 'rh5k printer add')";
  return false;
}

}  // namespace rh5k::print
