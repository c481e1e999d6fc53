// Copying a drawn band into the whole-page image: 1-bit lines as they are,
// 24-bit lines as grey (after the red split of two-colour quality pages).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/gray.h"
#include "render/driver_rules.h"
#include "render/page_flow.h"
#include "render/pdev.h"

namespace {

constexpr BYTE kWhiteByte = 0xFF;
constexpr int kBitsPerPixel24 = 24;
constexpr std::size_t kBytesPerPixel24 = 3;

class BandTimer {
 public:
  explicit BandTimer(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~BandTimer() {
    total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  BandTimer(const BandTimer&) = delete;
  BandTimer& operator=(const BandTimer&) = delete;

 private:
  double& total_;
  std::chrono::steady_clock::time_point start_;
};

// Appends `lines` band lines of `lineBytes` to a whole-page image of
// `pageLineBytes` per line; stops at the end of the image.
void AppendLines(const PageBuffer& band, DWORD stripe, DWORD lines, PageBuffer& page,
                 DWORD pageLineBytes, DWORD& pageLines) {
  const std::size_t copy = std::min<std::size_t>(stripe, pageLineBytes);
  for (DWORD i = 0; i < lines; ++i) {
    const std::size_t src = std::size_t{i} * stripe;
    const std::size_t dst = std::size_t{pageLines} * pageLineBytes;
    if (src + copy > band.size() || dst + pageLineBytes > page.size()) break;
    std::memcpy(page.data() + dst, band.data() + src, copy);
    if (pageLineBytes > copy) std::fill_n(page.data() + dst + copy, pageLineBytes - copy, kWhiteByte);
    ++pageLines;
  }
}

// White over the part of a band buffer the engine's bitmap shows.
void Fill(const PDEV& pdev, PageBuffer& buffer) {
  const std::size_t used = std::min(buffer.size(), std::size_t{pdev.stripeBytes} * pdev.PG_Down);
  if (used) std::fill_n(buffer.data(), used, kWhiteByte);
}

// The grey of a 24-bit pixel of one level in all three channels, as the
// grey conversion makes it.
BYTE GreyOf(PDEV& pdev, BYTE level) {
  const std::uint8_t pixel[kBytesPerPixel24] = {level, level, level};
  std::uint8_t grey = kWhiteByte;
  if (!pdev.GraphSurf) pdev.GraphSurf = std::make_unique<iBitmap>();
  iBitmap_ImageToGray(*pdev.GraphSurf, pixel, {&grey, 1}, {}, 1, 1, kBytesPerPixel24, 1,
                      kBitsPerPixel24);
  return grey;
}

// Lines of a grey page white: the drawn width in the grey of white pixels,
// the rest in plain white.
void WhitenLines(BYTE* first, DWORD lines, DWORD width, DWORD drawnWidth, BYTE white) {
  for (DWORD line = 0; line < lines; ++line) {
    BYTE* at = first + std::size_t{line} * width;
    std::fill_n(at, drawnWidth, white);
    std::fill_n(at + drawnWidth, width - drawnWidth, kWhiteByte);
  }
}

void FillGreyTable(PDEV& pdev) {
  if (pdev.greyTableFilled) return;
  for (int level = 0; level <= 0xFF; ++level)
    pdev.greyOfLevel[static_cast<std::size_t>(level)] = GreyOf(pdev, static_cast<BYTE>(level));
  pdev.greyTableFilled = true;
}

}  // namespace

void Page_FillBandBuffers(PDEV& pdev) {
  Fill(pdev, pdev.srcBandBuf);
  // Two-colour quality pages are drawn on the source band alone and split
  // straight into the grey pages: the other bands are never read.
  if (pdev.twoColourQuality()) return;
  Fill(pdev, pdev.bandBuf);
  Fill(pdev, pdev.twinBandBuf);
}

BOOL Page_1BitProcessAndSave(PDEV& pdev) {
  BandTimer timer(pdev.copyBandSeconds);
  const DWORD lineBytes = BytesPerLine1bpp(pdev.outXPhys());
  const DWORD lines = static_cast<DWORD>(pdev.bandSize.cy);
  AppendLines(pdev.bandBuf, pdev.stripeBytes, lines, pdev.pageImage, lineBytes, pdev.pageLines);
  if (pdev.TwinColorEnable)
    AppendLines(pdev.twinBandBuf, pdev.stripeBytes, lines, pdev.twinPageImage, lineBytes,
                pdev.twinPageLines);
  return TRUE;
}

BOOL Page_24BitSplitToGrey(PDEV& pdev) {
  BandTimer timer(pdev.copyBandSeconds);
  const DWORD width = pdev.XPhys();
  const DWORD lines = static_cast<DWORD>(pdev.bandSize.cy);
  const DWORD drawnWidth = std::min(width, pdev.PG_Cross);
  const std::size_t stripe = pdev.stripeBytes;
  const PageBuffer& band = pdev.srcBandBuf;
  if (!band || std::size_t{pdev.pageLines + lines} * width > pdev.pageImage.size() ||
      std::size_t{pdev.twinPageLines + lines} * width > pdev.twinPageImage.size() ||
      std::size_t{lines} * stripe > band.size() || std::size_t{drawnWidth} * kBytesPerPixel24 > stripe) {
    LOG_Print(kLogLevelError, "band %u does not fit the page", pdev.bandCount);
    return FALSE;
  }
  if (!pdev.GraphSurf) pdev.GraphSurf = std::make_unique<iBitmap>();
  BYTE* black = pdev.pageImage.data() + std::size_t{pdev.pageLines} * width;
  BYTE* red = pdev.twinPageImage.data() + std::size_t{pdev.twinPageLines} * width;
  const std::size_t target = std::size_t{lines} * width;
  // The black image is the source band's grey, but where a pixel is red.
  if (drawnWidth < width) std::fill_n(black, target, kWhiteByte);
  if (!iBitmap_ImageToGray(*pdev.GraphSurf, {band.data(), std::size_t{lines} * stripe},
                           {black, target}, {}, static_cast<int>(drawnWidth),
                           static_cast<int>(lines), static_cast<int>(stripe),
                           static_cast<int>(width), kBitsPerPixel24)) {
    LOG_Print(kLogLevelError, "iBitmap_ImageToGray fail!");
    return FALSE;
  }
  const BYTE white = GreyOf(pdev, kWhiteByte);
  if (!pdev.pageWithoutRed) WhitenLines(red, lines, width, drawnWidth, white);
  // The red image is white, but where a pixel is red: there it is the grey
  // of the pixel's blue drawn in all three channels. Until the page's first
  // red pixel the red image is not written at all (a page without red sends
  // a white one); then the lines before it are whitened at once.
  const BYTE d = pdev.TwinColorDiff;
  for (DWORD line = 0; line < lines; ++line) {
    const BYTE* src = band.data() + std::size_t{line} * stripe;
    std::size_t x = iBitmap_FindRedPixel(src, drawnWidth, d, kRedMinimum);
    if (x == drawnWidth) continue;
    if (pdev.pageWithoutRed) {
      pdev.pageWithoutRed = false;
      FillGreyTable(pdev);
      WhitenLines(pdev.twinPageImage.data(), pdev.twinPageLines, width, drawnWidth, white);
      WhitenLines(red, lines, width, drawnWidth, white);
    }
    for (; x < drawnWidth; ++x) {
      const BYTE* px = src + x * kBytesPerPixel24;
      if (!IsRedPixel(px[0], px[1], px[2], d)) continue;
      const std::size_t o = std::size_t{line} * width + x;
      black[o] = white;
      red[o] = pdev.greyOfLevel[px[0]];
    }
  }
  pdev.pageLines += lines;
  pdev.twinPageLines += lines;
  return TRUE;
}

BOOL Page_24BitProcessAndSave(PDEV& pdev, DWORD image) {
  BandTimer timer(pdev.copyBandSeconds);
  PageBuffer& band = image == 1 ? pdev.twinBandBuf : pdev.bandBuf;
  PageBuffer& page = image == 1 ? pdev.twinPageImage : pdev.pageImage;
  DWORD& pageLines = image == 1 ? pdev.twinPageLines : pdev.pageLines;
  const DWORD width = pdev.XPhys();
  const DWORD lines = static_cast<DWORD>(pdev.bandSize.cy);
  const DWORD drawnWidth = std::min(width, pdev.PG_Cross);
  const std::size_t need = std::size_t{pageLines + lines} * width;
  if (!band || need > page.size() || std::size_t{lines} * pdev.stripeBytes > band.size()) {
    LOG_Print(kLogLevelError, "band %u does not fit the page", pdev.bandCount);
    return FALSE;
  }
  if (!pdev.GraphSurf) pdev.GraphSurf = std::make_unique<iBitmap>();
  const std::span<const std::uint8_t> source(band.data(), std::size_t{lines} * pdev.stripeBytes);
  const std::span<std::uint8_t> target(page.data() + std::size_t{pageLines} * width,
                                       std::size_t{lines} * width);
  if (drawnWidth < width) std::fill(target.begin(), target.end(), kWhiteByte);
  if (!iBitmap_ImageToGray(*pdev.GraphSurf, source, target, {}, static_cast<int>(drawnWidth),
                           static_cast<int>(lines), static_cast<int>(pdev.stripeBytes),
                           static_cast<int>(width), kBitsPerPixel24)) {
    LOG_Print(kLogLevelError, "iBitmap_ImageToGray fail!");
    return FALSE;
  }
  pageLines += lines;
  return TRUE;  // the next band's origin whitens the band again
}
