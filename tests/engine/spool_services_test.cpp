// The spooler services a loaded driver calls: packed results, the size a
// short buffer needs, the documented failure values, and handles that stay
// opaque to the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/winspool.h"
#include "support/test_root.h"

namespace rh5k::engine::test {
namespace {

namespace spool = rh5k::platform::spool;

// Exercises the ANSI spooler calls against the spool layer beneath them. SetUp stores a port and a
// queue through spool:: and opens printer_, which most tests then pass to the public calls. Tests
// that read packed records take two steps: a call without a buffer fails but yields the byte
// count, then Buffer allocates that much and a second call fills it. Where data or a job must
// exist beforehand, a test casts printer_ to spool::PrinterHandle and plants it directly, so the
// public call is checked against a known state.
class SpoolServicesTest : public rh5k::test::RootTest {
 protected:
  // The port is stored before the queue, so the name the queue carries already refers to an
  // existing port.
  void SetUp() override {
    spool::PortDescription port;
    port.portName = "IP_10.0.0.7";
    port.hostAddress = std::string(80, 'h') + ".example";  // longer than any fixed field
    port.portNumber = 9100;
    ASSERT_TRUE(spool::AddPort(port));
    spool::PrinterInfo2 queue;
    queue.printerName = "Office";
    queue.portName = port.portName;
    // Three arbitrary bytes, enough to show that the block comes back with its exact length and
    // content.
    queue.devMode = {1, 2, 3};
    ASSERT_TRUE(spool::AddPrinter(queue));
    ASSERT_TRUE(OpenPrinterA("Office", &printer_, nullptr));
  }
  // GoogleTest runs this even when an assertion in SetUp failed, so the handle may still be null
  // here.
  void TearDown() override {
    if (printer_) EXPECT_TRUE(ClosePrinter(printer_));
  }

  // A buffer any packed record can start at.
  static std::vector<std::uint64_t> Buffer(DWORD bytes) { return std::vector<std::uint64_t>(bytes / 8 + 1); }
  // The view holds only while the vector keeps its storage. Its 64-bit elements give the alignment
  // the records need, and the size is rounded up: 20 bytes take 3 elements, and 0 bytes still take
  // one, so the pointer is not null.
  static BYTE* Bytes(std::vector<std::uint64_t>& b) { return reinterpret_cast<BYTE*>(b.data()); }

  HANDLE printer_ = nullptr;
};

TEST_F(SpoolServicesTest, GetPrinterAsksForTheSizeThenPacksTheStrings) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterA(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInsufficientBuffer);
  // Strictly greater, because the strings and the device mode need room beyond the fixed
  // structure.
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2A));
  auto buffer = Buffer(needed);
  // One byte short must still be refused. The call writes needed again, and the next line relies
  // on it holding the full size.
  EXPECT_FALSE(GetPrinterA(printer_, 2, Bytes(buffer), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterA(printer_, 2, Bytes(buffer), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  EXPECT_STREQ(info->pPrinterName, "Office");
  EXPECT_STREQ(info->pPortName, "IP_10.0.0.7");
  ASSERT_EQ(info->cbDevMode, 3u);
  EXPECT_EQ(info->pDevMode[2], 3);
  // The string must lie within the caller's buffer rather than point at storage elsewhere.
  const BYTE* end = Bytes(buffer) + needed;
  EXPECT_LT(reinterpret_cast<const BYTE*>(info->pPrinterName), end);
  EXPECT_EQ(info->Attributes & PRINTER_ATTRIBUTE_LOCAL, PRINTER_ATTRIBUTE_LOCAL);
}

TEST_F(SpoolServicesTest, FailuresAnswerTheDocumentedValues) {
  // needed and returned start non-zero, so a later 0 proves that the failing call wrote it.
  DWORD needed = 7, type = 0, returned = 9, status = 0;
  EXPECT_FALSE(GetPrinterA(nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle);
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(GetPrinterA(printer_, 1, nullptr, 0, &needed));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
  // This call hands back its error code as the result, so there is no last error to read.
  EXPECT_EQ(GetPrinterDataA(printer_, "Nothing", &type, nullptr, 0, &needed),
            DWORD{rh5k::platform::kErrorFileNotFound});
  // No job was started in this test, so there is none with this id.
  EXPECT_FALSE(GetJobA(printer_, 4242, 1, nullptr, 0, &needed));
  EXPECT_FALSE(SetJobA(printer_, 1, 0, nullptr, 99));
  EXPECT_FALSE(EnumFormsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  // Any non-null address serves: the failed open has to overwrite it with null, and it is not
  // dereferenced here.
  HANDLE none = &needed;
  EXPECT_FALSE(OpenPrinterA("Nobody", &none, nullptr));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidPrinterName);
  EXPECT_FALSE(XcvDataA(nullptr, "GetConfigInfo", nullptr, 0, nullptr, 0, &needed, &status));
}

TEST_F(SpoolServicesTest, PrinterDataReportsTheSizeItNeeds) {
  const std::vector<std::uint8_t> one{1, 0, 0, 0};
  ASSERT_EQ(spool::SetPrinterData(*static_cast<spool::PrinterHandle*>(printer_),
                                  spool::kPrinterDataJobBuild, REG_DWORD, one),
            DWORD{rh5k::platform::kErrorSuccess});
  DWORD type = 0, needed = 0;
  BYTE value[4] = {};
  // Two bytes are offered for a four-byte value: the answer is "more data", with needed telling
  // the full size.
  EXPECT_EQ(GetPrinterDataA(printer_, kPrinterDataJobBuild, &type, value, 2, &needed),
            DWORD{rh5k::platform::kErrorMoreData});
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetPrinterDataA(printer_, kPrinterDataJobBuild, &type, value, 4, &needed),
            DWORD{rh5k::platform::kErrorSuccess});
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value[0], 1);
}

TEST_F(SpoolServicesTest, JobsAreReadAndTheirStatusTextSet) {
  spool::DocInfo1 doc;
  doc.docName = "Report.pdf";
  auto& handle = *static_cast<spool::PrinterHandle*>(printer_);
  const DWORD jobId = spool::StartDocPrinter(handle, doc);
  ASSERT_NE(jobId, 0u);
  std::string why = "the page could not be drawn";
  // Zeroed first, so the status text is the only string the job is given.
  JOB_INFO_1A set{};
  set.pStatus = why.data();
  ASSERT_TRUE(SetJobA(printer_, jobId, 1, reinterpret_cast<BYTE*>(&set), 0));
  // Cancelling after setting the text checks that the job stays readable, keeps its text and
  // reports that it is being deleted.
  ASSERT_TRUE(SetJobA(printer_, jobId, 0, nullptr, JOB_CONTROL_CANCEL));

  DWORD needed = 0;
  // The size is asked for after the text is set, since that text counts towards the packed record.
  EXPECT_FALSE(GetJobA(printer_, jobId, 1, nullptr, 0, &needed));
  auto buffer = Buffer(needed);
  ASSERT_TRUE(GetJobA(printer_, jobId, 1, Bytes(buffer), needed, &needed));
  const auto* job = reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
  EXPECT_EQ(job->JobId, jobId);
  EXPECT_STREQ(job->pDocument, "Report.pdf");
  EXPECT_STREQ(job->pStatus, why.c_str());
  EXPECT_NE(job->Status & JOB_STATUS_DELETING, 0u);
  // The document ends only after the reads, so the job is queried while still open.
  spool::EndDocPrinter(handle);
}

TEST_F(SpoolServicesTest, FormsAreTheDatabases) {
  // The expected values come from the spool layer, so the test does not depend on which forms
  // exist.
  const std::vector<spool::FormInfo1> expected = spool::EnumForms();
  ASSERT_FALSE(expected.empty());
  DWORD needed = 0, returned = 0;
  // Forms are listed without a printer handle; the null here is not what makes the call fail, the
  // empty buffer is.
  EXPECT_FALSE(EnumFormsA(nullptr, 1, nullptr, 0, &needed, &returned));
  auto buffer = Buffer(needed);
  ASSERT_TRUE(EnumFormsA(nullptr, 1, Bytes(buffer), needed, &needed, &returned));
  ASSERT_EQ(returned, expected.size());
  // The fixed records stand side by side at the start of the buffer and can be indexed as an
  // array.
  const auto* forms = reinterpret_cast<const FORM_INFO_1A*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    EXPECT_EQ(forms[i].pName, expected[i].name);
    EXPECT_EQ(forms[i].Size.cx, expected[i].cx);
    EXPECT_EQ(forms[i].ImageableArea.bottom, expected[i].bottom);
  }
}

// A long host name goes out and comes back whole through "ConfigPort".
TEST_F(SpoolServicesTest, PortDescriptionRoundTripsThroughTheTransceiveHandle) {
  HANDLE xcv = nullptr;
  ASSERT_TRUE(OpenPrinterA(",XcvPort IP_10.0.0.7", &xcv, nullptr));
  DWORD needed = 0, status = 0;
  // The call itself succeeds even though the buffer is too short; the outcome of the request is in
  // status, so both must be checked.
  ASSERT_TRUE(XcvDataA(xcv, "GetConfigInfo", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, DWORD{rh5k::platform::kErrorInsufficientBuffer});
  auto buffer = Buffer(needed);
  ASSERT_TRUE(XcvDataA(xcv, "GetConfigInfo", nullptr, 0, Bytes(buffer), needed, &needed, &status));
  ASSERT_EQ(status, DWORD{rh5k::platform::kErrorSuccess});
  PORT_DATA_1A port = *reinterpret_cast<const PORT_DATA_1A*>(buffer.data());
  EXPECT_EQ(std::string(port.pHostAddress), std::string(80, 'h') + ".example");
  // Only the port number changes, so the long host name has to survive being sent back with the
  // rest of the record.
  port.dwPortNumber = 9101;
  ASSERT_TRUE(XcvDataA(xcv, "ConfigPort", reinterpret_cast<BYTE*>(&port), sizeof(port), nullptr, 0,
                       &needed, &status));
  EXPECT_EQ(status, DWORD{rh5k::platform::kErrorSuccess});
  ASSERT_TRUE(XcvDataA(xcv, "Unknown", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, DWORD{rh5k::platform::kErrorInvalidParameter});
  EXPECT_TRUE(ClosePrinter(xcv));

  // A second handle, opened after the first was closed, shows that the change was stored and not
  // just kept with the old handle.
  spool::PrinterHandle check;
  ASSERT_TRUE(spool::OpenPrinter(",XcvPort IP_10.0.0.7", check));
  spool::PortDescription stored;
  ASSERT_EQ(spool::XcvGetConfigInfo(check, stored), DWORD{rh5k::platform::kErrorSuccess});
  EXPECT_EQ(stored.portNumber, 9101u);
  EXPECT_EQ(stored.hostAddress, std::string(80, 'h') + ".example");
}

}  // namespace
}  // namespace rh5k::engine::test
