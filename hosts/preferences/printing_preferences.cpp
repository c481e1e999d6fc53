/*
 * Lets the user edit a printer's settings through the interface library's own property sheet, and
 * reads or stores the printer's default record. ChoosePreferences checks the desktop, the record,
 * the printer and the library in that order and returns at the first that fails, with a message
 * for all but the desktop check written here. It only returns the chosen record; storing it as the
 * default takes a separate call to StoreDefaultRecord.
 */
#include "hosts/preferences/printing_preferences.h"

#include <dlfcn.h>

#include <filesystem>

#include "hosts/preferences/sheet_runner.h"
#include "platform/dialog_model.h"
#include "platform/folders.h"
#include "platform/printer_ui.h"
#include "platform/spooler.h"
#include "settings/record_layout.h"
#include "settings/validate.h"

namespace rh5k::preferences {

namespace {

namespace dlg = rh5k::platform::dlg;
namespace spool = rh5k::platform::spool;

constexpr const char* kUiLibraryFileName = "librh5000ui.so";
constexpr const char* kDocumentPropertiesName = "DrvDocumentProperties";
// Asks the library both to show its sheet and to write the result to the output buffer.
constexpr DWORD kPromptMode = DM_PROMPT | DM_COPY;

// The loaded library; kept mapped after the close, as a spooler keeps the
// libraries it loaded (what they set up once stays valid).
class UiLibrary {
 public:
  // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not in the
  // middle of the dialog.
  explicit UiLibrary(const std::string& path)
      : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
  ~UiLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  UiLibrary(const UiLibrary&) = delete;
  UiLibrary& operator=(const UiLibrary&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  template <class Fn>
  Fn Get(const char* name) const {
    // The cast is unchecked, so Fn must match the function's real signature. Null when the name is
    // not found.
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// The window is the sheet user only while the call runs.
class SheetUserScope {
 public:
  explicit SheetUserScope(const std::string& title) {
    // The title is captured by value, so the callback does not depend on the constructor's
    // argument.
    dlg::SetSheetUser([title](dlg::Sheet& sheet) { RunSheetWindow(sheet, title); });
  }
  ~SheetUserScope() { dlg::SetSheetUser(nullptr); }
  SheetUserScope(const SheetUserScope&) = delete;
  SheetUserScope& operator=(const SheetUserScope&) = delete;
};

}  // namespace

std::string WindowTitle(const std::string& printer) { return printer + " Printing Preferences"; }

std::string UiLibraryPath() {
  const std::filesystem::path installed =
      std::filesystem::path(rh5k::platform::KnownFolder(rh5k::platform::Folder::DriverDir)) / kUiLibraryFileName;
  std::error_code ec;
  // With the error code a failed lookup counts as not installed instead of throwing, and the built
  // path is used.
  if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
  return RH5K_BUILT_UI_LIBRARY;
}

Choice ChoosePreferences(const std::string& printer, std::span<const std::uint8_t> record) {
  Choice choice;
  if (!StartDesktop(choice.error)) {
    choice.outcome = Outcome::NoDesktop;
    return choice;
  }
  // A record that does not hold what its header declares would be read past its end.
  std::string why;
  if (!record.empty() && !CheckRecordBytes(record, why)) {
    choice.error = "the settings record cannot be used: " + why;
    return choice;
  }
  spool::PrinterHandle handle;
  if (!spool::OpenPrinter(printer, handle)) {
    choice.error = "no printer '" + printer + "'";
    return choice;
  }
  const std::string path = UiLibraryPath();
  UiLibrary library(path);
  const auto properties = library.loaded() ? library.Get<PFN_DrvDocumentProperties>(kDocumentPropertiesName) : nullptr;
  if (!properties) {
    // Covers a failed load and a missing function alike, as dlerror gives the latest failure. It
    // may be null, and the message then ends at the path.
    const char* reason = ::dlerror();
    choice.error = "cannot load the printer interface library " + path + (reason ? std::string(": ") + reason : "");
    return choice;
  }
  // Handed to the caller whole, and only on IDOK; on any other result it is discarded.
  std::vector<std::uint8_t> out(kEnvironmentSize, 0);
  LONG rc = 0;
  {
    SheetUserScope user(WindowTitle(printer));
    // An empty record is passed as null. The scope ends right after the call, so the sheet user is
    // unset before the result is examined.
    rc = properties(nullptr, &handle, printer.c_str(), out.data(), record.empty() ? nullptr : record.data(),
                    kPromptMode);
  }
  if (rc == IDOK) {
    choice.outcome = Outcome::Chosen;
    choice.record = std::move(out);
  } else if (rc == IDCANCEL) {
    choice.outcome = Outcome::Cancelled;
  } else {
    choice.error = "the printing preferences could not be opened (result " + std::to_string(rc) + ")";
  }
  return choice;
}

bool ReadDefaultRecord(const std::string& printer, std::vector<std::uint8_t>& record, std::string& error) {
  spool::PrinterHandle handle;
  spool::PrinterInfo2 info;
  // The printer is queried only once it has opened; both failures give the same message, and
  // record is left untouched.
  if (!spool::OpenPrinter(printer, handle) || !spool::GetPrinter2(handle, info)) {
    error = "no printer '" + printer + "'";
    return false;
  }
  record = std::move(info.devMode);
  return true;
}

bool StoreDefaultRecord(const std::string& printer, std::span<const std::uint8_t> record, std::string& error) {
  spool::PrinterHandle handle;
  spool::PrinterInfo2 info;
  if (!spool::OpenPrinter(printer, handle) || !spool::GetPrinter2(handle, info)) {
    error = "no printer '" + printer + "'";
    return false;
  }
  // Only the settings are replaced in the information just read, so the printer's other fields are
  // written back as they were.
  info.devMode.assign(record.begin(), record.end());
  if (!spool::SetPrinter2(handle, info)) {
    error = "cannot store the default settings of '" + printer + "' (error " +
            std::to_string(rh5k::platform::GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace rh5k::preferences
