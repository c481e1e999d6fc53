// Density curves: the gamma of the page halftone by job density and
// resolution, the exponent of the overlay density step, and the 256-entry
// tone curve both build from their exponent.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int kDensityLevels = 7;  // job densities 1..7

// Gamma of the page halftone for densities 1..7 (index density - 1); every
// resolution other than 1200 dpi uses the 600 dpi row.
inline constexpr std::array<float, kDensityLevels> kHalftoneGamma600 = {0.4f,  0.6f,  1.0f, 1.35f,
                                                                        2.0f, 2.35f, 3.5f};
inline constexpr std::array<float, kDensityLevels> kHalftoneGamma1200 = {1.1f, 1.32f, 1.75f, 2.2f,
                                                                         2.7f, 3.6f,  4.4f};
// Density 0 ("not set") prints darkest.
inline constexpr float kHalftoneGammaDensity0 = 4.4f;
inline constexpr int kHighResolutionDpi = 1200;

// Exponents of the overlay density step by wDensity 0..4; higher values use
// the last one.
inline constexpr std::array<float, 5> kDensityCurveExponent = {0.25f, 0.75f, 1.0f, 1.3f, 4.0f};

using ToneCurve = std::array<std::uint8_t, 256>;

// Gamma of the page halftone. Densities above 7 print as 7.
float HalftoneGamma(int resolution, int density);

// Exponent of the overlay density step.
float DensityCurveExponent(unsigned wDensity);

// c[v] = floor((v / 255)^exponent * 255 + 0.5), the division in single
// precision as the printed results were tuned with it.
ToneCurve BuildToneCurve(float exponent);
