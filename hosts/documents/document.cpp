/*
 * Opens a document by the first bytes of its file and renders any rectangle of a page into a
 * caller's buffer. OpenDocument sniffs up to 1024 bytes, then either reads an image file whole and
 * decodes it or hands the path on to the PDF opener. RenderBand is the non-virtual front of every
 * render: it checks the arguments, fills in the paper around the page and passes only the part on
 * the page to the subclass's RenderRegion. RowBytes and PagePixels supply the sizes that this
 * clipping and the buffer checks rest on.
 */
#include "hosts/documents/document.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/bits.h"
#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

constexpr double kPointsPerInch = 72;
constexpr std::uint8_t kWhiteByte = 0xFF;  // white in both formats
constexpr int kRgb24BytesPerPixel = 3;
// Readers accept a PDF header anywhere in the first kilobyte.
constexpr std::size_t kSniffBytes = 1024;
constexpr std::string_view kPdfMagic = "%PDF-";
// Image files are read whole; a text PPM of kMaxImageBytes samples needs
// about twice as many bytes.
constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{2} * kMaxImageBytes;

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The size is checked against limit before data grows, so an oversized file costs no memory; a
// file of exactly limit bytes is accepted. A file that shrinks after the size was taken makes the
// read fall short and fails.
bool ReadFile(const std::filesystem::path& path, std::uintmax_t limit, std::vector<std::uint8_t>& data,
              std::string& error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot read " + Quoted(path) + ": " + ec.message();
    return false;
  }
  if (size > limit) {
    error = Quoted(path) + " is too large (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  data.resize(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) {
    error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LooksLikePdf(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find(kPdfMagic) != std::string_view::npos;
}

}  // namespace

// Adding 0.5 before the cast truncates rounds to the nearest pixel: 842 points at 600 dpi are
// 7016.67, giving 7017, and 595 points are 4958.33, giving 4958.
PixelSize PagePixels(const PageInfo& page, int dpi) {
  if (dpi < kMinDpi || dpi > kMaxDpi) return {};
  const auto extent = [dpi](double points) { return static_cast<int>(points * dpi / kPointsPerInch + 0.5); };
  return {extent(page.widthPt), extent(page.heightPt)};
}

// A negative width counts as zero, so the conversion to size_t cannot wrap to a huge value. Both
// 24-bit formats take the second branch: 10 pixels need 30 bytes.
std::size_t RowBytes(Format format, int width) {
  const auto pixels = static_cast<std::size_t>(std::max(width, 0));
  return format == Format::Mono1 ? BytesPerLine1bpp(pixels) : pixels * kRgb24BytesPerPixel;
}

Document::Document(DocumentType type, std::vector<PageInfo> pages) : type_(type), pages_(std::move(pages)) {}

Document::~Document() = default;

// Nothing is written to out until every check has passed, so a rejected call leaves the buffer
// untouched.
bool Document::RenderBand(int pageIndex, int dpi, int x, int y, int width, int height, Format format,
                          std::span<std::uint8_t> out, std::size_t bytesPerLine, std::string& error) {
  if (pageIndex < 0 || pageIndex >= PageCount()) {
    error = "page index " + std::to_string(pageIndex) + " is out of range: the document has " +
            std::to_string(PageCount()) + " page(s)";
    return false;
  }
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    error = "resolution " + std::to_string(dpi) + " dpi is outside " + std::to_string(kMinDpi) + ".." +
            std::to_string(kMaxDpi);
    return false;
  }
  if (x < 0 || y < 0 || width <= 0 || height <= 0) {
    error = "band " + std::to_string(width) + "x" + std::to_string(height) + " at (" + std::to_string(x) + ", " +
            std::to_string(y) + ") is empty or starts outside the page";
    return false;
  }
  const std::size_t rowBytes = RowBytes(format, width);
  // Since width is at least 1 here, passing this check also means bytesPerLine is above zero,
  // which the division below relies on.
  if (bytesPerLine < rowBytes) {
    error = "bytesPerLine " + std::to_string(bytesPerLine) + " is less than the " + std::to_string(rowBytes) +
            " bytes a row of " + std::to_string(width) + " pixels needs";
    return false;
  }
  // The last row needs only its pixels, not its padding: 3 rows of 10 bytes at 16 bytes per line
  // need 2 * 16 + 10 = 42 bytes. Dividing first keeps that product and sum from overflowing.
  const auto lastRow = static_cast<std::size_t>(height - 1);
  if (lastRow > (std::numeric_limits<std::size_t>::max() - rowBytes) / bytesPerLine ||
      out.size() < lastRow * bytesPerLine + rowBytes) {
    error = "band buffer of " + std::to_string(out.size()) + " bytes is too small for " + std::to_string(height) +
            " rows of " + std::to_string(bytesPerLine) + " bytes";
    return false;
  }

  // Paper where the band reaches past the page; the page's part is drawn over.
  const PixelSize page = PagePixels(pages_[static_cast<std::size_t>(pageIndex)], dpi);
  // A band starting beyond the page gives a negative difference, clamped to 0. With a page 4958
  // pixels wide, x = 4900 and width = 100, 58 pixels are drawn and 42 are paper.
  const int drawnWidth = std::clamp(page.width - x, 0, width);
  const int drawnHeight = std::clamp(page.height - y, 0, height);
  const std::size_t paperFrom = drawnHeight > 0 ? RowBytes(format, drawnWidth) : 0;
  // Rows that cross the page are whitened from the end of its drawn bytes, rows below it from
  // their first byte. Padding past rowBytes is never touched.
  for (std::size_t row = 0; row <= lastRow; ++row) {
    const std::size_t from = static_cast<int>(row) < drawnHeight ? paperFrom : 0;
    // A Mono1 row's last drawn byte may hold paper pixels too: the renderer
    // writes it whole.
    if (from < rowBytes)
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(row * bytesPerLine + from), rowBytes - from,
                  kWhiteByte);
  }
  // RenderRegion is therefore never asked for an empty region.
  if (drawnWidth == 0 || drawnHeight == 0) return true;  // only paper
  const Region region{x, y, drawnWidth, drawnHeight};
  if (!RenderRegion(pageIndex, dpi, region, format, out, bytesPerLine, error)) return false;

  // Has to follow RenderRegion, which may overwrite the whole last byte. For 58 drawn pixels that
  // is byte 7 with 2 pixels in use: 0xFF >> 2 is 0x3F, and OR-ing it whitens the six low bits
  // while keeping the two drawn ones.
  if (format == Format::Mono1 && region.width % kBitsPerByte != 0) {
    const std::size_t lastByte = static_cast<std::size_t>(region.width) / kBitsPerByte;
    const auto surplus = static_cast<std::uint8_t>(kWhiteByte >> (region.width % kBitsPerByte));
    for (int row = 0; row < region.height; ++row) out[static_cast<std::size_t>(row) * bytesPerLine + lastByte] |= surplus;
  }
  return true;
}

std::unique_ptr<Document> OpenDocument(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    error = "cannot open " + Quoted(path) + ": no such file";
    return nullptr;
  }
  if (std::filesystem::is_directory(status)) {
    error = "cannot open " + Quoted(path) + ": it is a directory";
    return nullptr;
  }

  std::array<std::uint8_t, kSniffBytes> headBuffer{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  in.read(reinterpret_cast<char*>(headBuffer.data()), static_cast<std::streamsize>(headBuffer.size()));
  // A file shorter than the buffer ends the read early, so gcount, not the buffer size, bounds
  // what is sniffed.
  const std::span<const std::uint8_t> head(headBuffer.data(), static_cast<std::size_t>(in.gcount()));
  in.close();
  if (head.empty()) {
    error = Quoted(path) + " is empty";
    return nullptr;
  }

  // Images first: their binary samples could happen to contain "%PDF-".
  const bool png = LooksLikePng(head);
  if (png || LooksLikePnm(head)) {
    std::vector<std::uint8_t> data;
    if (!ReadFile(path, kMaxImageFileBytes, data, error)) return nullptr;
    Raster raster;
    std::string why;
    // The decoder's reason goes into its own string so that the final message can put the path in
    // front of it.
    if (!(png ? DecodePng(data, raster, why) : DecodePnm(data, raster, why))) {
      error = "cannot read image " + Quoted(path) + ": " + why;
      return nullptr;
    }
    return MakeImageDocument(png ? DocumentType::Png : DocumentType::Pnm, std::move(raster));
  }
  if (LooksLikePdf(head)) return OpenPdfDocument(path, error);

  error = Quoted(path) + " is not a PDF, PNG or PBM/PGM/PPM file";
  return nullptr;
}

}  // namespace rh5k::documents
