// Engine bitmaps, device surfaces, locking, association and handle checks.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/eng_test_util.h"

namespace rh5k::engine::test {
namespace {

// The last error expected when the engine refuses to draw on a surface that is valid but has no
// bits; it differs from the invalid-handle error that unknown objects give.
constexpr ULONG kErrorNotSupported = 50;

// A stride of zero leaves the choice to the engine, which rounds each row up to a multiple of four
// bytes. 33 one-bit pixels need 5 bytes and get 8, 32 need exactly 4, and five 24-bit pixels need
// 15 and get 16.
TEST(EngSurfaces, BitmapsOfEveryFormatHaveTheEnginesStride) {
  struct Case {
    ULONG format;
    LONG cx;
    LONG stride;  // DWORD-aligned
  };
  const Case cases[] = {
      {BMF_1BPP, 33, 8}, {BMF_1BPP, 32, 4},  {BMF_4BPP, 9, 8},   {BMF_8BPP, 5, 8},
      {BMF_16BPP, 3, 8}, {BMF_24BPP, 5, 16}, {BMF_24BPP, 4, 12}, {BMF_32BPP, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " cx " << c.cx);
    HBITMAP h = EngCreateBitmap(SIZEL{c.cx, 3}, 0, c.format, BMF_TOPDOWN, nullptr);
    ASSERT_TRUE(h);
    Surface s(h);
    const SURFOBJ* so = s.obj();
    ASSERT_TRUE(so);
    EXPECT_EQ(so->hsurf, h);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    EXPECT_EQ(so->sizlBitmap.cx, c.cx);
    EXPECT_EQ(so->sizlBitmap.cy, 3);
    EXPECT_EQ(so->lDelta, c.stride);
    EXPECT_EQ(so->cjBits, ULONG(3 * c.stride));
    EXPECT_EQ(so->pvScan0, so->pvBits);
    EXPECT_TRUE(so->fjBitmap & BMF_TOPDOWN);
    const auto* bits = static_cast<const std::uint8_t*>(so->pvBits);
    EXPECT_EQ(std::count(bits, bits + so->cjBits, 0), std::ptrdiff_t(so->cjBits)) << "zero-initialised";
    EXPECT_EQ(SurfaceHooks(h), 0u) << "not associated";
  }
}

// A stride of 10 is not a multiple of four, so the engine can only pass by taking the caller's
// value as it stands instead of its own 8 for 33 one-bit pixels.
TEST(EngSurfaces, CallerMemoryAndStrideAreUsed) {
  std::vector<std::uint8_t> memory(10 * 4, 0x00);
  Surface s = MakeBitmap(33, 4, BMF_1BPP, 10, memory.data());
  ASSERT_TRUE(s);
  EXPECT_EQ(s.obj()->pvBits, memory.data());
  EXPECT_EQ(s.obj()->lDelta, 10);
  RECTL rect{0, 1, 33, 2};
  ASSERT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr,
                        nullptr, ROP4_WHITENESS));
  const std::vector<std::uint8_t> row1(memory.begin() + 10, memory.begin() + 20);
  // White sets bits to one. 32 pixels fill four bytes and the 33rd is the top bit of the fifth,
  // 0x80; the other seven bits and the five padding bytes must stay as they were.
  EXPECT_EQ(row1, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::count(memory.begin(), memory.begin() + 10, 0), 10);
  EXPECT_EQ(std::count(memory.begin() + 20, memory.end(), 0), 20);
}

TEST(EngSurfaces, RefusesImpossibleBitmaps) {
  struct Case {
    SIZEL size;
    LONG stride;
    ULONG format;
  };
  // 2^20 + 1 pixels at one bit need only about 128 KiB, so there the width itself is refused. 2^20
  // by 2^20 bytes is 2^40, which would wrap to zero in 32 bits, and 2^31 bytes is one more than a
  // signed 32-bit length can hold.
  const Case cases[] = {
      {{8, 8}, 0, 0},                       // no format
      {{8, 8}, 0, 7},                       // unknown format
      {{0, 8}, 0, BMF_8BPP},                // empty
      {{8, -1}, 0, BMF_8BPP},               // negative
      {{8, 8}, -8, BMF_8BPP},               // negative stride
      {{33, 8}, 4, BMF_1BPP},               // stride shorter than a row
      {{(1 << 20) + 1, 1}, 0, BMF_1BPP},    // too wide
      {{1 << 20, 1 << 20}, 0, BMF_8BPP},    // too many bytes
      {{1 << 20, 1 << 11}, 0, BMF_8BPP},    // 2 GiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.cx << "x" << c.size.cy << " stride " << c.stride);
    // Cleared for each case, so that the code left by the case before cannot satisfy the check.
    EngSetLastError(0);
    EXPECT_FALSE(EngCreateBitmap(c.size, c.stride, c.format, BMF_TOPDOWN, nullptr));
    EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidParameter);
  }
  EXPECT_FALSE(EngCreateDeviceSurface(nullptr, SIZEL{0, 5}, BMF_1BPP));
  EXPECT_FALSE(EngCreateDeviceSurface(nullptr, SIZEL{5, 5}, 9));
}

TEST(EngSurfaces, DeviceSurfaceIsAssociatedAndMarkedForBanding) {
  // Only the addresses of these two matter: they stand for the driver's own handles, which the
  // engine has to hand back unchanged.
  int driverSurface = 0;
  int driverInstance = 0;
  Device device;
  ASSERT_TRUE(device.get());
  HSURF h = EngCreateDeviceSurface(&driverSurface, SIZEL{4960, 1168}, BMF_24BPP);
  ASSERT_TRUE(h);
  Surface s(h);
  const SURFOBJ* so = s.obj();
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, &driverSurface);
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_EQ(so->cjBits, 0u);
  EXPECT_EQ(so->iBitmapFormat, BMF_24BPP);
  EXPECT_EQ(so->sizlBitmap.cx, 4960);

  // Associated before the instance is known: the instance follows when set.
  constexpr FLONG kHooks = 0x385FF;
  ASSERT_TRUE(EngAssociateSurface(h, device.get(), kHooks));
  EXPECT_EQ(so->hdev, device.get());
  EXPECT_EQ(so->dhpdev, nullptr);
  // The SURFOBJ was fetched before the instance existed, so it must pick up the change through its
  // device, without a new association.
  SetDeviceInstance(device.get(), &driverInstance, GDIINFO{}, DEVINFO{});
  EXPECT_EQ(so->dhpdev, &driverInstance);
  EXPECT_EQ(SurfaceHooks(h), kHooks);

  EXPECT_FALSE(so->fjBitmap & BMF_BANDING);
  ASSERT_TRUE(EngMarkBandingSurface(h));
  EXPECT_TRUE(so->fjBitmap & BMF_BANDING);

  // The engine does not draw on surfaces it has no bits for.
  Surface bitmap = MakeBitmap(8, 8, BMF_24BPP);
  RECTL rect{0, 0, 8, 8};
  POINTL origin{0, 0};
  EngSetLastError(0);
  EXPECT_FALSE(EngCopyBits(s.obj(), bitmap.obj(), nullptr, nullptr, &rect, &origin));
  EXPECT_EQ(EngGetLastError(), kErrorNotSupported);
}

TEST(EngSurfaces, DeviceKeepsItsOwnCopyOfThePattern) {
  Device device;
  std::vector<BYTE> pattern = {10, 20, 30, 40, 50, 60};
  GDIINFO gdi;
  gdi.cxHTPat = 3;
  gdi.cyHTPat = 2;
  gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = pattern.data();
  gdi.ulHTPatternSize = HT_PATSIZE_USER;
  SetDeviceInstance(device.get(), nullptr, gdi, DEVINFO{});
  // Overwrites the six bytes in place, as the size does not grow. A device that had kept the
  // pointer would now read zeros.
  pattern.assign(6, 0);
  const GDIINFO* caps = DeviceCaps(device.get());
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->ulHTPatternSize, HT_PATSIZE_USER);
  ASSERT_TRUE(caps->pHTPatA);
  EXPECT_NE(caps->pHTPatA, pattern.data());
  EXPECT_EQ(std::vector<BYTE>(caps->pHTPatA, caps->pHTPatA + 6), (std::vector<BYTE>{10, 20, 30, 40, 50, 60}));
  ASSERT_TRUE(caps->pHTPatC);
  EXPECT_EQ(caps->pHTPatC[5], 60);
}

TEST(EngSurfaces, DeletedDeviceLeavesItsSurfacesUnassociated) {
  Surface s = MakeBitmap(8, 8, BMF_1BPP);
  // A bare handle, since the test deletes the device itself while the surface is still associated.
  // Afterwards the value is used only to show that it is refused.
  HDEV hdev = CreateDevice();
  ASSERT_TRUE(EngAssociateSurface(s.handle(), hdev, HOOK_BITBLT));
  DeleteDevice(hdev);
  EXPECT_EQ(DeviceCaps(hdev), nullptr);
  EXPECT_EQ(s.obj()->hdev, nullptr);
  EXPECT_EQ(SurfaceHooks(s.handle()), 0u);
  EXPECT_FALSE(EngAssociateSurface(s.handle(), hdev, HOOK_BITBLT));
}

TEST(EngSurfaces, UnknownHandlesFailCleanly) {
  int junk[16] = {};
  const auto bogusSurface = reinterpret_cast<HSURF>(&junk);
  const auto bogusDevice = reinterpret_cast<HDEV>(&junk);
  SURFOBJ stray;  // not the engine's

  // Checks the failed call and its last error, then clears the error so that the next call has to
  // set it itself. The call is made while the arguments are evaluated, before the lambda reads the
  // error.
  auto expectInvalid = [](bool failed, const char* what) {
    EXPECT_TRUE(failed) << what;
    EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle) << what;
    EngSetLastError(0);
  };
  expectInvalid(!EngDeleteSurface(bogusSurface), "delete");
  expectInvalid(!EngDeleteSurface(nullptr), "delete null");
  expectInvalid(!EngLockSurface(bogusSurface), "lock");
  expectInvalid(!EngMarkBandingSurface(bogusSurface), "banding");
  Surface real = MakeBitmap(8, 8, BMF_8BPP);
  expectInvalid(!EngAssociateSurface(bogusSurface, CreateDevice(), 0), "associate surface");
  expectInvalid(!EngAssociateSurface(real.handle(), bogusDevice, 0), "associate device");
  expectInvalid(!EngDeletePalette(reinterpret_cast<HPALETTE>(&junk)), "palette");
  // Unlocking returns nothing, so the last error is the only sign of refusal and the next line
  // passes true for the result.
  EngUnlockSurface(&stray);
  expectInvalid(true, "unlock");
  EngUnlockSurface(nullptr);

  RECTL rect{0, 0, 8, 8};
  POINTL origin{0, 0};
  expectInvalid(!EngCopyBits(&stray, real.obj(), nullptr, nullptr, &rect, &origin), "copy to stray");
  expectInvalid(!EngCopyBits(real.obj(), nullptr, nullptr, nullptr, &rect, &origin), "copy from null");
  expectInvalid(!EngBitBlt(&stray, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr,
                           nullptr, ROP4_BLACKNESS),
                "blt");
  expectInvalid(!EngStretchBlt(real.obj(), &stray, nullptr, nullptr, nullptr, nullptr, nullptr, &rect,
                               &rect, nullptr, COLORONCOLOR),
                "stretch");
  EXPECT_EQ(DeviceCaps(bogusDevice), nullptr);
  EXPECT_EQ(SurfaceHooks(bogusSurface), 0u);
  SetAbort(bogusDevice, true);
  DeleteDevice(bogusDevice);
}

TEST(EngSurfaces, LockedSurfaceOutlivesItsHandle) {
  HBITMAP h = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* first = EngLockSurface(h);
  // A second lock gives the same SURFOBJ and is counted, so two unlocks are needed to balance the
  // two locks.
  SURFOBJ* second = EngLockSurface(h);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // Deletion takes the handle out of use at once, though two locks are still held: deleting or
  // locking it again fails.
  ASSERT_TRUE(EngDeleteSurface(h));
  EXPECT_FALSE(EngDeleteSurface(h));
  EXPECT_FALSE(EngLockSurface(h));
  // Still locked, the SURFOBJ stays readable but is no longer drawn on.
  EXPECT_EQ(first->sizlBitmap.cx, 8);
  RECTL rect{0, 0, 8, 8};
  EXPECT_FALSE(EngBitBlt(first, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr,
                         nullptr, ROP4_WHITENESS));
  EngUnlockSurface(first);
  EngUnlockSurface(second);
  EngSetLastError(0);
  EngUnlockSurface(second);  // one unlock too many
  EXPECT_EQ(EngGetLastError(), rh5k::platform::kErrorInvalidHandle);
}

// An indexed palette needs its entries, so a count of zero is refused, while PAL_BGR is created
// without them. 0x40 is a mode the engine does not accept.
TEST(EngSurfaces, PalettesAreCreatedAndDeleted) {
  const ULONG colours[2] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_TRUE(indexed);
  ASSERT_TRUE(bgr);
  EXPECT_TRUE(EngDeletePalette(indexed));
  EXPECT_FALSE(EngDeletePalette(indexed));
  EXPECT_TRUE(EngDeletePalette(bgr));
  EXPECT_FALSE(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0));
  EXPECT_FALSE(EngCreatePalette(0x40, 2, colours, 0, 0, 0));
}

TEST(EngSurfaces, SurfacesComeAndGoOnManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        // Each thread draws only on bitmaps it made itself, so the 800 rounds put the load on what
        // the engine shares between surfaces, such as the creation and release of handles.
        Surface s = MakeBitmap(64, 4, BMF_1BPP);
        RECTL rect{0, 0, 64, 4};
        EXPECT_TRUE(EngBitBlt(s.obj(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                              nullptr, nullptr, ROP4_WHITENESS));
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace rh5k::engine::test
