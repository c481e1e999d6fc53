// The text-watermark request the rendering driver passes to the status
// monitor: the 2336-byte parameter block ("Param"), its halftone table
// ("wm_table") and the text ("Text"), in section "Job Information" of the
// request file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/wm_store.h"

inline constexpr std::size_t kOrvWMBytes = 2336;
inline constexpr std::size_t kOrvWMFileNameUnits = 260;
inline constexpr const char* kRequestKeyText = "Text";
inline constexpr const char* kRequestKeyParam = "Param";
inline constexpr const char* kRequestKeyTable = "wm_table";
// What the request always says for the maximum page density.
inline constexpr std::int32_t kRequestMaxPageDensity = 7;

struct OrvWM {
  TyWM wm;
  std::int32_t nWidth = 0;
  std::int32_t nHeight = 0;
  std::int32_t nDstScale = 0;
  std::int32_t nPageDensity = 0;
  std::int32_t nMaxPageDensity = 0;
  std::int32_t fTextScale = 0;  // per cent
  std::int32_t nTableW = 0;
  std::int32_t nTableH = 0;
  std::string wmFileName;  // UTF-8 here, UTF-16LE in the block
};

std::array<std::uint8_t, kOrvWMBytes> EncodeOrvWM(const OrvWM& request);
OrvWM DecodeOrvWM(std::span<const std::uint8_t, kOrvWMBytes> bytes);
