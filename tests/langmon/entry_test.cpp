// The monitor's entry points: the table, ports, documents, pass-through ports
// and the library as the spooler loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>

#include "langmon/lm_writer.h"
#include "platform/registry.h"
#include "tests/langmon/lm_fixture.h"

namespace {

using namespace lmtest;

using LmEntry = LangmonTest;

TEST_F(LmEntry, TableOffersTheMonitorFunctionsOnly) {
  EXPECT_EQ(table_->size, 144u);
  const auto& f = table_->functions;
  EXPECT_TRUE(f.pfnOpenPortEx && f.pfnStartDocPort && f.pfnWritePort && f.pfnReadPort &&
              f.pfnEndDocPort && f.pfnClosePort && f.pfnGetPrinterDataFromPort);
  // Managing ports is the port monitor's work. These entries stay null so that the spooler does
  // not look for it here.
  EXPECT_FALSE(f.pfnEnumPorts || f.pfnOpenPort || f.pfnAddPort || f.pfnAddPortEx ||
               f.pfnConfigurePort || f.pfnDeletePort || f.pfnSetPortTimeOuts ||
               f.pfnXcvOpenPort || f.pfnXcvDataPort || f.pfnXcvClosePort);
  DWORD value = 0;
  rh5k::platform::RegKey key;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, kRegistryPath, key), rh5k::platform::kErrorSuccess);
  // The fixture's SetUp has already initialised the monitor on this path, and that call wrote the
  // default read here.
  ASSERT_EQ(rh5k::platform::RegQueryDword(key, "EOJTimeout", value), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(value, 60000u);
  rh5k::platform::RegSetDword(key, "EOJTimeout", 1234);
  ASSERT_NE(rh5k::langmon::LM_InitializePrintMonitor(kRegistryPath), nullptr);
  rh5k::platform::RegQueryDword(key, "EOJTimeout", value);
  EXPECT_EQ(value, 1234u) << "an existing value is kept";

  // Cleared first, so that the code read afterwards must come from the refused call.
  rh5k::platform::SetLastError(0);
  EXPECT_EQ(rh5k::langmon::LM_InitializePrintMonitor(""), nullptr);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  EXPECT_EQ(rh5k::langmon::LM_InitializePrintMonitor(nullptr), nullptr);
}

TEST_F(LmEntry, OpeningPorts) {
  const rh5k::platform::mon::MonitorFunctions fake = FakeTable();
  rh5k::platform::mon::PortHandle first = Open("USB001");
  ASSERT_NE(first, nullptr);
  rh5k::platform::mon::PortHandle handle = nullptr;
  // The name differs from the open port only in case and still counts as the same port.
  EXPECT_FALSE(table_->functions.pfnOpenPortEx("usb001", kPrinter, &handle, &fake));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::mon::kErrorBusy);

  // The monitor reads the printer's replies through the port monitor, so a table without a read
  // function is refused at open, before a job depends on it.
  rh5k::platform::mon::MonitorFunctions noRead = fake;
  noRead.pfnReadPort = nullptr;
  EXPECT_FALSE(table_->functions.pfnOpenPortEx("USB002", kPrinter, &handle, &noRead));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::mon::kErrorInvalidPrintMonitor);

  Device().failOpen = true;
  EXPECT_FALSE(table_->functions.pfnOpenPortEx("USB003", kPrinter, &handle, &fake));
  Device().failOpen = false;
  EXPECT_NE(Open("USB003"), nullptr) << "a failed open leaves the name free";

  EXPECT_TRUE(table_->functions.pfnClosePort(first));
  EXPECT_EQ(Device().closes, 1);
  // Opening the name again works only because the close released it; while first was open the same
  // name gave a busy error.
  EXPECT_NE(Open("USB001"), nullptr);
}

TEST_F(LmEntry, StartDocumentChecks) {
  auto usb = Open("USB001");
  auto other = Open("USB002");
  // Only level 1 describes a document here; a higher level is refused even with a valid document
  // pointer.
  EXPECT_FALSE(StartDoc(usb, 2));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::mon::kErrorInvalidLevel);
  EXPECT_FALSE(table_->functions.pfnStartDocPort(usb, kPrinter, jobId_, 1, nullptr));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  EXPECT_FALSE(table_->functions.pfnStartDocPort(usb, "", jobId_, 1, &docInfo_));
  EXPECT_FALSE(table_->functions.pfnStartDocPort(usb, "NoSuchPrinter", jobId_, 1, &docInfo_));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  // The address of a local that no open call handed out. The monitor must recognise its own
  // handles and answer with an error, not use the pointer as a port.
  int bogus = 0;
  EXPECT_FALSE(table_->functions.pfnEndDocPort(&bogus));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  EXPECT_TRUE(StartDoc(other)) << "failed starts leave the monitor free";
  // One start has reached the device, so the refused ones were stopped before the port monitor was
  // called.
  EXPECT_EQ(Device().startDocs, 1);
  EXPECT_TRUE(EndDoc(other));
  EXPECT_EQ(Device().endDocs, 1);
  DWORD returned = 0;
  EXPECT_FALSE(table_->functions.pfnGetPrinterDataFromPort(usb, 0, "x", nullptr, 0, nullptr, 0,
                                                           &returned));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
}

TEST_F(LmEntry, SecondDocumentWaitsForTheFirstToEnd) {
  auto first = Open("USB001");
  // A different port on purpose: the monitor runs one document at a time over all its ports, not
  // one per port.
  auto second = Open("IP_10.0.0.9");
  ASSERT_TRUE(StartDoc(first));
  std::atomic<bool> secondStarted{false};
  std::thread waiter([&] {
    EXPECT_TRUE(StartDoc(second));
    secondStarted = true;
    EndDoc(second);
  });
  // The waiter's pauses run the fake clock: several of them prove that it
  // waits, while a start that does not wait returns without one.
  const DWORD before = now_;
  while (!secondStarted && now_ - before < 4 * rh5k::langmon::kStartDocWaitMs) std::this_thread::yield();
  // The loop above ends when the fake clock has moved four waiting steps or the second start gets
  // through. Only the monitor's own pauses move that clock, so it is the waiting thread that lets
  // the loop finish.
  EXPECT_FALSE(secondStarted) << "the second document started while the first ran";
  // Must come before the join: the waiter cannot return while the first document is open.
  EndDoc(first);
  waiter.join();
  EXPECT_TRUE(secondStarted);
}

TEST_F(LmEntry, ClosingThePortInADocumentEndsTheDocument) {
  Device().idleReply = Trays(9, 9, 9).Build();
  auto port = Open("USB001");
  ASSERT_TRUE(StartDoc(port));
  // The page is cut after 20 bytes, so the port closes in the middle of it and the job cannot be
  // finished properly.
  Write(port, Header() + Page(10).substr(0, 20));
  EXPECT_EQ(Key("Job Information", "LMRun"), "1");
  ASSERT_TRUE(table_->functions.pfnClosePort(port));
  EXPECT_EQ(Device().endDocs, 1) << "the port monitor's document ends before its close";
  EXPECT_EQ(Device().closes, 1);
  const std::string cancel = "\x1b" "E" + kUel + "@PJL CANCEL\r\n@PJL EOJ\r\n" + kUel;
  EXPECT_TRUE(Device().Output().ends_with(cancel)) << "the unfinished job is cancelled on the printer";
  EXPECT_EQ(Key("Job Information", "LMRun"), "0");
  // The status command shows 1026 as "status display closed", so closing the port also takes down
  // the display.
  EXPECT_EQ(Key("Printer Information", "Message"), "1026");
  auto next = Open("USB002");
  EXPECT_TRUE(StartDoc(next)) << "the monitor is free for the next document";
  EndDoc(next);
}

// A port monitor that runs out of memory: the exception stops at the table.
BOOL ThrowingWrite(rh5k::platform::mon::PortHandle, const BYTE*, DWORD, DWORD*) { throw std::bad_alloc(); }

TEST_F(LmEntry, ExceptionsStopAtTheTable) {
  rh5k::platform::mon::MonitorFunctions throwing = FakeTable();
  // Only the write throws. The table is handed over at open, so the start still succeeds and the
  // first write is what meets the exception.
  throwing.pfnWritePort = ThrowingWrite;
  rh5k::platform::mon::PortHandle port = nullptr;
  ASSERT_TRUE(table_->functions.pfnOpenPortEx("USB001", kPrinter, &port, &throwing));
  ASSERT_TRUE(StartDoc(port));
  rh5k::platform::SetLastError(0);
  // Starts as TRUE, so the FALSE checked below must come from the call. The monitor turns
  // bad_alloc into a failed result and an error code instead of letting it reach the spooler.
  BOOL ok = TRUE;
  Write(port, Header(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorNotEnoughMemory);
  rh5k::platform::SetLastError(0);
  EXPECT_FALSE(table_->functions.pfnClosePort(port)) << "its document's end writes to the device too";
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorNotEnoughMemory);
}

TEST_F(LmEntry, PortTypes) {
  // Letter case does not matter, and both NUL and NULL are accepted. The underscore does matter:
  // plain IP is not a network port.
  const std::pair<const char*, int> cases[] = {
      {"LPT1:", rh5k::langmon::kPortLpt}, {"usb001", rh5k::langmon::kPortUsb}, {"IP_1.2.3.4", rh5k::langmon::kPortIp},
      {"NUL", rh5k::langmon::kPortNul},   {"NULL", rh5k::langmon::kPortNul},   {"COM1:", rh5k::langmon::kPortOther},
      {"IP", rh5k::langmon::kPortOther},  {"FILE:", rh5k::langmon::kPortOther}};
  for (const auto& [name, type] : cases) EXPECT_EQ(rh5k::langmon::LM_GetPortType(name), type) << name;
}

TEST_F(LmEntry, PassThroughPorts) {
  struct Case {
    const char* port;
    bool deviceFails;
    BOOL result;
  };
  // The two kinds differ only when the device fails: LPT1: still reports success to the spooler,
  // while COM1: passes the failure on.
  const Case cases[] = {{"LPT1:", false, TRUE}, {"LPT1:", true, TRUE}, {"COM1:", false, TRUE},
                        {"COM1:", true, FALSE}};
  const std::string stream = Header() + Page(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + (c.deviceFails ? " failing" : ""));
    // The device record is shared by the whole process, so each case starts from an empty one;
    // otherwise the write list would hold the previous case's data.
    Device() = FakeDevice{};
    Device().failAllWrites = c.deviceFails;
    auto port = Open(c.port);
    ASSERT_TRUE(StartDoc(port));
    // Neither TRUE nor FALSE, so a result that was not filled in would match no case.
    BOOL result = -1;
    const DWORD written = Write(port, stream, &result);
    EXPECT_EQ(result, c.result);
    if (!c.deviceFails) {
      EXPECT_EQ(written, stream.size());
      EXPECT_EQ(Device().writes, std::vector<std::string>{stream}) << "passed whole, unparsed";
    }
    EndDoc(port);
    EXPECT_EQ(Device().Output().find("@PJL CANCEL\r\n@PJL EOJ\r\n\x1b%-12345X", stream.size()),
              std::string::npos)
        << "no cancel command after data the monitor did not parse";
    table_->functions.pfnClosePort(port);
  }
}

TEST_F(LmEntry, SimulationParsesAnyPort) {
  // An LPT port is otherwise passed through unparsed. This key in the shared settings turns
  // parsing on and is set before the port is opened.
  SetKey("Debug", "LMSimulate", "1");
  auto port = Open("LPT1:");
  ASSERT_TRUE(StartDoc(port));
  const std::string header = Header();
  const std::string page = Page(10);
  EXPECT_EQ(Write(port, header + page), header.size() + page.size());
  // Header and page arrive as two writes although they came in one call, which shows that the
  // stream was parsed; pass-through would have given a single write.
  EXPECT_EQ(Device().writes, (std::vector<std::string>{header, page}));
  EXPECT_EQ(Device().reads, 0) << "simulated replies come from the saved file";
  EndDoc(port);
}

TEST_F(LmEntry, LibraryExportsOnlyTheEntryPoint) {
  // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at a later call.
  // RTLD_LOCAL keeps the library's names out of lookups made for other libraries.
  void* library = dlopen(RH5K_QORALM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<rh5k::platform::mon::InitializePrintMonitorFn>(
      dlsym(library, rh5k::platform::mon::kInitializePrintMonitorName));
  ASSERT_NE(init, nullptr);
  // An internal function must not be found by name, or other code in the spooler could bind to it.
  EXPECT_EQ(dlsym(library, "PL_WritePort"), nullptr);
  EXPECT_EQ(init(""), nullptr);
  // A path of its own, because the fixture has already written the defaults under kRegistryPath.
  // The 60000 read below can therefore come only from the loaded library.
  rh5k::platform::mon::MonitorTable* table = init("software\\NordData\\Printer\\QORALM2");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size, 144u);
  rh5k::platform::RegKey key;
  DWORD value = 0;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, "software\\NordData\\Printer\\QORALM2", key),
            rh5k::platform::kErrorSuccess);
  EXPECT_EQ(rh5k::platform::RegQueryDword(key, "EOJTimeout", value), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(value, 60000u);
  // Not closed: the library's log may have handed syslog an ident that lives
  // in the library's own memory, as the spooler keeps it loaded for good.
}

}  // namespace
