// Internal: the scaling state a series of iBitmap_ScaleProcess calls keeps
// in the imaging object. Coordinates, weights and offsets are computed once
// per series.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rh5k::imaging {

struct ScaleState {
  // Geometry of the series, fixed by its first call.
  int srcWidth = 0;
  int srcHeight = 0;
  int trgWidth = 0;
  int bitDepth = 0;
  size_t pixelBytes = 1;
  float xRate = 1.0f;
  float yRate = 1.0f;

  // Per target column: weight of the right source pixel and of the left one,
  // and the byte offsets of both in a source line.
  std::vector<float> fx;
  std::vector<float> fxComplement;
  std::vector<std::uint32_t> leftOffset;
  std::vector<std::uint32_t> rightOffset;

  // Per target row: weight of the lower source line and of the upper one,
  // and the absolute numbers of both.
  std::vector<float> fy;
  std::vector<float> fyComplement;
  std::vector<std::int64_t> upperLine;
  std::vector<std::int64_t> lowerLine;

  // Source lines still needed, the last one immediately before the next
  // block; packed at srcWidth x pixelBytes bytes a line.
  std::vector<std::uint8_t> carry;
  std::int64_t carried = 0;

  std::int64_t consumed = 0;  // source lines fed so far
  std::int64_t produced = 0;  // target lines written so far
};

}  // namespace rh5k::imaging
