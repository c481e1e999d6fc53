// The engine calls the driver's table entries from C: an exception, out of
// memory included, must end at the entry with its failure value instead of
// unwinding into the caller.
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "support/refusing_new.h"

namespace {
// While set, every throwing allocation of this program fails.
std::atomic<bool> gFailAllocations{false};
}  // namespace

// Relaxed order is enough: the flag stands alone and publishes no other data.
bool RefuseAllocation() noexcept { return gFailAllocations.load(std::memory_order_relaxed); }

namespace rh5k::render::test {
namespace {

using NoThrowTest = DriverTest;

// Refuses allocations for one scope. The destructor clears the flag even when an exception leaves
// the scope. Guards must not be nested: the inner one's end would let allocations through again
// for the outer.
class FailingAllocations {
 public:
  FailingAllocations() { gFailAllocations = true; }
  ~FailingAllocations() { gFailAllocations = false; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

TEST_F(NoThrowTest, TableEntriesAnswerOutOfMemoryWithTheirFailureValue) {
  DRVENABLEDATA ded;
  ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, sizeof(ded), &ded));
  std::map<ULONG, void (*)()> table;
  for (ULONG i = 0; i < ded.c; ++i) table[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  const auto startDoc = reinterpret_cast<PFN_DrvStartDoc>(table.at(INDEX_DrvStartDoc));
  const auto enablePdev = reinterpret_cast<PFN_DrvEnablePDEV>(table.at(INDEX_DrvEnablePDEV));

  // Whatever the two calls need is built here, while allocation still works.
  Instance inst(DefaultRecord(), &printer_);
  ASSERT_TRUE(inst.ok());
  rh5k::platform::spool::DocInfo1 doc;
  doc.docName = "Report.pdf";
  const DWORD jobId = rh5k::platform::spool::StartDocPrinter(printer_, doc);
  ASSERT_NE(jobId, 0u);
  const std::u16string name = u"Report.pdf";
  const ENVIRONMENT record = DefaultRecord();
  GDIINFO gdi{};
  DEVINFO devinfo{};

  // Each result starts as the opposite of what is expected, so a call that never returns a value
  // fails the checks.
  bool threw = false;
  BOOL started = TRUE;
  DHPDEV another = reinterpret_cast<DHPDEV>(1);
  {
    // No test macro in this scope, since building a failure message may allocate. If startDoc
    // throws, enablePdev is skipped and another stays 1.
    FailingAllocations failing;
    try {
      started = startDoc(inst.surface(), name.c_str(), jobId);
      another = enablePdev(record.bytes().data(), nullptr, 0, nullptr, sizeof(gdi),
                           reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo), &devinfo, inst.hdev(),
                           name.c_str(), &printer_);
    } catch (...) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw) << "an exception left a table entry";
  EXPECT_FALSE(started);
  EXPECT_EQ(another, nullptr);
  // The checks above don't return early, so the spool job is closed even when they fail.
  rh5k::platform::spool::EndDocPrinter(printer_);
}

}  // namespace
}  // namespace rh5k::render::test
