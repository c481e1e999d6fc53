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

// The grey of a white 24-bit pixel, as the grey conversion makes it.
BYTE WhiteGrey(PDEV& pdev) {
  const std::uint8_t white[kBytesPerPixel24] = {kWhiteByte, kWhiteByte, kWhiteByte};
  std::uint8_t grey = kWhiteByte;
  if (!pdev.GraphSurf) pdev.GraphSurf = std::make_unique<iBitmap>();
  iBitmap_ImageToGray(*pdev.GraphSurf, white, {&grey, 1}, {}, 1, 1, kBytesPerPixel24, 1,
                      kBitsPerPixel24);
  return grey;
}

}  // namespace

void Page_FillBandBuffers(PDEV& pdev) {
  Fill(pdev, pdev.bandBuf);
  Fill(pdev, pdev.twinBandBuf);
  Fill(pdev, pdev.srcBandBuf);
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

void Page_24BitProcessRedColor(PDEV& pdev) {
  pdev.bandWithoutRed = false;
  if (!pdev.TwinColorEnable || !pdev.QualityMode || pdev.is1Bit()) return;
  BandTimer timer(pdev.copyBandSeconds);
  const std::size_t bytes =
      std::min({pdev.srcBandBuf.size(), pdev.bandBuf.size(), pdev.twinBandBuf.size(),
                std::size_t{pdev.stripeBytes} * static_cast<std::size_t>(pdev.bandSize.cy)});
  const std::size_t pixels = bytes / kBytesPerPixel24;
  const BYTE* src = pdev.srcBandBuf.data();
  BYTE* black = pdev.bandBuf.data();
  BYTE* red = pdev.twinBandBuf.data();
  const BYTE d = pdev.TwinColorDiff;
  // Most bands have no red at all: their split images are not written.
  std::size_t first = 0;
  while (first < pixels) {
    const std::size_t o = first * kBytesPerPixel24;
    if (IsRedPixel(src[o], src[o + 1], src[o + 2], d)) break;
    ++first;
  }
  if (first == pixels) {
    pdev.bandWithoutRed = true;
    return;
  }
  pdev.pageWithoutRed = false;
  const std::size_t head = first * kBytesPerPixel24;
  std::memcpy(black, src, head);
  std::fill_n(red, head, kWhiteByte);
  // Each pixel goes to one image; the other keeps white there. (Both images
  // start white, so the smaller of white and the drawn value is the value.)
  for (std::size_t p = first; p < pixels; ++p) {
    const std::size_t o = p * kBytesPerPixel24;
    const BYTE b = src[o], g = src[o + 1], r = src[o + 2];
    if (IsRedPixel(b, g, r, d)) {
      red[o] = red[o + 1] = red[o + 2] = b;
      black[o] = black[o + 1] = black[o + 2] = kWhiteByte;
    } else {
      black[o] = b;
      black[o + 1] = g;
      black[o + 2] = r;
      red[o] = red[o + 1] = red[o + 2] = kWhiteByte;
    }
  }
}

BOOL Page_24BitProcessAndSave(PDEV& pdev, DWORD image) {
  BandTimer timer(pdev.copyBandSeconds);
  const bool redSkipped = pdev.bandWithoutRed;
  PageBuffer& band = image == 1 ? pdev.twinBandBuf : redSkipped ? pdev.srcBandBuf : pdev.bandBuf;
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
  if (redSkipped && image == 1) {
    const BYTE white = WhiteGrey(pdev);
    for (DWORD line = 0; line < lines; ++line)
      std::fill_n(target.data() + std::size_t{line} * width, drawnWidth, white);
    pageLines += lines;
    return TRUE;
  }
  if (!iBitmap_ImageToGray(*pdev.GraphSurf, source, target, {}, static_cast<int>(drawnWidth),
                           static_cast<int>(lines), static_cast<int>(pdev.stripeBytes),
                           static_cast<int>(width), kBitsPerPixel24)) {
    LOG_Print(kLogLevelError, "iBitmap_ImageToGray fail!");
    return FALSE;
  }
  pageLines += lines;
  return TRUE;  // the next band's origin whitens the band again
}
