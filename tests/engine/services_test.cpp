// The abort switches, the per-thread last error and the path to the spooler.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "engine/eng_test_util.h"
#include "platform/spooler.h"
#include "support/test_root.h"

namespace rh5k::engine::test {
namespace {

// A surface reports an abort when its own device's switch or the global one is on. Two surfaces on
// separate devices and one on no device tell the two switches apart.
TEST(EngServices, AbortIsReportedForTheDevicesSurfaces) {
  Device first, second;
  Surface a = MakeBitmap(8, 8, BMF_1BPP);
  Surface b = MakeBitmap(8, 8, BMF_1BPP);
  Surface loose = MakeBitmap(8, 8, BMF_1BPP);
  ASSERT_TRUE(EngAssociateSurface(a.handle(), first.get(), 0));
  ASSERT_TRUE(EngAssociateSurface(b.handle(), second.get(), 0));
  EXPECT_FALSE(EngCheckAbort(a.obj()));

  SetAbort(first.get(), true);
  EXPECT_TRUE(EngCheckAbort(a.obj()));
  EXPECT_FALSE(EngCheckAbort(b.obj()));
  // Without a device, this surface is reached only by SetAbortAll.
  EXPECT_FALSE(EngCheckAbort(loose.obj()));
  SetAbort(first.get(), false);
  EXPECT_FALSE(EngCheckAbort(a.obj()));

  SetAbortAll(true);
  EXPECT_TRUE(EngCheckAbort(a.obj()));
  EXPECT_TRUE(EngCheckAbort(b.obj()));
  EXPECT_TRUE(EngCheckAbort(loose.obj()));
  // A null surface is accepted too and follows the global switch alone.
  EXPECT_TRUE(EngCheckAbort(nullptr));
  SetAbortAll(false);
  EXPECT_FALSE(EngCheckAbort(b.obj()));
  EXPECT_FALSE(EngCheckAbort(nullptr));
}

// The second thread overwrites its own value with 87 while this thread's 5 must survive. Joining
// first makes reading seen free of a race.
TEST(EngServices, LastErrorBelongsToEachThread) {
  EngSetLastError(5);
  ULONG seen = 0;
  std::thread other([&] {
    EngSetLastError(87);
    seen = EngGetLastError();
  });
  other.join();
  EXPECT_EQ(seen, 87u);
  EXPECT_EQ(EngGetLastError(), 5u);
}

class EngWritePrinterTest : public rh5k::test::RootTest {};

TEST_F(EngWritePrinterTest, WritesToTheHandlesJob) {
  namespace spool = rh5k::platform::spool;
  spool::PrinterInfo2 queue;
  queue.printerName = "Office";
  ASSERT_TRUE(spool::AddPrinter(queue));
  spool::PrinterHandle printer;
  ASSERT_TRUE(spool::OpenPrinter("Office", printer));

  // A nonzero start shows that the failing call itself stores 0.
  DWORD written = 99;
  char data[] = "abc";
  // An open printer is not enough: writing fails until StartDocPrinter has given the handle a job.
  EXPECT_FALSE(EngWritePrinter(&printer, data, 3, &written)) << "no job yet";
  EXPECT_EQ(written, 0u);

  spool::DocInfo1 doc;
  doc.docName = "doc";
  const DWORD job = spool::StartDocPrinter(printer, doc);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(EngWritePrinter(&printer, data, 3, &written));
  EXPECT_EQ(written, 3u);
  // An empty write succeeds and adds nothing, so the job's data must still read "abc" below.
  ASSERT_TRUE(EngWritePrinter(&printer, data, 0, &written));
  ASSERT_TRUE(spool::EndDocPrinter(printer));
  std::ifstream in(spool::JobDataPath(job), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");

  // A null handle is refused with an error code, even though the data and length are valid.
  EXPECT_FALSE(EngWritePrinter(nullptr, data, 3, &written));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle);
}

}  // namespace
}  // namespace rh5k::engine::test
