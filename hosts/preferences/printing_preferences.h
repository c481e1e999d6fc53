// The printing preferences of a queue as a desktop window: the printer
// interface library opens its document sheets the way an application's
// document-properties call does, and the window is their user.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rh5k::preferences {

enum class Outcome {
  Chosen,     // OK, or Apply before a Cancel: record holds the settings
  Cancelled,  // nothing applied
  NoDesktop,  // no window can be shown; error says why
  Failed,     // the library or the queue failed; error says why
};

struct Choice {
  Outcome outcome = Outcome::Failed;
  std::vector<std::uint8_t> record;
  std::string error;
};

// "<printer> Printing Preferences".
std::string WindowTitle(const std::string& printer);

// Opens the window for printer, starting from record (empty: what the
// library makes of the queue's default record).
Choice ChoosePreferences(const std::string& printer, std::span<const std::uint8_t> record);

// The printer interface library: librh5000ui.so in the data root's
// printer-driver folder if present, else the one of this build.
std::string UiLibraryPath();

// The queue's default settings record in the spooler store (empty when it
// has none), and storing a new one.
bool ReadDefaultRecord(const std::string& printer, std::vector<std::uint8_t>& record, std::string& error);
bool StoreDefaultRecord(const std::string& printer, std::span<const std::uint8_t> record, std::string& error);

}  // namespace rh5k::preferences
