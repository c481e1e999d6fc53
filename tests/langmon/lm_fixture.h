// A monitor on a fake port with a fake clock, a print queue and a spooler job
// for it, and helpers that call the entry points as the spooler does.
#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "foundation/paths.h"
#include "platform/folders.h"
#include "langmon/lm_entry.h"
#include "langmon/lm_state.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "support/test_root.h"
#include "tests/langmon/fake_port.h"
#include "tests/langmon/stream_builder.h"

namespace lmtest {

inline constexpr const char* kPrinter = "Tanu4k";
inline constexpr const char* kRegistryPath = "software\\NordData\\Printer\\QORALM";

// Gives each test a reset monitor, an empty fake device, a print queue with one started job, and
// the function table. Tests reach the monitor through that table and read the effect from Device()
// or the shared settings file.
class LangmonTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    // A missing shared file costs the path lookup its retry pauses.
    MISC_CreateUniFile(rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini");
    // Monitor state and device record belong to the process, not to the fixture, so what an
    // earlier test left must go first.
    rh5k::langmon::LM_ResetForTesting();
    Device() = FakeDevice{};
    // Waiting adds to now_ and yields instead of sleeping, so long timeouts pass at once while
    // other threads still get a chance to run.
    rh5k::langmon::LM_SetClockForTesting(
        [this](DWORD ms) {
          now_ += ms;
          std::this_thread::yield();
        },
        [this] { return now_.load(); });
    rh5k::platform::spool::PrinterInfo2 queue;
    queue.printerName = kPrinter;
    queue.portName = "USB001";
    ASSERT_TRUE(rh5k::platform::spool::AddPrinter(queue));
    ASSERT_TRUE(rh5k::platform::spool::OpenPrinter(kPrinter, printer_));
    rh5k::platform::spool::DocInfo1 doc;
    doc.docName = "doc";
    // The job is left open; its id is what StartDoc passes to the monitor.
    jobId_ = rh5k::platform::spool::StartDocPrinter(printer_, doc);
    ASSERT_NE(jobId_, 0u);
    table_ = rh5k::langmon::LM_InitializePrintMonitor(kRegistryPath);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    rh5k::langmon::LM_ResetForTesting();
    // Both hooks capture this, so they have to be withdrawn before the fixture is destroyed.
    rh5k::langmon::LM_SetClockForTesting({}, {});
    Device() = FakeDevice{};
  }

  // For opens that should succeed: a refusal fails the test and returns null. The function table
  // is a local, gone once this returns, so the monitor cannot count on its address in later calls.
  rh5k::platform::mon::PortHandle Open(const std::string& name) {
    const rh5k::platform::mon::MonitorFunctions fake = FakeTable();
    rh5k::platform::mon::PortHandle handle = nullptr;
    EXPECT_TRUE(table_->functions.pfnOpenPortEx(name.c_str(), kPrinter, &handle, &fake));
    return handle;
  }
  BOOL StartDoc(rh5k::platform::mon::PortHandle port, DWORD level = 1) {
    return table_->functions.pfnStartDocPort(port, kPrinter, jobId_, level, &docInfo_);
  }
  DWORD Write(rh5k::platform::mon::PortHandle port, const std::string& bytes, BOOL* result = nullptr) {
    DWORD written = 0;
    const BOOL ok = table_->functions.pfnWritePort(
        port, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
        &written);
    if (result) *result = ok;
    return written;
  }
  // Writes everything the way the spooler does, in chunks of the given size.
  void WriteAll(rh5k::platform::mon::PortHandle port, const std::string& bytes, std::size_t chunk) {
    // The last chunk may be short: 10 bytes in chunks of 4 must report 4, 4 and 2. The chunk size
    // must be above zero or the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
      EXPECT_EQ(Write(port, bytes.substr(at, chunk)), std::min(chunk, bytes.size() - at));
  }
  BOOL EndDoc(rh5k::platform::mon::PortHandle port) { return table_->functions.pfnEndDocPort(port); }

  static std::string Key(const char* section, const char* key) {
    std::string value;
    // The default text tells a key that is absent from one that is present but empty.
    rh5k::platform::GetPrivateProfileString(section, key, "<missing>", value, 1024, MISC_SharedSettingsPath());
    return value;
  }
  static void SetKey(const char* section, const char* key, const char* value) {
    rh5k::platform::WritePrivateProfileString(section, key, value, MISC_SharedSettingsPath());
  }

  // The bytes the device got apart from status queries.
  static std::string DataOutput() {
    // A write counts as a query only if it is 17 bytes long and starts with the three marker
    // bytes. Each write call is judged whole, and Queries counts exactly the ones left out here.
    std::string all;
    for (const auto& w : Device().writes)
      if (w.size() != 17 || w.compare(0, 3, "\x0b\x05\x31") != 0) all += w;
    return all;
  }
  static int Queries() {
    int n = 0;
    for (const auto& w : Device().writes)
      if (w.size() == 17 && w.compare(0, 3, "\x0b\x05\x31") == 0) ++n;
    return n;
  }

  // Atomic because a test may let a second thread wait, and so advance the clock, while the main
  // thread reads it.
  std::atomic<DWORD> now_{1000000};
  rh5k::platform::spool::PrinterHandle printer_;
  DWORD jobId_ = 0;
  rh5k::platform::spool::DocInfo1 docInfo_;
  rh5k::platform::mon::MonitorTable* table_ = nullptr;
};

}  // namespace lmtest
