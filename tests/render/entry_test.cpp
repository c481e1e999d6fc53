// Binding to the engine, filling an instance, finding it behind a surface,
// and the instance cache of driver-test mode.
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "render/instance_cache.h"
#include "support/log_capture.h"

namespace rh5k::render::test {
namespace {

// Calls the driver's entry points as the engine would and inspects the instance data they leave
// behind. The first two tests need no printer; the others use DriverTest under different names,
// whose SetUp enables the driver and opens the printer handed to each instance. Settings and
// memory overrides are put in place before an instance is built, because the checks look at what
// enabling made of them. Later tests damage, abort, cancel and release instances, undoing each
// step that the following checks could not bear.
TEST(DrvEnableDriver, ChecksEngineVersionAndSize) {
  DRVENABLEDATA ded;
  EngSetLastError(0);
  EXPECT_FALSE(DrvEnableDriver(0x1FFFF, sizeof(ded), &ded));
  EXPECT_EQ(EngGetLastError(), 119u);  // bad driver level
  // One byte less than the structure takes on a 64-bit build: two 4-byte values and an 8-byte
  // pointer make 16.
  EXPECT_FALSE(DrvEnableDriver(0x20000, 15, &ded));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);

  ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
  EXPECT_EQ(ded.iDriverVersion, 0x20000u);
  // Stops the test on a wrong count, since the loop below reads that many table entries.
  ASSERT_EQ(ded.c, 31u);
  const std::set<ULONG> expected = {0,  1,  2,  3,  4,  7,  8,  12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    23, 24, 31, 32, 33, 34, 35, 37, 57, 58, 68, 70, 71, 74, 75};
  // A set drops repeats, so with 31 entries and 31 expected numbers a function listed twice leaves
  // the set short and fails the comparison.
  std::set<ULONG> indexes;
  for (ULONG i = 0; i < ded.c; ++i) {
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr);
    indexes.insert(ded.pdrvfn[i].iFunc);
  }
  EXPECT_EQ(indexes, expected);
  EXPECT_TRUE(DrvEnableDriver(0x30000, sizeof(ded), &ded));  // a newer engine is fine
  DrvDisableDriver();
}

TEST(DrvQueryDriverInfo, AnswersUserMode) {
  DWORD answer = 0, needed = 0;
  EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &answer, sizeof(answer), &needed));
  EXPECT_EQ(answer, 1u);
  EXPECT_EQ(needed, 4u);

  // Cleared so that the 4 below must come from the failing call, which still has to report the
  // size it needs.
  needed = 0;
  EXPECT_FALSE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &answer, 3, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInsufficientBuffer);

  EXPECT_FALSE(DrvQueryDriverInfo(2, &answer, sizeof(answer), &needed));
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
}

using EnableTest = DriverTest;

TEST_F(EnableTest, ScaleAndCompressionFromSettingsAndPrinter) {
  struct Case {
    std::int16_t dmScale;
    std::int16_t scaleRatio;
    std::int16_t imgScale;
    DWORD scaleFlags;
  };
  // The flags follow the combined scale, not the single factors: 50 % of 200 % is 1000, so neither
  // flag is set.
  const Case cases[] = {
      {50, 200, 1000, 0},
      {20, 100, 1000, 0},
      {50, 100, 500, kPdevScaledDown},
      {200, 100, 2000, kPdevScaledUp},
  };
  for (const Case& c : cases) {
    ENVIRONMENT env = DefaultRecord();
    env.Set(rh5k::settings::fld::dmScale, c.dmScale);
    // A DEVMODE member counts only when its bit is set in dmFields, so the scale value alone would
    // not be enough.
    env.AddFields(DM_SCALE);
    env.Set(rh5k::settings::fld::ScaleRatio, c.scaleRatio);
    Instance inst(env, &printer_);
    ASSERT_TRUE(inst.ok());
    EXPECT_EQ(inst.pdev().imgScale, c.imgScale) << c.dmScale << " " << c.scaleRatio;
    // Both flags are masked together, so an instance marked as scaled up and down at once fails
    // too.
    EXPECT_EQ(inst.pdev().flags & (kPdevScaledUp | kPdevScaledDown), c.scaleFlags);
  }

  const struct {
    const char* feature;
    DWORD mode;
  } features[] = {{"", 1}, {"   5|", 3}, {"   8|", 0}, {"   5|   8|", 0}};
  for (const auto& f : features) {
    // Has to precede the instance, whose compression mode is settled while it is being enabled.
    // With both entries present, mode 0 wins over 3, as in CompressModeFromFeatures.
    rh5k::platform::WritePrivateProfileString("Printer Capability", "FEATURE", f.feature, ini_);
    Instance inst(DefaultRecord(), &printer_);
    ASSERT_TRUE(inst.ok());
    EXPECT_EQ(inst.pdev().compressMode, f.mode) << "FEATURE=" << f.feature;
  }
}

TEST_F(EnableTest, WorkerThreadsFollowMemoryAndSettings) {
  {
    // Declared before the instance, so the override is still in force while that is enabled and is
    // undone after it is gone.
    ScopedEnv mem("RH5K_MEMAVAILABLE_MB", "250");
    Instance inst(DefaultRecord(), &printer_);
    EXPECT_EQ(inst.pdev().EnableThreadJBIG, 1);
    EXPECT_EQ(inst.pdev().ThreadJBIGMax, 12u);
  }
  {
    ScopedEnv mem("RH5K_MEMAVAILABLE_MB", "150");
    Instance inst(DefaultRecord(), &printer_);
    EXPECT_EQ(inst.pdev().EnableThreadJBIG, 0);
  }
  {
    ScopedEnv mem("RH5K_MEMAVAILABLE_MB", "100000");
    Instance inst(DefaultRecord(), &printer_);
    EXPECT_EQ(inst.pdev().ThreadJBIGMax, 30u);
  }
  // The memory overrides are gone by now, so the machine's own amount applies; the setting must
  // turn threads off however large that is.
  SetDebug("ThreadJBIG", "0");
  Instance inst(DefaultRecord(), &printer_);
  EXPECT_EQ(inst.pdev().EnableThreadJBIG, 0);
}

TEST_F(EnableTest, OneBitA4IsOneBandTwentyFourBitIsBanded) {
  Instance mono(DefaultRecord(), &printer_);
  ASSERT_TRUE(mono.ok());
  EXPECT_FALSE(mono.banding());
  EXPECT_EQ(mono.surface()->iBitmapFormat, BMF_1BPP);
  EXPECT_EQ(mono.caps().ulHorzRes, 4768u);
  EXPECT_EQ(mono.caps().ulVertRes, 6816u);
  EXPECT_EQ(mono.pdev().epType, kEpType1Bit | kEpTypePortrait);
  EXPECT_EQ(engine::SurfaceHooks(mono.pdev().hsurf.handle()), 0x385FFu);

  // The record is the same as for the first instance, so this setting alone moves the drawing from
  // 1 bit to 24 bits.
  SetDebug("ApplyHalftone", "0");
  Instance grey(DefaultRecord(), &printer_);
  ASSERT_TRUE(grey.ok());
  EXPECT_TRUE(grey.banding());
  EXPECT_EQ(grey.surface()->iBitmapFormat, BMF_24BPP);
  EXPECT_EQ(grey.pdev().stripeBytes, 4768u * 3);
  EXPECT_EQ(grey.pdev().PG_Down, 1136u);  // 6816 in 6 equal bands
}

using ValidateTest = DriverTest;

// Each refusal is provoked on one live instance and then undone, so the next check meets only its
// own fault. Cancelling the job comes last because it is not taken back.
TEST_F(ValidateTest, RefusesWhatIsNotALiveInstance) {
  rh5k::test::LogCapture log;
  Instance inst(DefaultRecord(), &printer_);
  ASSERT_TRUE(inst.ok());
  PDEV& pdev = inst.pdev();

  EXPECT_EQ(ValidatePDEVFromSurfObj(nullptr), nullptr);
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle);
  EXPECT_TRUE(log.Contains("Null Pso"));

  // The pointer is valid but the zeroed surface names no device, which gives a different error
  // from a null surface.
  SURFOBJ bare{};
  EXPECT_EQ(ValidatePDEVFromSurfObj(&bare), nullptr);
  EXPECT_EQ(EngGetLastError(), 12u);  // invalid access
  EXPECT_TRUE(log.Contains("NULL lpDevice"));

  const struct {
    DWORD PDEV::*field;
    const char* message;
  } marks[] = {{&PDEV::beginId, "Invalid PDEV Begin ID"},
               {&PDEV::size, "Invalid PDEV size"},
               {&PDEV::endId, "Invalid PDEV End ID"}};
  for (const auto& m : marks) {
    // Kept for putting back: otherwise the next round would meet two wrong marks, and the instance
    // still has to be released at the end.
    const DWORD saved = pdev.*m.field;
    pdev.*m.field = 0x12345678;
    EXPECT_EQ(ValidatePDEVFromSurfObj(inst.surface()), nullptr);
    EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidData);
    EXPECT_TRUE(log.Contains(m.message)) << m.message;
    pdev.*m.field = saved;
  }
  EXPECT_EQ(ValidatePDEVFromSurfObj(inst.surface()), &pdev);

  engine::SetAbort(inst.hdev(), true);
  EXPECT_EQ(ValidatePDEVFromSurfObj(inst.surface()), nullptr);
  EXPECT_TRUE(pdev.flags & kPdevAborted);
  EXPECT_TRUE(log.Contains("EngCheckAbort returns TRUE"));
  // Lifted again because StartJob below expects DrvStartDoc to succeed on this instance.
  engine::SetAbort(inst.hdev(), false);

  const DWORD jobId = StartJob(inst);
  ASSERT_TRUE(pdev.jobStarted());
  // The cancel goes to the spooler only, so the driver has to find out by itself at the next
  // validation, which also tells its threads to stop.
  ASSERT_TRUE(rh5k::platform::spool::SetJobCommand(printer_, jobId, rh5k::platform::spool::JobCommand::Cancel));
  EXPECT_EQ(ValidatePDEVFromSurfObj(inst.surface()), nullptr);
  EXPECT_TRUE(pdev.ExitAllThread.load());
  EXPECT_FALSE(DrvStartPage(inst.surface()));
  // Ending the document must still succeed on a cancelled job, although starting a page is
  // refused.
  EXPECT_TRUE(DrvEndDoc(inst.surface(), 0));
}

using DriverTestModeTest = DriverTest;

TEST_F(DriverTestModeTest, ThirtyThirdInstanceOnItsOwnThreadFails) {
  // A local object, so that the mode is switched off again even when a failed ASSERT leaves the
  // test early.
  struct DtmOn {
    DtmOn() { MISC_SetDTMForTesting(true); }
    ~DtmOn() { MISC_SetDTMForTesting(false); }
  } dtm;
  rh5k::test::LogCapture log;
  const ENVIRONMENT env = DefaultRecord();
  std::vector<DHPDEV> instances;
  // One more than the 32 records the cache holds. Each thread is joined before the next starts, so
  // the vector needs no lock and keeps the order of the requests.
  for (int i = 0; i < 33; ++i) {
    std::thread([&] {
      engine::Device device;
      GDIINFO gdi{};
      DEVINFO devinfo{};
      instances.push_back(DrvEnablePDEV(env.bytes().data(), nullptr, 0, nullptr, sizeof(gdi),
                                        reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo),
                                        &devinfo, device.get(), nullptr, &printer_));
    }).join();
  }
  for (int i = 0; i < 32; ++i) EXPECT_NE(instances[i], nullptr) << i;
  EXPECT_EQ(instances[32], nullptr);
  EXPECT_TRUE(log.Contains("Got cache memory fail!"));
  // Duplex and watermarks are off for the test tools.
  EXPECT_EQ(AsPdev(instances[0])->DuplexEnable, 0);

  // Released from the main thread, not from the threads that asked, so giving a record back must
  // not depend on the calling thread.
  for (DHPDEV p : instances)
    if (p) DrvDisablePDEV(p);

  // Freed slots are given out again; a thread asking twice (a reset keeps
  // the old instance until the new one has the job) gets a second record,
  // and each is released once.
  std::thread([&] {
    engine::Device device;
    DHPDEV first = DrvEnablePDEV(env.bytes().data(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                 device.get(), nullptr, &printer_);
    DHPDEV second = DrvEnablePDEV(env.bytes().data(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                  device.get(), nullptr, &printer_);
    // ASSERT leaves only the lambda here; the thread is still joined.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second) << "two live instances share one record";
    EXPECT_EQ(AsPdev(first)->beginId, kPdevBeginId);
    DrvDisablePDEV(first);
    EXPECT_EQ(AsPdev(second)->beginId, kPdevBeginId) << "releasing one instance cleared the other";
    DrvDisablePDEV(second);
    DHPDEV again = DrvEnablePDEV(env.bytes().data(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                 device.get(), nullptr, &printer_);
    // Both records are free by now, so either address will do; only the pointers are compared.
    EXPECT_TRUE(again == first || again == second) << "a freed slot is not given out again";
    if (again) DrvDisablePDEV(again);
  }).join();
}

}  // namespace
}  // namespace rh5k::render::test
