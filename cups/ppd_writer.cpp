/*
 * Writes the PPD as one string: a fixed header, the custom size limits, then a block for each
 * option PpdOptions returns. The settings record only decides the default choices, through each
 * option's `current`; the watermark names only add choices. Page sizes take a path of their own
 * because they need several sections, with dimensions from the driver's paper table and printable
 * areas from its page geometry. All lengths are converted to points before they are written.
 */
#include "cups/ppd_writer.h"

#include <cstdio>
#include <sstream>

#include "cups/ppd_options.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"

namespace rh5k::cups {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = 25.4;

std::string Points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// 2100 tenths of a millimetre, the width of A4, give 210 / 25.4 * 72 = 595.28 points.
double PointsOfTenthMm(int tenthMm) { return tenthMm / 10.0 / kMmPerInch * kPointsPerInch; }
// At 600 dpi, 600 pixels are 72 points.
double PointsOfPixels(int pixels) { return pixels * kPointsPerInch / kPrinterDpi; }

// Left, bottom, right, top of the printable area of a paper, in points.
struct Area {
  double left, bottom, right, top;
};

// Asks the driver's own geometry for the printable pixels, so the PPD promises the area the driver
// uses. The table's sizes are divided by 10 to get tenths of a millimetre.
Area PrintableArea(std::int16_t paperId) {
  const auto& row = PaperTable()[FindPaperIndex(paperId)];
  const double width = PointsOfTenthMm(row.PaperWidth / 10);
  const double length = PointsOfTenthMm(row.PaperLength / 10);
  int xPhy = 0, yPhy = 0;
  Lres_CalPaperSize(paperId, 0, 0, 0, kPrinterDpi, kScaleUnity, 1, kDefaultPageMargin, xPhy, yPhy);
  const double margin = PointsOfPixels(Lres_GetPageMargin(kPrinterDpi, kDefaultPageMargin));
  // The printable height is laid off downwards from the top margin, while PPD coordinates start at
  // the bottom left. With a length of 842, a margin of 12 and a printable height of 810 points,
  // bottom is max(12, 842 - 12 - 810) = 20. The min and max keep the area within the margins when
  // the pixel size comes out larger.
  const double right = std::min(width - margin, margin + PointsOfPixels(xPhy));
  const double bottom = std::max(margin, length - margin - PointsOfPixels(yPhy));
  return {margin, bottom, right, length - margin};
}

// The keyword must be one PaperIdFromName resolves, as the result is dereferenced directly. The
// callers pass the keywords of the PageSize choices.
std::int16_t PaperIdOf(const std::string& keyword) {
  return *PaperIdFromName(keyword);
}

// Writes just the head of the block; the caller adds the choices and the matching CloseUI line.
void OpenUi(std::ostream& out, const PpdOption& option, const std::string& defaultChoice) {
  out << "*OpenUI *" << option.keyword << "/" << option.text << ": "
      << (option.boolean ? "Boolean" : "PickOne") << "\n";
  out << "*OrderDependency: 10 AnySetup *" << option.keyword << "\n";
  out << "*Default" << option.keyword << ": " << defaultChoice << "\n";
}

}  // namespace

std::string WritePpd(const ENVIRONMENT& defaults, std::span<const std::string> watermarks) {
  const auto options = PpdOptions(watermarks);
  std::ostringstream out;
  out << "*PPD-Adobe: \"4.3\"\n"
         "*% rh5k: written by 'rh5k ppd' from the driver's option table\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"RH5K.PPD\"\n"
         "*Manufacturer: \"rh5k\"\n"
         "*Product: \"(rh5k)\"\n"
         "*ModelName: \"rh5k\"\n"
         "*ShortNickName: \"rh5k\"\n"
         "*NickName: \"rh5k 600 dpi laser printer\"\n"
         "*PSVersion: \"(3010.000) 0\"\n"
         "*LanguageLevel: \"3\"\n"
         // Red reaches the driver's second plane: CUPS must not make the
         // pages grey before the filter sees them.
         "*ColorDevice: True\n"
         "*DefaultColorSpace: RGB\n"
         "*FileSystem: False\n"
         "*Throughput: \"20\"\n"
         "*LandscapeOrientation: Plus90\n"
         "*TTRasterizer: Type42\n"
         // CUPS's pdftopdf makes the copies, collates, reverses, picks the
         // page ranges and puts several pages on a sheet; the driver gets
         // each sheet once.
         "*cupsManualCopies: True\n"
         "*cupsFilter2: \"application/vnd.cups-pdf "
      << kStreamMimeType << " 0 " << kFilterName << "\"\n";

  // Custom sizes, as the driver takes them.
  const double margin = PointsOfPixels(Lres_GetPageMargin(kPrinterDpi, kDefaultPageMargin));
  // The numbers 1 to 5 of the parameters are their order on the PostScript stack. The three pops
  // drop orientation and both offsets, leaving width and height; "5 -2 roll" then lifts those two
  // over the dictionary mark, the key and the array mark into the PageSize array. Changing the
  // parameter order means changing that code too.
  out << "*VariablePaperSize: True\n"
      << "*HWMargins: " << Points(margin) << " " << Points(margin) << " " << Points(margin) << " "
      << Points(margin) << "\n"
      << "*MaxMediaWidth: \"" << Points(PointsOfTenthMm(kCustomWidthMax)) << "\"\n"
      << "*MaxMediaHeight: \"" << Points(PointsOfTenthMm(kCustomLengthMax)) << "\"\n"
      << "*CustomPageSize True: \"pop pop pop <</PageSize [5 -2 roll] /ImagingBBox null>> setpagedevice\"\n"
      << "*ParamCustomPageSize Width: 1 points " << Points(PointsOfTenthMm(kCustomWidthMin)) << " "
      << Points(PointsOfTenthMm(kCustomWidthMax)) << "\n"
      << "*ParamCustomPageSize Height: 2 points " << Points(PointsOfTenthMm(kCustomLengthMin)) << " "
      << Points(PointsOfTenthMm(kCustomLengthMax)) << "\n"
      << "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
      << "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
      << "*ParamCustomPageSize Orientation: 5 int 0 0\n";

  for (const auto& option : options) {
    const std::string defaultChoice = option.current(defaults);
    if (option.keyword == kPageSizeKeyword) {
      // PageRegion offers the same sizes as PageSize under a second keyword, so both come from one
      // loop and cannot drift apart.
      for (const char* ui : {"PageSize", "PageRegion"}) {
        out << "*OpenUI *" << ui << "/" << (ui == std::string("PageSize") ? "Page Size" : "Page Region")
            << ": PickOne\n*OrderDependency: 10 AnySetup *" << ui << "\n*Default" << ui << ": "
            << defaultChoice << "\n";
        for (const auto& c : option.choices) {
          const auto& row = PaperTable()[FindPaperIndex(PaperIdOf(c.keyword))];
          out << "*" << ui << " " << c.keyword << "/" << c.text << ": \"<</PageSize ["
              << Points(PointsOfTenthMm(row.PaperWidth / 10)) << " "
              << Points(PointsOfTenthMm(row.PaperLength / 10)) << "]>> setpagedevice\"\n";
        }
        out << "*CloseUI: *" << ui << "\n";
      }
      out << "*DefaultImageableArea: " << defaultChoice << "\n";
      // The area and dimension sections use the same keywords as the PageSize choices, so a PPD
      // reader can look up a size by the chosen keyword.
      for (const auto& c : option.choices) {
        const Area a = PrintableArea(PaperIdOf(c.keyword));
        out << "*ImageableArea " << c.keyword << ": \"" << Points(a.left) << " " << Points(a.bottom)
            << " " << Points(a.right) << " " << Points(a.top) << "\"\n";
      }
      out << "*DefaultPaperDimension: " << defaultChoice << "\n";
      for (const auto& c : option.choices) {
        const auto& row = PaperTable()[FindPaperIndex(PaperIdOf(c.keyword))];
        out << "*PaperDimension " << c.keyword << ": \"" << Points(PointsOfTenthMm(row.PaperWidth / 10))
            << " " << Points(PointsOfTenthMm(row.PaperLength / 10)) << "\"\n";
      }
      // The page size block is complete here; going on would write a second PageSize block in the
      // general form.
      continue;
    }
    OpenUi(out, option, defaultChoice);
    for (const auto& c : option.choices) {
      out << "*" << option.keyword << " " << c.keyword << "/" << c.text << ": \"";
      // Other options get empty PostScript code: their choices take effect when BuildJobSettings
      // finds them marked in the PPD and applies them to the record.
      if (option.keyword == "Duplex")
        out << "<</Duplex " << (c.keyword == "None" ? "false" : "true") << ">> setpagedevice";
      else if (option.keyword == "Resolution")
        out << "<</HWResolution [" << kPrinterDpi << " " << kPrinterDpi << "]>> setpagedevice";
      out << "\"\n";
    }
    out << "*CloseUI: *" << option.keyword << "\n";
  }
  out << "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
  return out.str();
}

}  // namespace rh5k::cups
