// The built librh5000ui.so as a spooler or an application loads it: exactly
// the documented entry points, answering through the host's spooler and
// dialog services.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog_model.h"
#include "platform/printer_ui.h"
#include "platform/types.h"
#include "settings/record.h"
#include "settings/utf.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;
namespace dlg = rh5k::platform::dlg;

// Loads the built driver library at run time and calls it through its exported names, as a host
// process would. The fixture opens the library for each test and looks up the two entry points
// used most; other tests fetch theirs by name. Printer settings pass in and out as raw records
// whose fields are read by offset, while queues and ports are checked through the host's spooler.
// Property sheets are answered by a callback that has to be set before the call that opens the
// sheet.
constexpr const char* kExports[] = {
    "DrvDocumentPropertySheets", "DrvDevicePropertySheets", "UI_PropSheets",
    "DrvDeviceCapabilities",     "DrvConvertDevMode",       "DevQueryPrintEx",
    "DrvDocumentEvent",          "DrvPrinterEvent",         "DrvUpgradePrinter",
    "PrinterProperties",         "DrvDocumentProperties",   "DrvAdvancedDocumentProperties",
};

class Library {
 public:
  // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not in
  // the middle of a test. RTLD_LOCAL keeps its names out of the lookup of other libraries.
  Library() : handle_(dlopen(RH5K_UI_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* handle() const { return handle_; }
  template <class Fn>
  Fn Get(const char* name) const {
    // A name that is not found gives null, which callers test before the call. The cast is
    // unchecked, so Fn has to match the real signature.
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

class UiLibrary : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Checked before any lookup: on Linux a null handle makes dlsym search the whole program,
    // which could find a function of the same name elsewhere. dlerror holds the reason for the
    // failed load.
    ASSERT_NE(lib_.handle(), nullptr) << dlerror();
    caps_ = lib_.Get<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
    convert_ = lib_.Get<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    ASSERT_TRUE(caps_ && convert_);
  }
  // The sheet callbacks capture locals of the test body, so none may stay installed once the test
  // has ended.
  void TearDown() override { dlg::SetSheetUser(nullptr); }
  Library lib_;
  PFN_DrvDeviceCapabilities caps_ = nullptr;
  PFN_DrvConvertDevMode convert_ = nullptr;
};

// Reads one entry of a fixed-width name list, stopping at the first zero or after `width`
// characters, so an entry that fills its field needs no terminator.
std::string Name16(const char16_t* entry, int width) {
  std::u16string s;
  for (int i = 0; i < width && entry[i]; ++i) s.push_back(entry[i]);
  return rh5k::settings::utf::Utf16ToUtf8(s);
}

// The second list names internal and host functions that must stay hidden. A lookup by handle also
// searches the libraries this one depends on, so those must not offer the names either.
TEST_F(UiLibrary, ExportsExactlyTheEntryPoints) {
  for (const char* name : kExports) EXPECT_NE(lib_.Get<void*>(name), nullptr) << name;
  for (const char* name : {"PSUI_FillUiData", "PSUI_SaveUISetting", "ovInitDll", "UI_TextById",
                           "MISC_SetPrinterInfo", "SendMessageA", "OpenPrinterA", "DllMain"})
    EXPECT_EQ(lib_.Get<void*>(name), nullptr) << name;
}

struct CapCase {
  const char* name;
  WORD index;
  DWORD result;
};

TEST_F(UiLibrary, DeviceCapabilitiesAnswerEveryIndex) {
  // The field mask is kept because the TrueType case below depends on one of its bits.
  const DWORD fields = caps_(printer(), kPrinter, DC_FIELDS, nullptr, nullptr);
  EXPECT_EQ(fields, Defaults().Get(fld::dmFields));
  // The extents pack the length into the high word and the width into the low word. Size 220 and
  // extra 1081 add up to 1301, the record size that the conversion and document property tests
  // expect. An index that is not answered gives -1, seen here as a DWORD.
  const CapCase cases[] = {
      {"papers", DC_PAPERS, 8},
      {"paper sizes", DC_PAPERSIZE, 8},
      {"min extent: length 1270, width 760", DC_MINEXTENT, (1270u << 16) | 760u},
      {"max extent: length 20000, width 2159", DC_MAXEXTENT, (20000u << 16) | 2159u},
      {"bins", DC_BINS, 4},
      {"duplex", DC_DUPLEX, 1},
      {"size", DC_SIZE, 220},
      {"extra", DC_EXTRA, 1081},
      {"spec version", DC_VERSION, 0x401},
      {"driver version", DC_DRIVER, 0x500},
      {"bin names", DC_BINNAMES, 4},
      {"resolutions", DC_ENUMRESOLUTIONS, 1},
      {"file dependencies", DC_FILEDEPENDENCIES, 0},
      {"TrueType", DC_TRUETYPE, (fields & DM_TTOPTION) ? 1u : 0u},
      {"paper names", DC_PAPERNAMES, 8},
      {"orientation", DC_ORIENTATION, 270},
      {"copies", DC_COPIES, 999},
      {"collate", DC_COLLATE, 1},
      {"personality", DC_PERSONALITY, 1},
      {"media ready", DC_MEDIAREADY, 8},
      {"staple", DC_STAPLE, 0},
      {"pages per minute", DC_PRINTRATEPPM, 30},
      {"colour device", DC_COLORDEVICE, 0},
      {"media type names", DC_MEDIATYPENAMES, 7},
      {"media types", DC_MEDIATYPES, 7},
      {"N-up is not answered", DC_NUP, static_cast<DWORD>(-1)},
      {"bin adjust is not answered", DC_BINADJUST, static_cast<DWORD>(-1)},
      {"index 0", 0, static_cast<DWORD>(-1)},
      {"index 99", 99, static_cast<DWORD>(-1)},
  };
  for (const CapCase& c : cases) {
    EXPECT_EQ(caps_(printer(), kPrinter, c.index, nullptr, nullptr), c.result) << c.name;
    // The same count with a buffer to fill.
    std::vector<char16_t> out(64 * 64, u'\xFFFF');
    // The buffer is far larger than needed, as eight paper names of 64 characters take 512 of its
    // 4096. The result must be the same whether or not there is something to fill.
    EXPECT_EQ(caps_(printer(), kPrinter, c.index, out.data(), nullptr), c.result) << c.name << " (filled)";
  }
}

TEST_F(UiLibrary, DeviceCapabilitiesFillTheirLists) {
  std::vector<WORD> papers(8, 0xFFFF);
  ASSERT_EQ(caps_(printer(), kPrinter, DC_PAPERS, papers.data(), nullptr), 8u);
  // The order matters, because the size and name lists use the same index: code 1 stands sixth
  // here, so its size is the sixth pair, at sizes[10] and sizes[11].
  EXPECT_EQ(papers, (std::vector<WORD>{9, 11, 70, 13, 88, 1, 5, 256}));

  std::vector<LONG> sizes(16, -1);
  ASSERT_EQ(caps_(printer(), kPrinter, DC_PAPERSIZE, sizes.data(), nullptr), 8u);
  EXPECT_EQ(sizes[0], 2100);  // A4 in 0.1 mm
  EXPECT_EQ(sizes[1], 2970);
  EXPECT_EQ(sizes[10], 2159);  // Letter
  EXPECT_EQ(sizes[11], 2794);

  std::vector<char16_t> names(8 * 64, u'\xFFFF');
  ASSERT_EQ(caps_(printer(), kPrinter, DC_PAPERNAMES, names.data(), nullptr), 8u);
  // rfind with position 0 can match just at the start, so this checks that the first name begins
  // with A4.
  EXPECT_EQ(Name16(names.data(), 64).rfind("A4", 0), 0u) << Name16(names.data(), 64);
  // The buffer was filled with 0xFFFF beforehand, so a zero in the last place shows that the
  // library wrote it.
  EXPECT_EQ(names[63], u'\0') << "each entry is 64 characters, terminated";

  std::vector<WORD> bins(4);
  ASSERT_EQ(caps_(printer(), kPrinter, DC_BINS, bins.data(), nullptr), 4u);
  EXPECT_EQ(bins, (std::vector<WORD>{7, 4, 14, 257}));
  std::vector<char16_t> binNames(4 * 24, u'\xFFFF');
  ASSERT_EQ(caps_(printer(), kPrinter, DC_BINNAMES, binNames.data(), nullptr), 4u);
  // Bin names are 24 characters wide, not 64, so the second entry starts at 24 and the last unit
  // of the fourth is index 95.
  EXPECT_FALSE(Name16(&binNames[24], 24).empty());
  EXPECT_EQ(binNames[4 * 24 - 1], u'\0');

  LONG res[2] = {0, 0};
  ASSERT_EQ(caps_(printer(), kPrinter, DC_ENUMRESOLUTIONS, res, nullptr), 1u);
  // A resolution is a pair of values, so a count of 1 fills two LONGs.
  EXPECT_EQ(res[0], 600);
  EXPECT_EQ(res[1], 600);

  char16_t personality[32];
  std::fill(std::begin(personality), std::end(personality), u'x');
  ASSERT_EQ(caps_(printer(), kPrinter, DC_PERSONALITY, personality, nullptr), 1u);
  EXPECT_EQ(Name16(personality, 32), "GDI");
  EXPECT_EQ(personality[31], u'\0');

  // Media types are written as DWORDs, while papers and bins are WORDs; the buffer type has to
  // follow the index asked for.
  DWORD media[7] = {};
  ASSERT_EQ(caps_(printer(), kPrinter, DC_MEDIATYPES, media, nullptr), 7u);
  EXPECT_EQ(media[0], 261u);
  EXPECT_EQ(media[1], 257u);
}

TEST_F(UiLibrary, ConvertDevModeSizeRules) {
  // The 16 extra bytes are a guard: they keep the value 0xAB unless the library writes past the
  // record.
  std::vector<BYTE> out(kEnvironmentSize + 16, 0xAB);
  LONG size = 1000;
  rh5k::platform::SetLastError(0);
  EXPECT_FALSE(convert_(kPrinter, nullptr, out.data(), &size, CDM_DRIVER_DEFAULT));
  // The size goes both ways: the caller passes what it has, 1000, and gets back what is needed,
  // 1301. A caller can therefore ask once, allocate and ask again.
  EXPECT_EQ(size, 1301);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInsufficientBuffer);
  EXPECT_EQ(out[0], 0xAB) << "nothing written";
  size = 1301;
  ASSERT_TRUE(convert_(kPrinter, nullptr, out.data(), &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(size, 1301);
  EXPECT_TRUE(HasOwnPrivatePart(std::span<const std::uint8_t>(out.data(), kEnvironmentSize)));
  EXPECT_EQ(out[kEnvironmentSize], 0xAB) << "not past the record";

  const ENVIRONMENT in = Defaults();
  std::vector<BYTE> old(220, 0xAB);
  // One byte short of the older layout, which is 188 bytes of public part and 32 of private part,
  // 220 together.
  size = 219;
  EXPECT_FALSE(convert_(kPrinter, in.bytes().data(), old.data(), &size, CDM_CONVERT351));
  EXPECT_EQ(size, 220);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInsufficientBuffer);
  size = 220;
  ASSERT_TRUE(convert_(kPrinter, in.bytes().data(), old.data(), &size, CDM_CONVERT351));
  EXPECT_EQ(size, 220);
  const std::span<const std::uint8_t> o(old);
  EXPECT_EQ(Get(o, fld::dmSize), 188);
  EXPECT_EQ(Get(o, fld::dmDriverExtra), 32);
  EXPECT_EQ(Get(o, fld::dmSpecVersion), 0x320);
  EXPECT_EQ(Get(o, fld::dmDriverVersion), 0x350);
  EXPECT_EQ(Get(o, fld::dmCopies), in.Get(fld::dmCopies));

  // CDM_CONVERT: the caller set the output's header.
  ENVIRONMENT target = Defaults();
  ENVIRONMENT source = Defaults();
  // Twelve copies mark the source, so finding 12 in the target later shows that the value was
  // carried over.
  source.Set(fld::dmCopies, 12);
  size = 1300;
  rh5k::platform::SetLastError(0);
  EXPECT_FALSE(convert_(kPrinter, source.bytes().data(), target.bytes().data(), &size, CDM_CONVERT));
  // In this mode a size of 1300 is an invalid parameter and not a short buffer, because the size
  // has to agree with the header already in the output.
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  size = 1301;
  ASSERT_TRUE(convert_(kPrinter, source.bytes().data(), target.bytes().data(), &size, CDM_CONVERT));
  EXPECT_EQ(size, 1301);
  EXPECT_EQ(target.Get(fld::dmCopies), 12);

  EXPECT_FALSE(convert_(kPrinter, source.bytes().data(), target.bytes().data(), nullptr, CDM_CONVERT));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  // The size is set right again, so the unknown mode is the one thing left to refuse.
  size = 1301;
  EXPECT_FALSE(convert_(kPrinter, source.bytes().data(), target.bytes().data(), &size, 3)) << "unknown mode";
}

TEST_F(UiLibrary, EveryJobIsAccepted) {
  auto query = lib_.Get<PFN_DevQueryPrintEx>("DevQueryPrintEx");
  ASSERT_NE(query, nullptr);
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof(info);
  info.hPrinter = printer();
  // First without a record at all, then with the driver's own, then with a foreign one; each is
  // accepted.
  EXPECT_TRUE(query(&info));
  const ENVIRONMENT env = Defaults();
  info.pDevMode = env.bytes().data();
  EXPECT_TRUE(query(&info));
  // The bytes start as zero, so the extra size stays 0 and the record ends with its public part.
  std::vector<BYTE> foreign(220, 0);  // another driver's record, no private part
  Set(std::span<std::uint8_t>(foreign), fld::dmSize, 220);
  Set(std::span<std::uint8_t>(foreign), fld::dmSpecVersion, 0x401);
  info.pDevMode = foreign.data();
  EXPECT_TRUE(query(&info));
}

TEST_F(UiLibrary, DocumentEventsAreHandledByNumber) {
  auto event = lib_.Get<PFN_DrvDocumentEvent>("DrvDocumentEvent");
  ASSERT_NE(event, nullptr);
  // The event numbers run from 1 to 10, and each one in that range is answered with 1 even without
  // data. The calls after the loop use 0 and 11, the numbers just outside, which give 0.
  for (int e = DOCUMENTEVENT_CREATEDCPRE; e <= DOCUMENTEVENT_DELETEDC; ++e)
    EXPECT_EQ(event(printer(), nullptr, e, 0, nullptr, 0, nullptr), 1) << e;
  EXPECT_EQ(event(printer(), nullptr, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(event(printer(), nullptr, 11, 0, nullptr, 0, nullptr), 0);
}

TEST_F(UiLibrary, InitialisingAQueueSetsItUp) {
  auto event = lib_.Get<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  ASSERT_NE(event, nullptr);
  // Planted before the event so that reading it back empty at the end shows that initialising the
  // queue removed it.
  rh5k::platform::WritePrivateProfileString("Printer Information", "Job Build", "1", Ini());
  ASSERT_TRUE(event(kNetPrinter, PRINTER_EVENT_INITIALIZE, 0, 0));
  namespace spool = rh5k::platform::spool;
  spool::PrinterHandle xcv;
  // A name of this form opens the port itself and not a printer, which is what the configuration
  // query needs.
  ASSERT_TRUE(spool::OpenPrinter(std::string(",XcvPort ") + kPort, xcv));
  spool::PortDescription port;
  ASSERT_EQ(spool::XcvGetConfigInfo(xcv, port), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(port.portNumber, 9101u);
  EXPECT_EQ(port.protocol, spool::kProtocolRaw);
  spool::PrinterHandle net;
  ASSERT_TRUE(spool::OpenPrinter(kNetPrinter, net));
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(spool::GetPrinterData(net, "ServerPrinterIP", type, data), rh5k::platform::kErrorSuccess);
  // The host is stored without a terminating zero, so the bytes compare equal to the plain string.
  EXPECT_EQ(std::string(data.begin(), data.end()), kHost);
  ASSERT_EQ(spool::GetPrinterData(net, "Language", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(type, spool::kTypeDword);
  EXPECT_EQ(Key("Printer Information", "Job Build"), "");

  EXPECT_TRUE(event(kNetPrinter, PRINTER_EVENT_DELETE, 0, 0));
  // A number that is no known event still reports success, like the delete and refresh events
  // around it.
  EXPECT_TRUE(event(kNetPrinter, -5, 0, 0));
  EXPECT_TRUE(event(kNetPrinter, PRINTER_EVENT_CACHE_REFRESH, 0, 0));
}

TEST_F(UiLibrary, UpgradeNeedsAKnownQueue) {
  auto upgrade = lib_.Get<PFN_DrvUpgradePrinter>("DrvUpgradePrinter");
  ASSERT_NE(upgrade, nullptr);
  DRIVER_UPGRADE_INFO_1 info{kPrinter, nullptr};
  EXPECT_TRUE(upgrade(1, reinterpret_cast<BYTE*>(&info)));
  info.pPrinterName = "No Such Queue";
  rh5k::platform::SetLastError(0);
  EXPECT_FALSE(upgrade(1, reinterpret_cast<BYTE*>(&info)));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  // The known queue is put back so that level 2 is the sole reason for the refusal.
  info.pPrinterName = kPrinter;
  EXPECT_FALSE(upgrade(2, reinterpret_cast<BYTE*>(&info)));
}

TEST_F(UiLibrary, DocumentPropertiesThroughTheSheet) {
  auto props = lib_.Get<PFN_DrvDocumentProperties>("DrvDocumentProperties");
  ASSERT_NE(props, nullptr);
  std::vector<BYTE> out(kEnvironmentSize, 0xAB);
  // Mode 0 returns the size a caller has to allocate and leaves the buffer alone.
  EXPECT_EQ(props(nullptr, printer(), kPrinter, out.data(), nullptr, 0), 1301) << "mode 0: the size";
  EXPECT_EQ(out[0], 0xAB);

  ENVIRONMENT in = Defaults();
  in.Set(fld::dmCopies, 4);
  // A record's value counts when its bit in dmFields is set, so the copies are both stored and
  // flagged.
  in.AddFields(DM_COPIES);
  // OK: the sheet's record goes out.
  int pages = 0;
  // The callback runs inside the props call, while the sheet is open, and its Ok ends the sheet.
  // The page count is carried out through the captured reference and checked after the call
  // returns.
  dlg::SetSheetUser([&pages](dlg::Sheet& sheet) {
    pages = static_cast<int>(sheet.PageCount());
    EXPECT_EQ(sheet.Page(0).title(), "Basic");
    EXPECT_TRUE(sheet.Ok());
  });
  EXPECT_EQ(props(nullptr, printer(), kPrinter, out.data(), in.bytes().data(), DM_PROMPT | DM_COPY), IDOK);
  EXPECT_EQ(pages, 6);
  EXPECT_EQ(Get(std::span<const std::uint8_t>(out), fld::dmCopies), 4);

  // Cancel: untouched, IDCANCEL.
  std::fill(out.begin(), out.end(), 0xAB);
  dlg::SetSheetUser([](dlg::Sheet& sheet) { sheet.Cancel(); });
  EXPECT_EQ(props(nullptr, printer(), kPrinter, out.data(), in.bytes().data(), DM_PROMPT | DM_COPY), IDCANCEL);
  EXPECT_EQ(out[0], 0xAB);
}

TEST_F(UiLibrary, PrinterPropertiesOpenTheDevicePage) {
  auto props = lib_.Get<PFN_PrinterProperties>("PrinterProperties");
  ASSERT_NE(props, nullptr);
  std::string version;
  dlg::SetSheetUser([&version](dlg::Sheet& sheet) {
    // A failed ASSERT leaves just the callback, not the test; `version` would then stay empty and
    // fail the check after the call.
    ASSERT_EQ(sheet.PageCount(), 1u);
    EXPECT_EQ(sheet.Page(0).dialogId(), 105);
    // The text is copied while the sheet exists, since the page and its controls belong to it.
    version = sheet.Page(0).Item(802)->text;
    sheet.Ok();
  });
  props(nullptr, printer());
  EXPECT_EQ(version, "Version: 1, 0, 0, 3");
  namespace spool = rh5k::platform::spool;
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  // The queue's data has to hold a Permission value after OK; what it contains is left open.
  EXPECT_EQ(spool::GetPrinterData(printer_, "Permission", type, data), rh5k::platform::kErrorSuccess);
}

}  // namespace
}  // namespace rh5k::ui::test
