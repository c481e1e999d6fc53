/*
 * Picks halftone gammas and overlay exponents from fixed tables, clamping high inputs to the last
 * entry, and expands an exponent into a 256-entry lookup curve.
 */
#include "imaging/gamma.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kFullScale = 255.0f;
}

float HalftoneGamma(int resolution, int density) {
  if (density <= 0) return kHalftoneGammaDensity0;
  const auto& row = resolution == kHighResolutionDpi ? kHalftoneGamma1200 : kHalftoneGamma600;
  return row[static_cast<size_t>(std::min(density, kDensityLevels) - 1)];
}

float DensityCurveExponent(unsigned wDensity) {
  return kDensityCurveExponent[std::min<size_t>(wDensity, kDensityCurveExponent.size() - 1)];
}

ToneCurve BuildToneCurve(float exponent) {
  ToneCurve curve{};
  for (size_t v = 0; v < curve.size(); ++v) {
    const float ratio = static_cast<float>(v) / kFullScale;
    // Adding 0.5 before the floor rounds to nearest: exponent 4 takes 128 to about 16.19, stored
    // as 16.
    const double mapped = std::pow(static_cast<double>(ratio), static_cast<double>(exponent)) * 255.0 + 0.5;
    curve[v] = static_cast<std::uint8_t>(std::min(std::floor(mapped), 255.0));
  }
  return curve;
}
