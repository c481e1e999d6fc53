// A data root with one queue of this driver on a standard TCP/IP port, and
// helpers to read the shared settings file.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "settings/metric.h"
#include "settings/record.h"
#include "support/test_root.h"

namespace rh5k::ui::test {

// Two queues share the "rh5k" driver: kPrinter sits on the plain port, kNetPrinter on the TCP/IP
// port kPort.
inline constexpr const char* kPrinter = "Tanu4k Test";
inline constexpr const char* kPlainPort = "NUL:";  // asked nothing: the sheets open at once
inline constexpr const char* kNetPrinter = "Tanu4k Net";
inline constexpr const char* kPort = "IP_192.0.2.7";
inline constexpr const char* kHost = "192.0.2.7";

class UiTest : public rh5k::test::RootTest {
 protected:
  // Both ports are added before the queues that name them. The same info goes to both AddPrinter
  // calls, so driverName carries over to the second queue. A failed ASSERT here makes GoogleTest
  // skip the test body.
  void SetUp() override {
    namespace spool = rh5k::platform::spool;
    spool::PortDescription port;
    port.portName = kPort;
    port.hostAddress = kHost;
    port.portNumber = 9100;
    ASSERT_TRUE(spool::AddPort(port));
    ASSERT_TRUE(spool::AddPlainPort(kPlainPort));
    spool::PrinterInfo2 info;
    info.printerName = kPrinter;
    info.portName = kPlainPort;
    info.driverName = "rh5k";
    ASSERT_TRUE(spool::AddPrinter(info));
    info.printerName = kNetPrinter;
    info.portName = kPort;
    ASSERT_TRUE(spool::AddPrinter(info));
    ASSERT_TRUE(spool::OpenPrinter(kPrinter, printer_));
  }
  // Points into the fixture, so it must not be kept beyond the test.
  HANDLE printer() { return &printer_; }
  // The queue's default record.
  void SetPrinterDefault(const ENVIRONMENT& env) {
    namespace spool = rh5k::platform::spool;
    // Reads the whole record first and replaces only devMode, so the queue keeps its port and
    // driver names.
    spool::PrinterInfo2 info;
    ASSERT_TRUE(spool::GetPrinter2(printer_, info));
    info.devMode.assign(env.bytes().begin(), env.bytes().end());
    ASSERT_TRUE(spool::SetPrinter2(printer_, info));
  }
  static ENVIRONMENT Defaults() {
    ENVIRONMENT env;
    SetDefaultDevMode(env, kPrinter, IsMetricCountry());
    return env;
  }
  static std::string Ini() {
    std::string path;
    MISC_GetPathName(path, kMaxPathChars, kBaseCommonDocuments | kFileSharedSettings);
    return path;
  }
  static std::string Key(const char* section, const char* key, const char* fallback = "<none>") {
    std::string value;
    rh5k::platform::GetPrivateProfileString(section, key, fallback, value, 256, Ini());
    return value;
  }
  rh5k::platform::spool::PrinterHandle printer_;
};

}  // namespace rh5k::ui::test
