// BMP files checked against GraphicsMagick, a reader and writer we did not
// write, and the conversion of a user's picture to BMP.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <string>
#include <vector>

#include "bmp_files.h"
#include "imaging/bmp_convert.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using MagickLib::Quantum;  // named by GraphicsMagick's scaling macros

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Lets gtest print a mismatch; the casts to int are needed because a uint8_t would be streamed as
// a character.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// A Quantum can be wider than 8 bits, depending on how GraphicsMagick was built, so it is scaled
// to a byte before the comparison.
std::uint8_t Byte(MagickLib::Quantum q) { return static_cast<std::uint8_t>(ScaleQuantumToChar(q)); }

Rgb MagickPixel(const Magick::Image& image, int x, int y) {
  const Magick::Color c = image.pixelColor(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return {Byte(c.redQuantum()), Byte(c.greenQuantum()), Byte(c.blueQuantum())};
}

// Pixel (x, y), top line 0, of a BMP we read, through its colour table.
Rgb OurPixel(const BmpImage& image, int x, int y) {
  const int depth = image.headers.bitCount;
  const auto line = image.Line(static_cast<size_t>(image.headers.height - 1 - y));
  const std::uint32_t v = BmpGetPixel(line, depth, static_cast<size_t>(x));
  // A 24-bit value is 0xRRGGBB, while table entries are stored blue, green, red, so red sits at 4
  // * v + 2. at() throws when an index lies past the table.
  if (depth == 24) return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  const auto& t = image.colorTable;
  return {t.at(4 * v + 2), t.at(4 * v + 1), t.at(4 * v)};
}

// Sizes are compared first, so the loops stay inside both pictures. A failed ASSERT leaves only
// this helper; the calling test goes on.
void ExpectSamePixels(const BmpImage& ours, const Magick::Image& theirs) {
  ASSERT_EQ(static_cast<unsigned>(ours.headers.width), theirs.columns());
  ASSERT_EQ(static_cast<unsigned>(ours.headers.height), theirs.rows());
  for (int y = 0; y < ours.headers.height; ++y)
    for (int x = 0; x < ours.headers.width; ++x)
      ASSERT_EQ(OurPixel(ours, x, y), MagickPixel(theirs, x, y)) << x << "," << y;
}

class PictureTest : public RootTest {
 protected:
  // GraphicsMagick has to be initialised before the first Image is made. ConvertTest inherits
  // this, so it runs for that suite as well.
  static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }

  // A picture with `colours` distinct colours (grey when `grey`) that tells
  // its pixels apart.
  static Magick::Image Pattern(int width, int height, int colours, bool grey) {
    Magick::Image image(Magick::Geometry(static_cast<unsigned>(width), static_cast<unsigned>(height)),
                        Magick::Color("white"));
    // Images share their pixels by reference count; this makes sure the pixels written below
    // belong to this image alone.
    image.modifyImage();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // `colours` must not be 0 because of the remainder. The levels spread over 0 to 255: 16
        // colours step by 17, and 2 give 0 and 255. A single colour is handled apart, as it would
        // divide by 0.
        const int k = (x * 3 + y * 5) % colours;
        const auto level = static_cast<std::uint8_t>(colours == 1 ? 0 : k * 255 / (colours - 1));
        const MagickLib::Quantum q = ScaleCharToQuantum(level);
        // In colour pictures green runs against red and blue is half of red, so swapped channels
        // show up.
        const MagickLib::Quantum q2 = ScaleCharToQuantum(static_cast<std::uint8_t>(255 - level));
        image.pixelColor(static_cast<unsigned>(x), static_cast<unsigned>(y),
                         grey ? Magick::Color(q, q, q) : Magick::Color(q, q2, static_cast<MagickLib::Quantum>(q / 2)));
      }
    return image;
  }

  std::string Write(Magick::Image image, const std::string& format, const std::string& name) {
    const std::string path = root_.file(name);
    // The prefix picks the format, so the extension in `name` has no say in what is written.
    image.write(format + ":" + path);
    return path;
  }
};

TEST_F(PictureTest, OurFilesReadTheSameInGraphicsMagick) {
  for (int depth : {1, 4, 8, 24}) {
    const int width = 13, height = 5;
    const size_t lineBytes = BmpLineBytes(depth, width);
    // Values are cut to the depth: x = 3, k = 0 gives 21, which is 5 at 4 bits. At 24 bits the
    // factor gives each channel its own multiple, so 7 becomes 0x231507: red 35, green 21, blue 7.
    Bytes lines(lineBytes * height, 0);
    for (int k = 0; k < height; ++k)
      for (int x = 0; x < width; ++x)
        BmpSetPixel(std::span<std::uint8_t>(lines).subspan(k * lineBytes, lineBytes), depth, x,
                    static_cast<std::uint32_t>(x * 7 + k * 3) * (depth == 24 ? 0x050301u : 1u) &
                        (depth == 24 ? 0xFFFFFFu : (1u << depth) - 1));
    const std::string path = root_.file("ours" + std::to_string(depth) + ".bmp");
    iBitmap bitmap;
    ASSERT_EQ(iBitmap_CreateBMPWithData(bitmap, path, depth, 600, width, height, lines), 1);
    BmpImage ours;
    // The file is read by our reader and by GraphicsMagick, so a mistake shared by our writer and
    // reader still shows.
    ASSERT_EQ(ReadBmpFile(path, ours), 1);
    Magick::Image theirs(path);
    SCOPED_TRACE(depth);
    ExpectSamePixels(ours, theirs);
    // The resolution is reported per centimetre, so 600 dpi arrives as about 236.22 and is
    // multiplied by 2.54. The tolerance covers rounding to whole pixels a metre.
    ASSERT_EQ(theirs.resolutionUnits(), Magick::PixelsPerCentimeterResolution);
    EXPECT_NEAR(theirs.xResolution() * 2.54, 600, 1);
  }
}

TEST_F(PictureTest, GraphicsMagickFilesReadCorrectly) {
  struct Case {
    int colours;
    bool grey;
    int depth;
  };
  // The number of colours leads to the depth: 2 fit in 1 bit, 16 in 4 and 200 in 8. 0 marks the
  // 24-bit case, where Pattern gets 255 because it cannot take 0.
  for (const Case c : {Case{2, true, 1}, Case{16, false, 4}, Case{200, true, 8}, Case{0, false, 24}}) {
    Magick::Image picture = c.colours ? Pattern(21, 7, c.colours, c.grey) : Pattern(21, 7, 255, false);
    // DirectClass stores colours in the pixels themselves, PseudoClass stores indexes into a
    // colour table.
    if (c.depth == 24) picture.classType(Magick::DirectClass);
    else picture.classType(Magick::PseudoClass);
    // Run-length files are refused with -3, so compression has to be off for the reader to accept
    // these.
    picture.compressType(Magick::NoCompression);
    SCOPED_TRACE(c.depth);
    const std::string file = Write(picture, "BMP3", "gm.bmp");
    BmpImage ours;
    ASSERT_EQ(ReadBmpFile(file, ours), 1);
    EXPECT_EQ(ours.headers.bitCount, c.depth);
    ExpectSamePixels(ours, Magick::Image(file));
  }
}

TEST_F(PictureTest, RunLengthFilesAreRefusedNotMisread) {
  Magick::Image picture = Pattern(21, 7, 200, true);
  picture.classType(Magick::PseudoClass);
  picture.compressType(Magick::RLECompression);
  const std::string file = Write(picture, "BMP3", "rle.bmp");
  // Confirms that the file really is compressed; otherwise the refusal below would prove nothing
  // about run lengths.
  ASSERT_EQ(LeAt(ReadFile(file), 30), 1u);  // RLE8
  BmpImage ours;
  EXPECT_EQ(ReadBmpFile(file, ours), -3);
  // Converted, the same picture comes out uncompressed.
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ConvertToBmp(bitmap, file, root_.file("plain.bmp")), 1);
  ASSERT_EQ(ReadBmpFile(root_.file("plain.bmp"), ours), 1);
  EXPECT_EQ(ours.headers.bitCount, 8);
  // The reference is GraphicsMagick's own decoding of the compressed file, so the conversion must
  // have expanded the runs correctly.
  ExpectSamePixels(ours, Magick::Image(file));
}

struct ConvertCase {
  const char* name;
  const char* format;  // GraphicsMagick's name when writing the source
  int colours;
  bool grey;
  int depth;  // of the BMP we expect
};

class ConvertTest : public PictureTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTest, KeepsPixelsAndDepth) {
  const auto& c = GetParam();
  Magick::Image picture = Pattern(19, 6, c.colours, c.grey);
  // The type is set before writing so that the source holds bilevel or grey data and not just
  // colours that look grey.
  if (c.depth == 1) picture.type(Magick::BilevelType);
  else if (c.grey) picture.type(Magick::GrayscaleType);
  // Without a colour table the BMP source would be written as true colour, and the 4-bit case
  // would lose its depth.
  if (std::string(c.format) == "BMP3" && c.depth <= 8) picture.classType(Magick::PseudoClass);
  picture.resolutionUnits(Magick::PixelsPerInchResolution);
  picture.density(Magick::Geometry(300, 300));
  const std::string source = root_.file("picture.img");  // no telling extension
  picture.write(std::string(c.format) + ":" + source);
  const std::string target = root_.file("picture.bmp");
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_ConvertToBmp(bitmap, source, target), 1);
  BmpImage ours;
  ASSERT_EQ(ReadBmpFile(target, ours), 1);
  EXPECT_EQ(ours.headers.bitCount, c.depth);
  EXPECT_EQ(ours.headers.compression, 0u);
  EXPECT_EQ(ours.dpi, 300);
  // The pixels must follow the colour table directly, with no gap.
  EXPECT_EQ(ours.headers.pixelDataOffset, BmpPixelDataOffset(c.depth));
  // Comparing with `picture` would fail for JPEG, whose pixels change when it is written.
  Magick::Image decoded(source);  // what the source holds, as decoded
  if (c.depth == 8 && c.grey) decoded.type(Magick::GrayscaleType);
  ExpectSamePixels(ours, decoded);
}

// Bilevel sources must give 1 bit, grey ones 8 and true colour 24, whatever the format. A
// 16-colour BMP keeps its 4 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertTest,
    ::testing::Values(ConvertCase{"PngGrey", "PNG", 256, true, 8}, ConvertCase{"PngBilevel", "PNG", 2, true, 1},
                      ConvertCase{"PngColour", "PNG24", 255, false, 24},
                      ConvertCase{"JpegColour", "JPEG", 255, false, 24}, ConvertCase{"JpegGrey", "JPEG", 256, true, 8},
                      ConvertCase{"TiffBilevel", "TIFF", 2, true, 1}, ConvertCase{"TiffColour", "TIFF", 255, false, 24},
                      ConvertCase{"BmpFourBit", "BMP3", 16, false, 4}, ConvertCase{"BmpTrueColour", "BMP3", 255, false, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureTest, ConversionFailures) {
  // Set up before the first conversion so that it is in place for the messages checked at the end.
  LogCapture log;
  iBitmap bitmap;
  const std::string source = Write(Pattern(8, 8, 256, true), "PNG", "p.png");
  const std::string target = root_.file("t.bmp");
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, "", target), -7);
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, source, ""), -7);
  // A missing source gives -1 here, unlike the BMP-to-BMP conversions, which return -4. Only empty
  // names give -7.
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, root_.file("missing.png"), target), -1);
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, source, root_.file("no/dir/t.bmp")), -1);
  // Formats other than the four pictures a user may pick are not decoded.
  WriteFile(root_.file("p.svg"), Bytes{'<', 's', 'v', 'g', '/', '>'});
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, root_.file("p.svg"), target), -1);
  Bytes cut = ReadFile(source);
  // The PNG signature and header chunk take 8 + 25 = 33 bytes, so the picture size is still
  // readable but the pixel data is gone.
  cut.resize(40);
  WriteFile(root_.file("cut.png"), cut);
  EXPECT_EQ(iBitmap_ConvertToBmp(bitmap, root_.file("cut.png"), target), -1);
  // Both texts are looked for across the whole log, so they do not show which of the calls wrote
  // them.
  EXPECT_TRUE(log.Contains("file name error!")) << log.All();
  EXPECT_TRUE(log.Contains("rc = -1")) << log.All();
}

}  // namespace
}  // namespace rh5k::test
