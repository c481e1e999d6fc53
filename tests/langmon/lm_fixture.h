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

class LangmonTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    // A missing shared file costs the path lookup its retry pauses.
    MISC_CreateUniFile(plat::KnownFolder(plat::Folder::CommonDocuments) + "/Tanu4k.ini");
    lm::LM_ResetForTesting();
    Device() = FakeDevice{};
    lm::LM_SetClockForTesting(
        [this](DWORD ms) {
          now_ += ms;
          std::this_thread::yield();
        },
        [this] { return now_.load(); });
    plat::spool::PrinterInfo2 queue;
    queue.printerName = kPrinter;
    queue.portName = "USB001";
    ASSERT_TRUE(plat::spool::AddPrinter(queue));
    ASSERT_TRUE(plat::spool::OpenPrinter(kPrinter, printer_));
    plat::spool::DocInfo1 doc;
    doc.docName = "doc";
    jobId_ = plat::spool::StartDocPrinter(printer_, doc);
    ASSERT_NE(jobId_, 0u);
    table_ = lm::LM_InitializePrintMonitor(kRegistryPath);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    lm::LM_ResetForTesting();
    lm::LM_SetClockForTesting({}, {});
    Device() = FakeDevice{};
  }

  plat::mon::PortHandle Open(const std::string& name) {
    const plat::mon::MonitorFunctions fake = FakeTable();
    plat::mon::PortHandle handle = nullptr;
    EXPECT_TRUE(table_->functions.pfnOpenPortEx(name.c_str(), kPrinter, &handle, &fake));
    return handle;
  }
  BOOL StartDoc(plat::mon::PortHandle port, DWORD level = 1) {
    return table_->functions.pfnStartDocPort(port, kPrinter, jobId_, level, &docInfo_);
  }
  DWORD Write(plat::mon::PortHandle port, const std::string& bytes, BOOL* result = nullptr) {
    DWORD written = 0;
    const BOOL ok = table_->functions.pfnWritePort(
        port, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
        &written);
    if (result) *result = ok;
    return written;
  }
  // Writes everything the way the spooler does, in chunks of the given size.
  void WriteAll(plat::mon::PortHandle port, const std::string& bytes, std::size_t chunk) {
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
      EXPECT_EQ(Write(port, bytes.substr(at, chunk)), std::min(chunk, bytes.size() - at));
  }
  BOOL EndDoc(plat::mon::PortHandle port) { return table_->functions.pfnEndDocPort(port); }

  static std::string Key(const char* section, const char* key) {
    std::string value;
    plat::GetPrivateProfileString(section, key, "<missing>", value, 1024, MISC_SharedSettingsPath());
    return value;
  }
  static void SetKey(const char* section, const char* key, const char* value) {
    plat::WritePrivateProfileString(section, key, value, MISC_SharedSettingsPath());
  }

  // The bytes the device got apart from status queries.
  static std::string DataOutput() {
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

  std::atomic<DWORD> now_{1000000};
  plat::spool::PrinterHandle printer_;
  DWORD jobId_ = 0;
  plat::spool::DocInfo1 docInfo_;
  plat::mon::MonitorTable* table_ = nullptr;
};

}  // namespace lmtest
