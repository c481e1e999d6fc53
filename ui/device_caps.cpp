// DrvDeviceCapabilities: what the device offers, by index, from a working
// record (defaults with the caller's record merged) and the working tables.
#include <algorithm>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/no_throw.h"
#include "settings/forms.h"
#include "settings/metric.h"
#include "settings/utf.h"
#include "settings/validate.h"
#include "platform/printer_ui.h"
#include "ui/module_state.h"
#include "ui/entry_points.h"
#include "ui/uidata.h"

namespace fld = rh5k::settings::fld;
using namespace rh5k::ui;

namespace {

constexpr DWORD kCapFailed = static_cast<DWORD>(-1);
constexpr int kOrientationLandscape = 270;
constexpr int kMaxCopies = 999;
constexpr int kPagesPerMinute = 30;
// The largest value a signed 16-bit number can hold, since each extent travels in one half of a
// DWORD. It is also the starting value when the smallest extent is searched for.
constexpr int kExtentCap = 32767;
constexpr int kUserMinWidth = 760, kUserMinLength = 1270, kUserMaxLength = 20000;  // 0.1 mm
// A table width of 21000 becomes 2100 in record units, that is 210 mm.
constexpr int kTableToRecord = 10;      // 0.01 mm -> 0.1 mm
constexpr LONG kFormToRecord = 100;     // 0.001 mm -> 0.1 mm
constexpr const char* kPersonality = "GDI";
constexpr const char* kTestTools[] = {"printdrvstress.exe", "PrDeviceCapabilities.exe", "PGremlin2.exe"};

// Writes a name into a fixed-width UTF-16 entry, cut and terminated.
void PutName(void* out, std::size_t index, int width, std::string_view name) {
  // The offset counts UTF-16 units, not bytes, so index 2 with width 64 starts at unit 128. The
  // caller's buffer must hold (index + 1) * width units.
  auto* entry = static_cast<char16_t*>(out) + index * width;
  std::u16string wide = rh5k::settings::utf::Utf8ToUtf16(name);
  // One unit stays free for the terminator, so a 32-unit entry carries at most 31 units of text.
  if (wide.size() > static_cast<std::size_t>(width - 1)) wide.resize(width - 1);
  // Clearing the whole entry first supplies the terminator and leaves none of the caller's old
  // bytes behind a short name.
  std::fill(entry, entry + width, u'\0');
  std::copy(wide.begin(), wide.end(), entry);
}

// Resolves the process's own link under /proc and keeps the last path component. A failed read
// gives an empty name, which matches no test tool in MISC_IsDTM.
std::string ProgramName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

struct Extent {
  int width, length;
};

// Over the offered rows of the built-in table; the user-defined row counts as `user`.
Extent PaperExtent(bool largest, Extent user) {
  // Each search starts at the far end, so the first offered row replaces the start value. With no
  // offered row the smallest extent stays 32767 x 32767 and the largest 0 x 0.
  Extent e{largest ? 0 : kExtentCap, largest ? 0 : kExtentCap};
  for (const PAPERFORMAT& p : PaperTable()) {
    if (p.code == 0 || p.Support != kSupportOffered) continue;
    const Extent row = p.code == kPaperUser ? user : Extent{p.PaperWidth / kTableToRecord, p.PaperLength / kTableToRecord};
    // Width and length are compared separately, so the result can pair the width of one paper with
    // the length of another.
    e.width = largest ? std::max(e.width, row.width) : std::min(e.width, row.width);
    e.length = largest ? std::max(e.length, row.length) : std::min(e.length, row.length);
  }
  return {std::min(e.width, kExtentCap), std::min(e.length, kExtentCap)};
}

// Length goes into the high word and width into the low word. For 760 x 1270 the halves are 0x02F8
// and 0x04F6, which gives 0x04F602F8.
DWORD PackExtent(Extent e) {
  return (static_cast<DWORD>(e.length & 0xFFFF) << 16) | static_cast<DWORD>(e.width & 0xFFFF);
}

// List queries return the number of entries and write them only when out is given, so a caller can
// ask once for the count and again for the data. The buffer's size is not passed in; the caller
// must provide room for the returned count.
DWORD Capabilities(const char* deviceName, WORD index, void* out, const BYTE* devMode) {
  IniPath();
  ENVIRONMENT env;
  // The defaults have to be in place before the caller's record is merged, because the merge works
  // on a filled record. A null device name is passed on as an empty one.
  if (!SetDefaultDevMode(env, deviceName ? deviceName : "", IsMetricCountry())) {
    LOG_Print(kLogLevelError, "SetDefaultDevMode fail!");
    return kCapFailed;
  }
  if (devMode && !ValidateSetDevMode(&env, RecordBytes(devMode))) {
    LOG_Print(kLogLevelError, "ValidateSetDevMode fail!");
    return kCapFailed;
  }
  // Must run before the tray, media and paper rows of the module state are read; until then they
  // are all zero and would be skipped as not offered.
  InitWorkTables();
  const ModuleState& m = Module();
  LOG_Print(1, "index = %d", index);
  switch (index) {
    case DC_FIELDS:
      return env.Get(fld::dmFields);
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
      // The three paper queries walk the same list, so entry i of the ids, sizes and names
      // describes the same form.
      const std::vector<FormEntry> forms = GetDatabaseForms(m.paper);
      for (std::size_t i = 0; out && i < forms.size(); ++i) {
        if (index == DC_PAPERS) static_cast<WORD*>(out)[i] = static_cast<WORD>(forms[i].paperId);
        if (index == DC_PAPERSIZE) {
          // Each size takes two LONGs, width then length, so form 1 fills slots 2 and 3. A form
          // width of 210000 is reported as 2100.
          static_cast<LONG*>(out)[2 * i] = forms[i].form.cx / kFormToRecord;
          static_cast<LONG*>(out)[2 * i + 1] = forms[i].form.cy / kFormToRecord;
        }
        if (index == DC_PAPERNAMES) PutName(out, i, kCapPaperNameChars, forms[i].form.name);
      }
      return static_cast<DWORD>(forms.size());
    }
    case DC_MINEXTENT:
      return PackExtent(PaperExtent(false, {kUserMinWidth, kUserMinLength}));
    case DC_MAXEXTENT:
      return PackExtent(PaperExtent(true, {m.gMaxPaperWidth, kUserMaxLength}));
    case DC_BINS:
    case DC_BINNAMES: {
      // Counts offered rows only and doubles as the output index, so entries are packed without
      // gaps: if rows 0 and 2 are offered, they become entries 0 and 1.
      DWORD n = 0;
      for (const PaperTrayRow& t : m.tray) {
        if (t.id == 0 || t.Support != kSupportOffered) continue;
        if (out && index == DC_BINS) static_cast<WORD*>(out)[n] = static_cast<WORD>(t.id);
        if (out && index == DC_BINNAMES) PutName(out, n, kCapBinNameChars, TableString(t.nameID));
        ++n;
      }
      return n;
    }
    case DC_DUPLEX:
      return 1;
    case DC_SIZE:
      return env.Get(fld::dmSize);
    case DC_EXTRA:
      return env.Get(fld::dmDriverExtra);
    case DC_VERSION:
      return env.Get(fld::dmSpecVersion);
    case DC_DRIVER:
      return env.Get(fld::dmDriverVersion);
    case DC_ENUMRESOLUTIONS: {
      DWORD n = 0;
      for (const ResolutionRow& r : ResolutionTable()) {
        if (r.resolution == 0 || r.Support != 1) continue;
        if (out) {
          // Horizontal resolution comes first, then vertical, so the second offered row fills
          // slots 2 and 3.
          static_cast<LONG*>(out)[2 * n] = r.xdpi;
          static_cast<LONG*>(out)[2 * n + 1] = r.ydpi;
        }
        ++n;
      }
      return n;
    }
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_TRUETYPE:
      return env.HasFields(DM_TTOPTION) ? 1 : 0;
    case DC_ORIENTATION:
      return kOrientationLandscape;
    case DC_COPIES:
      return kMaxCopies;
    case DC_COLLATE:
      return 1;
    case DC_PERSONALITY:
      if (out) PutName(out, 0, kCapPersonalityChars, kPersonality);
      return 1;
    case DC_MEDIAREADY: {
      // Driver test tools are told that no media is loaded, and out is left untouched for them.
      if (MISC_IsDTM()) return 0;
      DWORD n = 0;
      // Reads the built-in table rather than the working copy in the module state, unlike the
      // paper list queries above.
      for (const PAPERFORMAT& p : PaperTable()) {
        if (p.code == 0 || p.Support != kSupportOffered) continue;
        if (out) PutName(out, n, kCapPaperNameChars, TableString(p.FormNameID));
        ++n;
      }
      return n;
    }
    case DC_STAPLE:
      return 0;
    case DC_PRINTRATEPPM:
      return kPagesPerMinute;
    case DC_COLORDEVICE:
      return 0;
    case DC_MEDIATYPENAMES:
    case DC_MEDIATYPES: {
      DWORD n = 0;
      for (const MediaTypeRow& r : m.media) {
        if (r.id == 0 || r.Support != kSupportOffered) continue;
        if (out && index == DC_MEDIATYPENAMES) PutName(out, n, kCapPaperNameChars, TableString(r.nameID));
        if (out && index == DC_MEDIATYPES) static_cast<DWORD*>(out)[n] = static_cast<DWORD>(r.id);
        ++n;
      }
      return n;
    }
    default:
      // An index without a case gives -1, the same value as a failed merge, so a caller cannot
      // tell the two apart.
      return kCapFailed;
  }
}

}  // namespace

int MISC_IsDTM() {
  const std::string name = ProgramName();
  for (const char* tool : kTestTools) {
    const std::size_t n = std::strlen(tool);
    // Compares only the first n characters and ignores case, so "pgremlin2.exe" matches and so
    // does a longer name that begins with it. The length test rules out names shorter than the
    // tool's.
    if (name.size() >= n && strncasecmp(name.c_str(), tool, n) == 0) {
      LOG_Print(1, "DTM program %s call!", name.c_str());
      return 1;
    }
  }
  return 0;
}

extern "C" DWORD DrvDeviceCapabilities(HANDLE /*hPrinter*/, const char* pDeviceName, WORD iDevCap,
                                       void* pvOutput, const BYTE* pDevMode) {
  // Exceptions must not cross the C boundary; kCapFailed is handed over as the result for that
  // case.
  return NoThrow("DrvDeviceCapabilities", kCapFailed,
                 [&] { return Capabilities(pDeviceName, iDevCap, pvOutput, pDevMode); });
}
