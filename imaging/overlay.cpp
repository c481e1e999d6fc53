// The chain from a user's picture to the watermark bitmap: every step reads
// the last result and writes the next one. Two temporary files take the
// results in turn, so the target is only written once the whole chain has
// succeeded and nothing half made is left behind.
#include "imaging/overlay.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <new>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "imaging/bmp_convert.h"
#include "imaging/bmp_read.h"
#include "imaging/bmp_tile.h"

namespace {

// The fit step sizes the picture only; no extra ratio.
constexpr double kOverlayRatio = 1.0;
constexpr std::string_view kBmpExtension = "bmp";

// A picture may hold this many pages' worth of pixels at the overlay's
// size, and never fewer than kOverlayMinSourcePixels (a large camera
// picture). Every step writes a file of about the picture's size, so a
// header claiming more is refused before the first one.
constexpr std::uint64_t kOverlaySourcePageFactor = 4;
constexpr std::uint64_t kOverlayMinSourcePixels = 64'000'000;

std::uint64_t SourcePixelLimit(int width, int height) {
  const std::uint64_t page = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return std::max(kOverlaySourcePageFactor * page, kOverlayMinSourcePixels);
}

// Copies of each step's result kept while the diagnostic log is on.
constexpr const char* kStepGray = "1gray.bmp";
constexpr const char* kStepDensity = "2density.bmp";
constexpr const char* kStepScale = "3scale.bmp";
constexpr const char* kStepFillUp = "4FillUp.bmp";
constexpr const char* kStepHalftone = "5halftone.bmp";
constexpr const char* kStepLineart = "6bw.bmp";

bool IsBmpName(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string_view ext = std::string_view(path).substr(dot + 1);
  return std::equal(ext.begin(), ext.end(), kBmpExtension.begin(), kBmpExtension.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The two temporary files and which of them holds the latest result.
class StepFiles {
 public:
  StepFiles(std::string first, std::string second) : temps_{std::move(first), std::move(second)} {}
  ~StepFiles() {
    for (const auto& temp : temps_)
      if (MISC_FileExists(temp)) MISC_Remove(temp);
  }
  StepFiles(const StepFiles&) = delete;
  StepFiles& operator=(const StepFiles&) = delete;

  const std::string& Current() const { return temps_[current_]; }
  // Where the next step writes; a stale file there is removed first, as the
  // copy step appends.
  const std::string& Next() {
    const std::string& next = temps_[1 - current_];
    if (MISC_FileExists(next)) MISC_Remove(next);
    return next;
  }
  // The step that wrote Next() succeeded.
  void Advance(const char* debugSuffix) {
    current_ = 1 - current_;
    if (debugSuffix && LOG_IsEnabled()) {
      std::string copy = temps_[0];
      if (const auto dot = copy.rfind('.'); dot != std::string::npos) copy.resize(dot);
      copy += debugSuffix;
      if (MISC_FileExists(copy)) MISC_Remove(copy);
      MISC_CopyFile(Current(), copy);
    }
  }

 private:
  std::string temps_[2];
  int current_ = 1;  // the first step writes temps_[0]
};

// One step: Next() from Current(); 1 or a negative code.
int RunStep(StepFiles& files, const char* debugSuffix,
            const std::function<int(const std::string& in, const std::string& out)>& step) {
  const std::string in = files.Current();
  const int rc = step(in, files.Next());
  if (rc == kIBitmapOk) files.Advance(debugSuffix);
  return rc;
}

int CreateOverlay(iBitmap& bitmap, const std::string& source, const std::string& target, int width,
                  int height, int dstScale, std::span<const std::uint8_t> table, int tableWidth,
                  int tableHeight, int wDensity, int wResize, int method, unsigned options) {
  LOG_Print(1, "souce_file = %s", source.c_str());
  LOG_Print(1, "target_file = %s", target.c_str());
  if (source.empty() || target.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  if (width < 1 || height < 1) {
    LOG_Print(kLogLevelError, "nWidth = %d, nHeight = %d error!", width, height);
    return kIBitmapNameError;
  }
  if (method > kOverlayMethodTile) {
    LOG_Print(kLogLevelError, "ScaleMethod = %d error!", method);
    return kIBitmapNameError;
  }
  if (!MISC_FileExists(source)) {
    LOG_Print(kLogLevelError, "file not exist!");
    return kIBitmapOpenFail;
  }
  std::string first, second;
  if (!MISC_GetPathName(first, kMaxPathChars, kTempExtBmp | kBaseTemp) ||
      !MISC_GetPathName(second, kMaxPathChars, kTempExtBmp | kBaseTemp) || first == second) {
    LOG_Print(kLogLevelError, "create temp file name fail!");
    return kOverlayTempNameFail;
  }
  const std::uint64_t maxPixels = SourcePixelLimit(width, height);
  const bool bmpSource = IsBmpName(source);
  if (bmpSource) {
    if (const int checked = CheckBmpFileSize(source, maxPixels); checked != kIBitmapOk) {
      LOG_Print(kLogLevelError, "overlay picture %s refused: its size cannot be taken", source.c_str());
      return checked;
    }
  }
  LOG_Print(1, "tmp = %s", first.c_str());
  LOG_Print(1, "result = %s", target.c_str());
  StepFiles files(std::move(first), std::move(second));

  int rc = RunStep(files, nullptr, [&](const std::string&, const std::string& out) {
    // The copy's codes are the imaging ones.
    if (bmpSource) return MISC_CopyFile(source, out);
    return iBitmap_ConvertToBmp(bitmap, source, out);
  });
  if (rc != kIBitmapOk) return rc;
  if (!bmpSource) {
    if (const int checked = CheckBmpFileSize(files.Current(), maxPixels); checked != kIBitmapOk) {
      LOG_Print(kLogLevelError, "overlay picture %s refused: its size cannot be taken", source.c_str());
      return checked;
    }
  }

  rc = RunStep(files, kStepGray, [&](const std::string& in, const std::string& out) {
    return iBitmap_ConvertToGray(bitmap, in, out);
  });
  if (rc != kIBitmapOk) return rc;

  if (options & kOverlayDensitySteps) {
    rc = RunStep(files, kStepDensity, [&](const std::string& in, const std::string& out) {
      return iBitmap_BMPApplyDensity(bitmap, in, out, static_cast<unsigned>(std::max(wDensity, 0)),
                                     (options & kOverlayDensityApply) != 0);
    });
    if (rc != kIBitmapOk) return rc;
  }

  if (method == kOverlayMethodTile) {
    rc = RunStep(files, kStepFillUp, [&](const std::string& in, const std::string& out) {
      return iBitmap_BMPTiledImage(bitmap, in, out, width, height);
    });
    if (rc != kIBitmapOk) {
      LOG_Print(kLogLevelError, "create tiled image fail!");
      return kIBitmapAllocFail;
    }
  } else {
    LOG_Print(1, "outBmpRatio = %f", kOverlayRatio);
    rc = RunStep(files, kStepScale, [&](const std::string& in, const std::string& out) {
      return iBitmap_BMPFitRatioScale(bitmap, in, out, width, height, kOverlayRatio, dstScale,
                                      wResize);
    });
    if (rc != kIBitmapOk) return rc;
  }

  if (options & kOverlayHalftone) {
    rc = RunStep(files, kStepHalftone, [&](const std::string& in, const std::string& out) {
      return iBitmap_BMPGrayToHalftone(bitmap, in, out, table, tableWidth, tableHeight);
    });
  } else if (options & kOverlayLineart) {
    rc = RunStep(files, kStepLineart, [&](const std::string& in, const std::string& out) {
      return iBitmap_BMPGrayToLineart(bitmap, in, out);
    });
  }
  if (rc != kIBitmapOk) return rc;

  if (!MISC_Rename(files.Current(), target)) {
    LOG_Print(kLogLevelError, "MISC_Rename fail!");
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace

int MISC_CreateOverlayWM(const std::string& source, const std::string& target, int width,
                         int height, int dstScale, int /*unused*/, int /*density*/,
                         std::span<const std::uint8_t> table, int tableWidth, int tableHeight,
                         int wDensity, int wResize, int method, unsigned options) {
  LOG_FUNCTION();
  int rc = kIBitmapAllocFail;
  try {
    iBitmap bitmap;
    rc = CreateOverlay(bitmap, source, target, width, height, dstScale, table, tableWidth,
                       tableHeight, wDensity, wResize, method, options);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    rc = kIBitmapAllocFail;
  }
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
