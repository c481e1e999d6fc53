// The section "Printer Capability": the defaults, the USB reply written into
// it, the lists applied to the working tables, the five-second rule, the
// roads a query takes by port, and MISC_SetPrinterInfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "support/test_root.h"
#include "tests/ui/capability_support.h"
#include "ui/capability.h"

namespace rh5k::test {
namespace {

namespace spool = rh5k::platform::spool;

std::string Key(const std::string& ini, std::string_view key) { return CapabilityKey(ini, key); }

class CapabilityStore : public RootTest {
 protected:
  // root_ is constructed before SetUp runs, so RH5K_ROOT already names this test's directory when
  // the path is asked for.
  void SetUp() override {
    ini_ = MISC_SharedSettingsPath();
    ASSERT_FALSE(ini_.empty());
  }
  void AddQueue(const std::string& name, const std::string& port, DWORD attributes = spool::kAttributeLocal,
                DWORD status = 0) {
    spool::PrinterInfo2 info;
    info.printerName = name;
    info.portName = port;
    info.attributes = attributes;
    info.status = status;
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  std::string ini_;
};

TEST_F(CapabilityStore, DefaultsComeFromTheBuiltInTables) {
  InitCapability(ini_);
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|");
  EXPECT_EQ(Key(ini_, "MEDIATYPE"), "19|   8|  20|  17|  10|   5|   3|");
  EXPECT_EQ(Key(ini_, "TRAY"), "4|");
  EXPECT_EQ(Key(ini_, "ACCESSORY"), "1|");
  EXPECT_EQ(Key(ini_, "FEATURE"), "<none>");
}

TEST_F(CapabilityStore, UsbReplyWritesItsKeysAndABadOneWritesNothing) {
  InitCapability(ini_);
  // N = 2: MARGIN empty, TRAY 3 inline.
  std::vector<std::uint8_t> reply = {0, 0, 20, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 3, 0, 0, 0};
  // Byte 2 holds the tag 20 and byte 4 the N of 2. The entry at byte 8 has type 1 and count 0,
  // which writes MARGIN empty; the one at byte 16 has type 1, count 1 and data 3.
  Cap_ParseCapability(reply, ini_);
  EXPECT_EQ(Key(ini_, "MARGIN"), "");
  EXPECT_EQ(Key(ini_, "TRAY"), "3|");
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|");  // not in the reply

  // The tag is broken and the tray value changed together, so TRAY would read 1| if the bad reply
  // were used after all.
  reply[2] = 21;
  reply[20] = 1;
  Cap_ParseCapability(reply, ini_);
  EXPECT_EQ(Key(ini_, "TRAY"), "3|");
}

TEST_F(CapabilityStore, ListsSetTheWorkingTablesSupportFlags) {
  // The tests set flags on copies, so the built-in tables stay as they are.
  std::vector<PAPERFORMAT> papers(PaperTable().begin(), PaperTable().end());
  std::vector<MediaTypeRow> media(MediaTable().begin(), MediaTable().end());
  std::vector<PaperTrayRow> trays(TrayTable().begin(), TrayTable().end());

  // Empty lists leave every flag as it was.
  papers[3].Support = 0;
  // One row is cleared beforehand and another is still set, so an empty list that switched all the
  // flags either on or off would be noticed.
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "PAPER", "", ini_);
  GetPaperCapability(ini_, papers);
  EXPECT_EQ(papers[0].Support, 1);
  EXPECT_EQ(papers[3].Support, 0);

  // A4 (code 2) offered through 130, its long-edge-first code; Letter (15) directly.
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "PAPER", "130|  15|", ini_);
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "MEDIATYPE", "8|  3|", ini_);
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "TRAY", "2|", ini_);
  GetPaperCapability(ini_, papers);
  GetMediaCapability(ini_, media);
  GetTrayCapability(ini_, trays);
  // Rows with code 0 are passed over, and the rest are collected in table order, which is the
  // order the expected lists follow.
  std::vector<int> offered;
  for (const auto& p : papers)
    if (p.code && p.Support) offered.push_back(p.code);
  EXPECT_EQ(offered, (std::vector<int>{kPaperA4, kPaperLetter}));
  offered.clear();
  for (const auto& m : media)
    if (m.id && m.Support) offered.push_back(m.id);
  EXPECT_EQ(offered, (std::vector<int>{kMediaPlain, kMediaEnvelope}));
  // TRAY holds a count and not a list of codes, so 2| leads to three offered rows: kTrayAuto,
  // kTrayManual and kTrayMain.
  offered.clear();
  for (const auto& t : trays)
    if (t.id && t.Support) offered.push_back(t.id);
  EXPECT_EQ(offered, (std::vector<int>{kTrayAuto, kTrayManual, kTrayMain}));
}

TEST_F(CapabilityStore, OpeningTwiceWithinFiveSecondsQueriesOnce) {
  AddQueue("P", "NUL");
  // Time is an argument of RefreshCapability, so the test moves the clock by hand and never has to
  // wait.
  const DWORD t0 = 1000000;
  // Nothing is stamped yet, so the first opening queries. The queue's port is neither USB nor
  // TCP/IP, so no device is asked and the lists stay at their defaults.
  EXPECT_TRUE(ui::RefreshCapability(ini_, "P", t0));
  EXPECT_EQ(Key(ini_, "Tickcount"), std::to_string(t0));
  std::string version;
  rh5k::platform::GetPrivateProfileString("Printer Information", "PDM Version", "", version, 32, ini_);
  EXPECT_EQ(version, "43521");

  // A list that a query would reset to the defaults shows whether one ran.
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "PAPER", "2|", ini_);
  // 4000 ms is inside the limit: no query runs and PAPER keeps its single code, yet the stamp is
  // still rewritten.
  EXPECT_FALSE(ui::RefreshCapability(ini_, "P", t0 + 4000));
  EXPECT_EQ(Key(ini_, "PAPER"), "2|");
  EXPECT_EQ(Key(ini_, "Tickcount"), std::to_string(t0 + 4000));  // the stamp moves on

  // The age counts from the last opening, not from the last query: 9000 - 4000 = 5000, and exactly
  // 5000 does not query yet.
  EXPECT_FALSE(ui::RefreshCapability(ini_, "P", t0 + 9000));  // 5000 after the last opening
  // The call before stamped t0 + 9000, so the age is now 5001, just over the limit. The query puts
  // the default list back.
  EXPECT_TRUE(ui::RefreshCapability(ini_, "P", t0 + 14001));
  EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|");

  // The tick count wraps: an unsigned difference.
  rh5k::platform::WritePrivateProfileString(kCapabilitySection, "Tickcount", "4294967000", ini_);
  // In 32 bits 1000 - 4294967000 wraps to 1296, which is within five seconds. A signed or wider
  // difference would not give that age.
  EXPECT_FALSE(ui::RefreshCapability(ini_, "P", 1000));
  // The refused call has stamped 1000, so this one is 5001 later and queries.
  EXPECT_TRUE(ui::RefreshCapability(ini_, "P", 1000 + 5001));
}

TEST_F(CapabilityStore, QueryRoadsByPortAndPrinterState) {
  struct Case {
    const char* name;
    std::string port;
    DWORD attributes;
    DWORD status;
    // 1 says that a query was tried, not that the printer replied: the last case returns 1 while
    // `answered` stays false.
    int want;  // Cap_QueryThread
  };
  const std::vector<Case> cases = {
      {"offline", "USB001", spool::kAttributeLocal, 0x80, 0},
      {"shared from another machine", "USB002", spool::kAttributeNetwork, 0, 0},
      {"neither USB nor TCP/IP", "NUL", spool::kAttributeLocal, 0, 0},
      {"lower-case usb is no USB port", "usb003", spool::kAttributeLocal, 0, 0},
      {"USB port without a device still tried", "USB004", spool::kAttributeLocal, 0, 1},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case needs a name of its own, because the queues of the earlier cases still exist.
    const std::string name = "Q" + std::to_string(i++);
    AddQueue(name, c.port, c.attributes, c.status);
    // Writing the defaults again for each case ties the PAPER check at the end to this case's
    // queries alone.
    InitCapability(ini_);
    EXPECT_EQ(Cap_QueryThread(ini_, name), c.want) << c.name;
    // A query without an answer must say why, whichever road it took or refused.
    const ui::QueryOutcome o = ui::QueryPrinter(ini_, name);
    EXPECT_FALSE(o.answered) << c.name;
    EXPECT_FALSE(o.why.empty()) << c.name;
    EXPECT_EQ(Key(ini_, "PAPER"), "2|   3|   4|  12|  13|  15|  16|  96|") << c.name;
  }
  EXPECT_EQ(Cap_QueryThread(ini_, "no such printer"), 0);
}

TEST_F(CapabilityStore, SetPrinterInfoPublishesLanguageAndHostOfATcpPort) {
  spool::PortDescription port;
  port.portName = "IP_10.1.2.3";
  port.hostAddress = "10.1.2.3";
  ASSERT_TRUE(spool::AddPort(port));
  AddQueue("Net", "IP_10.1.2.3");
  ASSERT_TRUE(MISC_SetRegValue(kRegLanguage, 2052, kModelName));
  EXPECT_EQ(MISC_SetPrinterInfo("Net", kModelName), TRUE);
  spool::PrinterHandle h;
  ASSERT_TRUE(spool::OpenPrinter("Net", h));
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(spool::GetPrinterData(h, "Language", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(type, spool::kTypeDword);
  // 2052 is 0x0804, stored as four bytes with the low byte first: 04 08 00 00.
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x04, 0x08, 0, 0}));
  ASSERT_EQ(spool::GetPrinterData(h, "ServerPrinterIP", type, data), rh5k::platform::kErrorSuccess);
  // The data is compared over its full length, so the stored text carries no terminating zero.
  EXPECT_EQ(std::string(data.begin(), data.end()), "10.1.2.3");

  // A USB port answers no configuration request: the language is kept, the call fails.
  ASSERT_TRUE(spool::AddPlainPort("USB001"));
  AddQueue("Usb", "USB001");
  EXPECT_EQ(MISC_SetPrinterInfo("Usb", kModelName), FALSE);
  // The handle now refers to the second queue, so the reads below see its data and not what was
  // published for "Net".
  ASSERT_TRUE(spool::OpenPrinter("Usb", h));
  EXPECT_EQ(spool::GetPrinterData(h, "Language", type, data), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(spool::GetPrinterData(h, "ServerPrinterIP", type, data), rh5k::platform::kErrorFileNotFound);

  // A connection to another machine's printer is not published.
  AddQueue("Shared", "USB001", spool::kAttributeNetwork);
  EXPECT_EQ(MISC_SetPrinterInfo("Shared", kModelName), FALSE);
  // A name without a queue gives FALSE too, so the result does not tell a missing printer from one
  // that is not published.
  EXPECT_EQ(MISC_SetPrinterInfo("missing", kModelName), FALSE);
}

}  // namespace
}  // namespace rh5k::test
