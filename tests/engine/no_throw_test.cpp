// The engine services a driver calls are C functions: out of memory they
// answer with their failure value, and no C++ exception reaches the driver.
//
// This suite's operator new can be told to refuse, for the calling thread,
// every allocation while a call runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "engine/eng_test_util.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/clip.h"
#include "hosts/engine/path.h"
#include "support/refusing_new.h"

namespace {
// WithoutMemory raises this flag and RefuseAllocation reports it. It starts false, so fixtures and
// test reporting allocate normally, and being thread_local it leaves other threads' allocations
// alone.
thread_local bool gRefuseAllocations = false;
}

bool RefuseAllocation() noexcept { return gRefuseAllocations; }

namespace rh5k::engine::test {
namespace {

// Runs call with every allocation refused; false when an exception escaped it.
template <class Call, class Result>
bool WithoutMemory(Call call, Result& result) {
  // Both ways out lower the flag before returning, because gtest needs memory to report. If call
  // throws, the assignment never happens and result keeps the caller's value.
  try {
    gRefuseAllocations = true;
    result = call();
    gRefuseAllocations = false;
    return true;
  } catch (...) {
    gRefuseAllocations = false;
    return false;
  }
}

TEST(EngNoThrow, ServicesOutOfMemoryAnswerWithTheirFailureValue) {
  Device device;
  GDIINFO gdi;
  // One byte per cell of the 16 by 16 pattern, 256 in all. The three gdi pointers only borrow this
  // buffer, so it has to outlive their use.
  const std::vector<BYTE> cell(16 * 16, 128);
  gdi.cxHTPat = gdi.cyHTPat = 16;
  gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = cell.data();
  gdi.ulHTPatternSize = HT_PATSIZE_USER;
  SetDeviceInstance(device.get(), nullptr, gdi, DEVINFO{});
  Surface band = MakeBitmap(64, 16, BMF_1BPP);
  ASSERT_TRUE(EngAssociateSurface(band.handle(), device.get(), 0));
  Surface colour = MakeBitmap(8, 8, BMF_24BPP);
  FillNoise(colour, 1);
  Brush grey = Brush::Solid(0x808080, BMF_1BPP);
  grey.Bind(band.obj());
  Clip clip;
  // The two rectangles differ in left and right edges, so together they are not one plain box.
  ASSERT_TRUE(clip.SetRects({{0, 0, 30, 8}, {2, 8, 60, 16}}));
  Path path;
  ASSERT_TRUE(path.MoveTo(1, 1) && path.LineTo(50, 3) && path.LineTo(20, 14) && path.Close());
  // Coordinates count sixteenths of a pixel: {320, 160} is the point (20, 10).
  const POINTFIX points[2] = {{16, 16}, {320, 160}};
  const ULONG colours[2] = {0, 0xFFFFFF};

  RECTL all{0, 0, 64, 16};
  RECTL from{0, 0, 8, 8};
  POINTL org{0, 0};
  struct Case {
    const char* name;
    // Results are widened to an integer so that BOOLs and handles alike can be compared with 0.
    std::function<std::uintptr_t()> call;
  };
  const Case cases[] = {
      {"EngBitBlt",
       [&] {
         // 0xF0 selects the pattern operand alone, so no source surface is needed.
         return std::uintptr_t(EngBitBlt(band.obj(), nullptr, nullptr, clip.obj(), nullptr, &all, nullptr, nullptr,
                                         grey.obj(), &org, 0xF0F0));
       }},
      {"EngPaint", [&] { return std::uintptr_t(EngPaint(band.obj(), clip.obj(), grey.obj(), &org, R2_COPYPEN)); }},
      {"EngFillPath",
       [&] {
         return std::uintptr_t(
             EngFillPath(band.obj(), path.get(), clip.obj(), grey.obj(), &org, R2_COPYPEN, FP_WINDINGMODE));
       }},
      {"EngStretchBlt",
       [&] {
         // The 8 by 8 colour source grows eightfold across and twofold down onto the 1-bit band.
         return std::uintptr_t(EngStretchBlt(band.obj(), colour.obj(), nullptr, clip.obj(), nullptr, nullptr, &org,
                                             &all, &from, nullptr, HALFTONE));
       }},
      {"EngCreatePalette",
       [&] { return std::uintptr_t(EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0)); }},
      {"EngCreateClip", [&] { return std::uintptr_t(EngCreateClip()); }},
      {"PATHOBJ_bPolyLineTo", [&] { return std::uintptr_t(PATHOBJ_bPolyLineTo(path.get(), points, 2)); }},
  };
  for (const Case& c : cases) {
    // Starting from 1 keeps an escaped exception from passing as the failure value 0.
    std::uintptr_t result = 1;
    // Passing c.call by value copies the std::function before the flag goes up, so any allocation
    // by that copy still succeeds.
    EXPECT_TRUE(WithoutMemory(c.call, result)) << c.name << ": an exception escaped";
    EXPECT_EQ(result, 0u) << c.name;
  }
}

}  // namespace
}  // namespace rh5k::engine::test
