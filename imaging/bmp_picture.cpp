// Pictures of other formats to BMP, decoded by GraphicsMagick. The file's
// bytes are handed over as a blob with the format named, so nothing in a
// user's path or file can pick another decoder, a pipe or a second file.
#include <Magick++.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/bmp_convert.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "platform/file_handle.h"

namespace {

// Pictures larger than this are refused before they are decoded.
constexpr std::int64_t kPictureMaxPixels = std::int64_t{1} << 28;
constexpr int kTrueColorDepth = 24;
constexpr int kGreyDepth = 8;
constexpr double kCentimetresPerInch = 2.54;

// PNG header: signature, then the IHDR chunk whose bit depth and colour
// type sit at these offsets.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngBitDepthOffset = 24;
constexpr size_t kPngColorTypeOffset = 25;
constexpr std::uint8_t kPngGrey = 0;
constexpr std::uint8_t kPngIndexed = 3;
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 4> kTiffLittle = {'I', 'I', 42, 0};
constexpr std::array<std::uint8_t, 4> kTiffBig = {'M', 'M', 0, 42};
constexpr size_t kBmpBitCountOffset = 28;
// The oldest BMP header (12 bytes) keeps the bit count earlier.
constexpr size_t kBmpCoreHeaderBytes = 12;
constexpr size_t kBmpCoreBitCountOffset = 24;

using File = rh5k::platform::File;

template <size_t N>
bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// GraphicsMagick's name of the format, or null for one we do not take.
const char* FormatOf(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "BMP";
  if (StartsWith(bytes, kPngSignature)) return "PNG";
  if (StartsWith(bytes, kJpegSignature)) return "JPEG";
  if (StartsWith(bytes, kTiffLittle) || StartsWith(bytes, kTiffBig)) return "TIFF";
  return nullptr;
}

void InitMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    Magick::InitializeMagick(nullptr);
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, kBmpMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, kBmpMaxSide);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, kPictureMaxPixels);
  });
}

bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::uint8_t chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  return !std::ferror(file.get());
}

int PaletteDepthFor(unsigned bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : kGreyDepth; }

// The depth the picture is stored with, as a BMP can hold it.
int TargetDepth(const char* format, const std::vector<std::uint8_t>& bytes, const Magick::Image& image) {
  if (std::strcmp(format, "BMP") == 0 && bytes.size() > kBmpBitCountOffset + 1) {
    const size_t at = bytes[kBmpFileHeaderBytes] == kBmpCoreHeaderBytes ? kBmpCoreBitCountOffset : kBmpBitCountOffset;
    const unsigned bits = bytes[at] | (bytes[at + 1] << kBitsPerByte);
    if (bits == 1 || bits == 4 || bits == 8) return static_cast<int>(bits);
    return kTrueColorDepth;
  }
  if (std::strcmp(format, "PNG") == 0 && bytes.size() > kPngColorTypeOffset) {
    const std::uint8_t type = bytes[kPngColorTypeOffset];
    if (type == kPngGrey || type == kPngIndexed) return PaletteDepthFor(bytes[kPngBitDepthOffset]);
    return kTrueColorDepth;
  }
  if (image.depth() == 1) return 1;
  const auto type = image.type();
  if (image.classType() == Magick::PseudoClass || type == Magick::GrayscaleType ||
      type == Magick::BilevelType)
    return kGreyDepth;
  return kTrueColorDepth;
}

std::uint8_t Byte(Magick::Quantum q) { return static_cast<std::uint8_t>(ScaleQuantumToChar(q)); }

std::uint8_t Luminance(const Magick::PixelPacket& p) {
  // ITU-R 601 weights in per mille.
  const unsigned sum = 299u * Byte(p.red) + 587u * Byte(p.green) + 114u * Byte(p.blue);
  return static_cast<std::uint8_t>((sum + 500) / 1000);
}

// Index of a grey level in the ramp a created BMP of the depth carries.
std::uint32_t RampIndex(int depth, std::uint8_t grey) {
  if (depth == 1) return grey >= 128 ? 1 : 0;
  if (depth == 4) return grey == 255 ? 15 : std::min<std::uint32_t>(grey / 16, 14);
  return grey;
}

int DpiOf(const Magick::Image& image) {
  double dpi = image.xResolution();
  if (image.resolutionUnits() == Magick::PixelsPerCentimeterResolution) dpi *= kCentimetresPerInch;
  return dpi > 0 && dpi < 1e6 ? static_cast<int>(dpi + 0.5) : 0;
}

// Writes the decoded picture as a BMP of `depth`: an indexed picture whose
// colours fit keeps its own colour table, any other goes through the grey
// ramp of the depth (or to blue, green, red at 24 bits).
int WritePicture(iBitmap& bitmap, Magick::Image& image, int depth, const std::string& target) {
  const size_t width = image.columns();
  const size_t height = image.rows();
  const size_t lineBytes = BmpLineBytes(depth, static_cast<int>(width));
  std::vector<std::uint8_t> lines(lineBytes * height, 0);
  std::vector<std::uint8_t> table;
  const bool ownTable = depth <= kGreyDepth && image.classType() == Magick::PseudoClass &&
                        image.colorMapSize() <= (1u << depth);
  if (ownTable) {
    for (unsigned i = 0; i < image.colorMapSize(); ++i) {
      const Magick::Color c = image.colorMap(i);
      table.insert(table.end(), {Byte(c.blueQuantum()), Byte(c.greenQuantum()), Byte(c.redQuantum()), 0});
    }
  }
  for (size_t y = 0; y < height; ++y) {
    const Magick::PixelPacket* pixels = image.getConstPixels(0, static_cast<int>(y), static_cast<unsigned>(width), 1);
    const Magick::IndexPacket* indexes = ownTable ? image.getConstIndexes() : nullptr;
    if (!pixels || (ownTable && !indexes)) return kIBitmapAllocFail;
    const std::span<std::uint8_t> line(lines.data() + (height - 1 - y) * lineBytes, lineBytes);
    for (size_t x = 0; x < width; ++x) {
      std::uint32_t value = 0;
      if (ownTable)
        value = indexes[x];
      else if (depth == kTrueColorDepth)
        value = Byte(pixels[x].blue) | (Byte(pixels[x].green) << 8) | (static_cast<std::uint32_t>(Byte(pixels[x].red)) << 16);
      else
        value = RampIndex(depth, Luminance(pixels[x]));
      BmpSetPixel(line, depth, x, value);
    }
  }
  const int rc = iBitmap_CreateBMPWithData(bitmap, target, depth, DpiOf(image), static_cast<int>(width),
                                           static_cast<int>(height), lines, table);
  return rc == kIBitmapOk ? kIBitmapOk : kIBitmapAllocFail;
}

int Convert(iBitmap& bitmap, const std::string& source, const std::string& target) {
  LOG_Print(1, "using GraphicsMagick library");
  if (source.empty() || target.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(source, bytes)) {
    LOG_Print(kLogLevelError, "open file %s fail!", source.c_str());
    return kIBitmapAllocFail;
  }
  const char* format = FormatOf(bytes);
  if (!format) {
    LOG_Print(kLogLevelError, "L_LoadBitmap file name: %s", source.c_str());
    LOG_Print(kLogLevelError, "L_LoadBitmap Err: %s", "unknown picture format");
    return kIBitmapAllocFail;
  }
  InitMagick();
  Magick::Image image;
  try {
    image.quiet(true);  // warnings (a truncated line, an unknown tag) do not stop the load
    image.read(Magick::Blob(bytes.data(), bytes.size()), Magick::Geometry(), format);
  } catch (const std::exception& e) {
    LOG_Print(kLogLevelError, "L_LoadBitmap file name: %s", source.c_str());
    LOG_Print(kLogLevelError, "L_LoadBitmap Err: %s", e.what());
    return kIBitmapAllocFail;
  }
  if (image.columns() < 1 || image.rows() < 1 || image.columns() > static_cast<unsigned>(kBmpMaxSide) ||
      image.rows() > static_cast<unsigned>(kBmpMaxSide)) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapAllocFail;
  }
  int rc = kIBitmapOk;
  try {
    rc = WritePicture(bitmap, image, TargetDepth(format, bytes, image), target);
  } catch (const std::exception& e) {
    LOG_Print(kLogLevelError, "L_SaveBitmap Err: %s", e.what());
    rc = kIBitmapAllocFail;
  }
  if (rc != kIBitmapOk) LOG_Print(kLogLevelError, "L_LoadBitmap file name: %s", target.c_str());
  return rc;
}

}  // namespace

int iBitmap_ConvertToBmp(iBitmap& bitmap, const std::string& source, const std::string& target) {
  LOG_FUNCTION();
  int rc = kIBitmapOk;
  try {
    rc = Convert(bitmap, source, target);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    rc = kIBitmapAllocFail;
  }
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
