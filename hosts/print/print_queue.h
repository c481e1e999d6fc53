// Which queue a print may go to.
#pragma once
#include <string>

namespace rh5k::print {

// The default queue (created on first use) or one that exists. Any other
// name is refused with the list of queues, so a typo does not print into a
// new queue nobody reads.
bool CheckPrintQueue(const std::string& printer, std::string& error);

}  // namespace rh5k::print
