// The text-watermark bitmap the status monitor writes for the rendering
// driver: drawn, shaded with the driver's halftone table, written as a BMP.
#include <new>
#include <vector>

#include "foundation/log.h"
#include "imaging/bmp_format.h"
#include "imaging/text_watermark.h"

using rh5k::imaging::text::MemoryDC;

namespace {

constexpr int kBitsPerByte = 8;
// Eight white pixels, since a set bit is white in the DIB.
constexpr std::uint8_t kWhiteByte = 0xFF;

// Row r of the mask: bit i of byte m is set when entry (r, 8m + i) is at
// most the level, so a black pixel there stays black.
std::vector<std::uint8_t> ShadeMask(std::span<const std::uint8_t> table, int tableWidth,
                                    int tableHeight, int level) {
  // Only whole bytes of a table row enter the mask: 20 columns give 2 bytes, hence 16 columns.
  const int maskBytes = tableWidth / kBitsPerByte;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskBytes * tableHeight), 0);
  // At level 84 an entry of 84 sets its bit and one of 85 does not, so a higher level keeps more
  // of the black.
  for (int r = 0; r < tableHeight; ++r)
    for (int m = 0; m < maskBytes; ++m)
      for (int i = 0; i < kBitsPerByte; ++i)
        if (table[static_cast<std::size_t>(r * tableWidth + kBitsPerByte * m + i)] <= level)
          mask[static_cast<std::size_t>(r * maskBytes + m)] |= static_cast<std::uint8_t>(1u << i);
  return mask;
}

}  // namespace

// The arguments are checked before anything is allocated, and each failure returns its own code
// without a file being written. After that the order is fixed: draw, copy into the DIB, shade,
// write.
int iBitmap_BMPCreateTextWM(iBitmap& bitmap, const std::string& path, const TyWM* entry, int width,
                            int height, int dstScale, int pageDensity, int maxPageDensity,
                            float textScale, std::span<const std::uint8_t> table, int tableWidth,
                            int tableHeight, unsigned flags, const FaxCoverDrawer& faxCover) {
  LOG_FUNCTION();
  if (path.empty() || !entry) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  if (table.empty()) {
    LOG_Print(kLogLevelError, "halftone table null!");
    return kIBitmapNameError;
  }
  // The lower limit also ensures at least two mask bytes per row, so the shading loop never takes
  // a remainder by zero.
  if (tableWidth < kTextWMTableMin || tableWidth > kTextWMTableMax ||
      tableHeight < kTextWMTableMin || tableHeight > kTextWMTableMax) {
    LOG_Print(kLogLevelError, "halftone table size can't accept %d x %d!", tableWidth, tableHeight);
    return kIBitmapNameError;
  }
  // A table shorter than its sizes say cannot be read past.
  if (table.size() < static_cast<std::size_t>(tableWidth) * static_cast<std::size_t>(tableHeight)) {
    LOG_Print(kLogLevelError, "halftone table null!");
    return kIBitmapNameError;
  }
  // The page densities are checked and nothing more; the shade comes from the entry's wDensity.
  if (pageDensity <= 0 || maxPageDensity <= 0 || maxPageDensity < pageDensity) {
    LOG_Print(kLogLevelError, "density value error nPageDensity = %d!", pageDensity);
    LOG_Print(kLogLevelError, "density value error nMaxPageDensity = %d!", maxPageDensity);
    return kIBitmapNameError;
  }
  if (width < 1 || height < 1) {
    LOG_Print(kLogLevelError, "CreateBitmap fail!");
    return kIBitmapBitmapError;
  }

  // A text scale above 1 enlarges the drawing area but not the canvas, which cuts off the rest. At
  // 1.5 a bitmap 1000 wide has an area of 1500, so centred text sits around 750.
  RECTL rect{0, 0, width, height};
  if (textScale > 1) {
    rect.right = static_cast<LONG>(rect.right * textScale);
    rect.bottom = static_cast<LONG>(rect.bottom * textScale);
  }
  std::unique_ptr<MemoryDC> dc;
  try {
    dc = std::make_unique<MemoryDC>(width, height);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "CreateBitmap fail!");
    return kIBitmapBitmapError;
  }
  dc->FillWhite();
  if (flags & kTextWMFlagFaxCover) {
    // Without a drawer the canvas stays white and a blank bitmap is written.
    if (faxCover) faxCover(*dc, rect);
  } else {
    // Scale 1 with dstScale 1 gives 69, so a wFontSize of 48 asks for 3312 tenths of a point. A
    // product below 1 truncates to 0, and the height falls back to ten times wFontSize.
    const int sizeScale = static_cast<int>(textScale * kTextWMSizeFactor * dstScale);
    ovDrawWatermarkText(*dc, rect, *entry, 0, 0, sizeScale, 1);
  }

  // The bottom-up DIB: 0 = black, lines padded to four bytes.
  const std::size_t lineBytes = BmpLineBytes(1, width);
  std::vector<std::uint8_t> dib;
  try {
    // Starting from white leaves the padding white: a width of 100 takes 13 canvas bytes in a line
    // of 16, and the last 3 are not written by the copy.
    dib.assign(lineBytes * static_cast<std::size_t>(height), kWhiteByte);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapAllocFail;
  }
  LOG_Print(1, "GetDIBits start");
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = dc->bits().data() + static_cast<std::size_t>(y) * dc->stride();
    // The canvas's top line becomes the last DIB line, and the bits are inverted because the
    // canvas marks black with 1.
    std::uint8_t* to = dib.data() + static_cast<std::size_t>(height - 1 - y) * lineBytes;
    for (std::size_t b = 0; b < dc->stride(); ++b) to[b] = static_cast<std::uint8_t>(~from[b]);
  }
  // The pixels are copied by now, so the canvas can go before the mask is built.
  dc.reset();
  LOG_Print(1, "free hMemDC");

  const int level = rh5k::imaging::text::WatermarkShadeLevel(entry->wDensity);
  LOG_Print(1, "density = %d", entry->wDensity);
  LOG_Print(1, "nTableW %d", tableWidth);
  LOG_Print(1, "nTableH %d", tableHeight);
  const std::vector<std::uint8_t> mask = ShadeMask(table, tableWidth, tableHeight, level);
  const std::size_t maskBytes = static_cast<std::size_t>(tableWidth / kBitsPerByte);
  for (int line = 0; line < height; ++line) {
    std::uint8_t* row = dib.data() + static_cast<std::size_t>(line) * lineBytes;
    // Lines count from the bottom of the picture, so the pattern repeats upwards from the bottom
    // left corner.
    const std::uint8_t* maskRow = mask.data() + static_cast<std::size_t>(line % tableHeight) * maskBytes;
    // White bytes have nothing to shade and are skipped. In the others, black pixels survive only
    // where the mask has a bit: 0x0F inverts to 0xF0, a mask of 0xAA leaves 0xA0, and inverting
    // back gives 0x5F.
    for (std::size_t b = 0; b < lineBytes; ++b)
      if (row[b] != kWhiteByte)
        row[b] = static_cast<std::uint8_t>((~row[b] & maskRow[b % maskBytes]) ^ kWhiteByte);
  }
  LOG_Print(1, "update bmp memory");

  LOG_Print(1, "iBitmap_CreateBMP %d", width);
  LOG_Print(1, "iBitmap_CreateBMP %d", height);
  LOG_Print(1, "iBitmap_CreateBMP %s", path.c_str());
  // The writer's result is handed on unchanged as the result of the whole routine.
  const int rc = iBitmap_CreateBMPWithData(bitmap, path, 1, rh5k::imaging::text::kCanvasDpi, width,
                                           height, dib);
  LOG_Print(1, "free hBMP");
  LOG_Print(1, "free hDataMem");
  return rc;
}
