/*
 * Draws a fax cover page, or a single sender line, onto the bitmap that the text-watermark routine
 * hands over. WmForFax reads the mode, paper and orientation from str.ini and picks one of three
 * fixed layouts; MakeCoverPage then walks the layout's items and DrawBody adds the message from
 * cover.ini. Text positions are given at 600 dpi and scaled to the fax's 204 by 196 pixels per
 * inch, while lines are already close to pixels and go a separate way. Fonts are made anew for
 * each piece of text and shaped for those non-square pixels.
 */
#include "statusmon/fax_cover.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/text.h"

using rh5k::imaging::text::LogFont;
using rh5k::imaging::text::MemoryDC;
using rh5k::imaging::text::TextFont;

namespace {

// The kind passed to FAX_GetPathName indexes this list, so its order must agree with the kFaxFile
// constants.
constexpr const char* kFaxFiles[] = {"str.ini", "WabGet.ini", "cover.ini"};
constexpr const char* kSectionData = "DataForSM";
constexpr const char* kSectionLabels = "SMTextOut";
constexpr const char* kSectionSender = "SenderInformation";
constexpr const char* kNoSender = "nothing";
constexpr const char* kFaxFace = "Arial";
constexpr DWORD kValueChars = 260;

constexpr int kPaperA3 = 8;
constexpr int kPaperA4 = 9;
constexpr int kPaperB4 = 12;
constexpr int kCoverPage = 1;
constexpr int kSenderLineOnly = 2;
constexpr int kLandscape = 1;

// The fax's pixels per inch across and down; texts are placed in 600-dpi units.
constexpr int kFaxDpiX = 204;
constexpr int kFaxDpiY = 196;
constexpr int kPlacementDpi = 600;
constexpr int kPointsPerInch = 72;
constexpr double kMmPerInch = 25.4;
constexpr int kTenths = 10;
constexpr unsigned kStyleItalic = 0x2;
constexpr unsigned kStyleUnderline = 0x4;
constexpr unsigned kStyleStrikeOut = 0x8;
// None of the three style bits above is set in 1, so it gives plain text.
constexpr unsigned kNoStyle = 1;

// The sender line of enableCoverPage 2.
constexpr int kSenderLineX = 20;
constexpr int kSenderLineY = 20;
constexpr int kSenderLineSize = 25;
constexpr const char* kSenderLinePrefix = "From:";

// The message body's line buffer (units, the terminator's place kept).
constexpr std::size_t kBodyLineUnits = 999;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;

// One value may serve several items: kLabelFax is both the page title and the label beside the fax
// number.
enum ItemText { kNone, kLabelFax, kLabelFrom, kName, kLabelCom, kCom, kLabelDep, kDep, kLabelTel,
                kTel, kFaxNum, kLabelMesg };

// The unit of the coordinates depends on type. Text uses 600-dpi units in both directions; a line
// uses pixels across and half its pixel row down, since MakeCoverPage doubles y and y2.
struct Item {
  int type;  // 1 text, 2 line
  int size;  // text: font size; line: pen width
  int x, y, x2, y2;
  unsigned style;
  ItemText text;
};
constexpr int kText = 1;
constexpr int kLine = 2;
// Twelve texts and seven lines fill each layout. A shorter list would leave zeroed items, whose
// type 0 MakeCoverPage treats as lines from the origin to the origin.
constexpr std::size_t kItems = 19;

// Items are drawn in array order. bodyY and bodyStep are 600-dpi units like the text positions,
// and bodyLog must take a string and then an int, as DrawBody passes them.
struct Layout {
  Item items[kItems];
  int bodyY;
  int bodyStep;
  int bodySize;
  const char* bodyLog;
};
constexpr int kBodyX = 350;

constexpr Item T(int size, int x, int y, ItemText text) { return {kText, size, x, y, 0, 0, kNoStyle, text}; }
constexpr Item L(int width, int x, int y, int x2, int y2) { return {kLine, width, x, y, x2, y2, kNoStyle, kNone}; }

// The title at 200, 200 lands on pixel 68, 65, and the first line's y of 120 becomes row 240. The
// last row of values is the body: start 2560, step 200, font size 40.
constexpr Layout kA4 = {
    {T(120, 200, 200, kLabelFax), T(55, 230, 785, kLabelFrom), T(50, 1000, 805, kName),
     T(55, 230, 1040, kLabelCom), T(50, 1000, 1060, kCom), T(55, 230, 1290, kLabelDep),
     T(50, 1000, 1310, kDep), T(55, 230, 1540, kLabelTel), T(50, 1000, 1560, kTel),
     T(55, 230, 1790, kLabelFax), T(50, 1000, 1810, kFaxNum), T(60, 300, 2160, kLabelMesg),
     L(5, 50, 120, 1650, 120), L(3, 310, 163, 1600, 163), L(3, 310, 204, 1600, 204),
     L(3, 310, 245, 1600, 245), L(3, 310, 286, 1600, 286), L(3, 310, 327, 1600, 327),
     L(5, 50, 405, 1650, 405)},
    2560, 200, 40, "length!=0, Msg = %s, length = %d"};
constexpr Layout kA3 = {
    {T(120, 200, 205, kLabelFax), T(55, 230, 800, kLabelFrom), T(55, 1200, 800, kName),
     T(55, 230, 1055, kLabelCom), T(55, 1200, 1055, kCom), T(55, 230, 1305, kLabelDep),
     T(55, 1200, 1305, kDep), T(55, 230, 1555, kLabelTel), T(55, 1200, 1555, kTel),
     T(55, 230, 1805, kLabelFax), T(55, 1200, 1805, kFaxNum), T(60, 400, 2200, kLabelMesg),
     L(5, 60, 115, 2370, 115), L(3, 400, 164, 2340, 164), L(3, 400, 205, 2340, 205),
     L(3, 400, 246, 2340, 246), L(3, 400, 287, 2340, 287), L(3, 400, 328, 2340, 328),
     L(5, 60, 403, 2370, 403)},
    2560, 275, 55, "length!=0:: Msg = %s , length =%d"};
constexpr Layout kB4 = {
    {T(113, 200, 190, kLabelFax), T(55, 230, 800, kLabelFrom), T(55, 1100, 800, kName),
     T(55, 230, 1050, kLabelCom), T(55, 1100, 1050, kCom), T(55, 230, 1300, kLabelDep),
     T(55, 1100, 1300, kDep), T(55, 230, 1550, kLabelTel), T(55, 1100, 1550, kTel),
     T(55, 230, 1800, kLabelFax), T(55, 1100, 1800, kFaxNum), T(60, 400, 2200, kLabelMesg),
     L(5, 50, 110, 1950, 110), L(3, 340, 163, 1900, 163), L(3, 340, 204, 1900, 204),
     L(3, 340, 245, 1900, 245), L(3, 340, 286, 1900, 286), L(3, 340, 327, 1900, 327),
     L(5, 50, 403, 1950, 403)},
    2630, 275, 55, "length!=0:: Msg = %s , length =%d"};

std::string ReadString(const char* section, const char* key, const char* fallback,
                       const std::string& file) {
  std::string value;
  rh5k::platform::GetPrivateProfileString(section, key, fallback, value, kValueChars, file);
  return value;
}

// Labels fall back to English words, so a cover can be drawn without any translation in the file.
// A missing sender value prints as the word "nothing" rather than leaving a gap.
std::string TextOf(ItemText text, const std::string& file) {
  switch (text) {
    case kLabelFax: return ReadString(kSectionLabels, "FAX", "FAX", file);
    case kLabelFrom: return ReadString(kSectionLabels, "FROM", "FROM", file);
    case kLabelCom: return ReadString(kSectionLabels, "COM", "COM", file);
    case kLabelDep: return ReadString(kSectionLabels, "DEP", "DEP", file);
    case kLabelTel: return ReadString(kSectionLabels, "TEL", "TEL", file);
    case kLabelMesg: return ReadString(kSectionLabels, "MESG", "MESG", file);
    case kName: return ReadString(kSectionSender, "Name", kNoSender, file);
    case kCom: return ReadString(kSectionSender, "Com", kNoSender, file);
    case kDep: return ReadString(kSectionSender, "Dep", kNoSender, file);
    case kTel: return ReadString(kSectionSender, "Tel", kNoSender, file);
    case kFaxNum: return ReadString(kSectionSender, "FaxNum", kNoSender, file);
    case kNone: break;
  }
  return {};
}

// The low byte is written first by hand, so the result is little-endian on any machine: U+0041
// gives 41 00.
std::string Utf8(const std::u16string& units) {
  std::string le;
  for (char16_t u : units) {
    le.push_back(static_cast<char>(u & 0xFF));
    le.push_back(static_cast<char>(u >> 8));
  }
  return rh5k::platform::text::Utf8FromUtf16Le(le);
}

// The message body, one line of cover.ini after the other.
void DrawBody(MemoryDC& dc, const RECTL& clip, int resolution, const Layout& layout) {
  std::string path;
  if (!FAX_GetPathName(path, kFaxFileCover)) return;
  if (!MISC_FileExists(path)) {
    LOG_Print(1, "xyz.txt not exist!");
    // Drawing goes on after this, so whatever the newly created file contains is read like an
    // existing one.
    MISC_CreateUniFile(path);
  }
  // Binary mode keeps the bytes as they are; a text-mode read could translate CR LF and upset the
  // pairing into 16-bit units.
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::u16string line;
  int y = layout.bodyY;
  // y advances in 600-dpi units and is scaled afresh for each line, so rounding does not add up.
  // On A4 the lines at 2560 and 2760 fall on pixel rows 836 and 901.
  const auto draw = [&] {
    TextOutForCoverPage(dc, clip, layout.bodySize, Utf8(line), kBodyX, y, kNoStyle, resolution);
    line.clear();
    y += layout.bodyStep;
  };
  // Comparing i + 1 avoids subtracting from the size of an empty file, and it leaves out an odd
  // last byte that has no partner.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // The mark is skipped only at the very start; the same unit further on is kept as text.
    if (i == 0 && unit == kByteOrderMark) continue;
    // A line longer than the buffer goes on on the next line rather than
    // past the buffer.
    if (line.size() == kBodyLineUnits) draw();
    // Only LF directly after CR ends a line; a lone LF stays in the text. The pair is part of the
    // line that is drawn, so a line holding nothing else still moves y down one step.
    const bool endOfLine = unit == kLF && !line.empty() && line.back() == kCR;
    line.push_back(unit);
    if (endOfLine) draw();
  }
  // The last line may lack a CR LF and would otherwise be lost. After a final CR LF the buffer is
  // empty and no extra line is drawn.
  if (!line.empty()) {
    LOG_Print(1, layout.bodyLog, Utf8(line).c_str(), static_cast<int>(line.size()));
    draw();
  }
}

void MakeCoverPage(MemoryDC& dc, const RECTL& clip, int resolution, const Layout& layout) {
  LOG_FUNCTION();
  std::string file;
  if (!FAX_GetPathName(file, kFaxFileStr)) return;
  // Text goes through font creation and scaling, while a line is passed on directly with its rows
  // doubled. Each text is looked up in str.ini as it is drawn.
  for (const Item& item : layout.items) {
    if (item.type == kText)
      TextOutForCoverPage(dc, clip, item.size, TextOf(item.text, file), item.x, item.y, item.style,
                          resolution);
    else
      FaxLineTo(dc, item.x, 2 * item.y, item.x2, 2 * item.y2, item.size);
  }
  DrawBody(dc, clip, resolution, layout);
}

}  // namespace

// out is cleared first, so a failure leaves an empty string and never an earlier path. The
// separator is added before the file name is joined on.
BOOL FAX_GetPathName(std::string& out, int kind) {
  out.clear();
  if (kind < 0 || kind >= static_cast<int>(std::size(kFaxFiles))) return FALSE;
  std::string folder;
  if (!MISC_GetPathName(folder, kMaxPathChars, kBaseCommonDocuments | kFileDirectory)) return FALSE;
  MISC_AddBackslash(folder);
  out = folder + kFaxFiles[kind];
  LOG_Print(1, "pathname = %s", out.c_str());
  return TRUE;
}

void WmForFax(MemoryDC& dc, const RECTL& clip) {
  LOG_FUNCTION();
  std::string strIni, coverIni;
  // Both paths must resolve before anything is drawn, although the cover path is used here for
  // logging only; DrawBody asks for it again.
  if (!FAX_GetPathName(strIni, kFaxFileStr) || !FAX_GetPathName(coverIni, kFaxFileCover)) return;
  const int paper = static_cast<int>(rh5k::platform::GetPrivateProfileInt(kSectionData, "PaperSize", 0, strIni));
  const bool landscape =
      static_cast<int>(rh5k::platform::GetPrivateProfileInt(kSectionData, "Orientation", 0, strIni)) == kLandscape;
  // Landscape swaps the axes, so the resolution comes from Xres instead of Yres.
  const int resolution = static_cast<int>(
      rh5k::platform::GetPrivateProfileInt(kSectionData, landscape ? "Xres" : "Yres", 0, strIni));
  const int enable = static_cast<int>(rh5k::platform::GetPrivateProfileInt(kSectionData, "enableCoverPage", 0, strIni));
  // Mode 1 needs one of the three known papers; any other paper draws nothing. A missing
  // enableCoverPage reads as 0 and ends in the last branch.
  if (enable == kCoverPage) {
    LOG_Print(1, "enableCoverPage = 1, Fax_pathname =%s", strIni.c_str());
    LOG_Print(1, "enableCoverPage = 1, xyz_pathname =%s", coverIni.c_str());
    if (paper == kPaperA3) MakeCoverPageTempA3(dc, clip, resolution);
    else if (paper == kPaperA4) MakeCoverPageTemp(dc, clip, resolution);
    else if (paper == kPaperB4) MakeCoverPageTempB4(dc, clip, resolution);
  } else if (enable == kSenderLineOnly) {
    LOG_Print(1, "enableCoverPage = 2");
    TextOutForCoverPage(dc, clip, kSenderLineSize,
                        kSenderLinePrefix + ReadString(kSectionSender, "Name", kNoSender, strIni),
                        kSenderLineX, kSenderLineY, kNoStyle, resolution);
  } else {
    LOG_Print(1, "enableCoverPage fail");
  }
}

void MakeCoverPageTemp(MemoryDC& dc, const RECTL& clip, int resolution) { MakeCoverPage(dc, clip, resolution, kA4); }
void MakeCoverPageTempA3(MemoryDC& dc, const RECTL& clip, int resolution) { MakeCoverPage(dc, clip, resolution, kA3); }
void MakeCoverPageTempB4(MemoryDC& dc, const RECTL& clip, int resolution) { MakeCoverPage(dc, clip, resolution, kB4); }

void TextOutForCoverPage(MemoryDC& dc, const RECTL& clip, int fontSize, const std::string& text, int x,
                         int y, unsigned style, int resolution) {
  LOG_Print(1, "PosStart.cx = %d ,PosStart.cy = %d , Faxdpi = %d", x, y, resolution);
  LOG_Print(1, "wFontSize =%d ", fontSize);
  // Multiplying before dividing keeps the precision, and the remainder is dropped: the sender line
  // at 20, 20 lands on pixel 6, 6.
  const int xPos = x * kFaxDpiX / kPlacementDpi;
  const int yPos = y * kFaxDpiY / kPlacementDpi;
  LOG_Print(1, "Xpos = %d , Ypos =%d ", xPos, yPos);
  // The height is passed in tenths of a point, so font size 50 goes in as 500.
  std::unique_ptr<TextFont> font =
      FaxCreateFont(dc, kFaxFace, fontSize * kTenths, 0, style, 0, false, resolution);
  if (!font) {
    LOG_Print(kLogLevelError, "return 0");
    return;
  }
  // The clip is in force only for this text; putting the old one back keeps later drawing from
  // inheriting it.
  const RECTL saved = dc.clip();
  dc.SetClip(clip);
  font->Draw(dc, xPos, yPos, text);
  dc.SetClip(saved);
}

// Two fonts are created: a probe at natural proportions to learn the average character width, then
// the real one with that width fixed and the height reduced. A null result means a height that
// rounds to zero or a failed creation.
std::unique_ptr<TextFont> FaxCreateFont(MemoryDC&, const std::string& face, int height, int width,
                                        unsigned style, int escapement, bool useLogPixels,
                                        int resolution) {
  LOG_FUNCTION();
  double cxDpi = rh5k::imaging::text::kScreenLogPixels, cyDpi = rh5k::imaging::text::kScreenLogPixels;
  if (!useLogPixels) {
    using namespace rh5k::imaging::text;
    LOG_Print(1, "HORZRES = %d", kScreenHorzRes);
    LOG_Print(1, "HORZSIZE = %d", kScreenHorzSizeMm);
    LOG_Print(1, "VERTRES = %d", kScreenVertRes);
    LOG_Print(1, "VERTSIZE = %d", kScreenVertSizeMm);
    cxDpi = static_cast<int>(kScreenHorzRes * kMmPerInch / kScreenHorzSizeMm);
    cyDpi = static_cast<int>(kScreenVertRes * kMmPerInch / kScreenVertSizeMm);
  }
  LOG_Print(1, "cxDpi = %f", cxDpi);
  LOG_Print(1, "cyDpi = %f", cyDpi);
  const int ptX = static_cast<int>(width * cxDpi / kPointsPerInch);
  const int ptY = static_cast<int>(height * cyDpi / kPointsPerInch);
  LOG_Print(1, "pt.x = %d", ptX);
  LOG_Print(1, "pt.y = %d", ptY);
  LogFont lf;
  // Divides the tenths back out. At a cyDpi of 96, a height of 500 gives ptY 666 and a font height
  // of 67. The sign is dropped first, so a negative height gives the same size.
  lf.height = static_cast<int>(std::lround(std::abs(ptY) / static_cast<double>(kTenths)));
  LOG_Print(1, "lf.lfHeight = %d", lf.height);
  if (lf.height == 0) return nullptr;
  lf.escapement = escapement;
  lf.italic = style & kStyleItalic;
  lf.underline = style & kStyleUnderline;
  lf.strikeOut = style & kStyleStrikeOut;
  lf.weight = rh5k::imaging::text::kWeightThin;
  lf.face = face;
  std::string error;
  std::unique_ptr<TextFont> probe = TextFont::Create(lf, error);
  if (!probe) {
    LOG_Print(kLogLevelError, "%s", error.c_str());
    return nullptr;
  }
  LOG_Print(1, "tm.tmAveCharWidth = %d", probe->metrics().aveCharWidth);
  // The width must be fixed before the height is lowered; left at its default it could shrink
  // along with the height.
  lf.width = probe->metrics().aveCharWidth;
  // A fax has fewer pixels per inch down than across, so the same physical height needs fewer
  // rows: 67 becomes 64.
  lf.height = lf.height * kFaxDpiY / kFaxDpiX;
  LOG_Print(1, "lf.lfWidth = %d", lf.width);
  LOG_Print(1, "lf.lfHeight = %d", lf.height);
  LOG_Print(1, "lf.lfWeight = %d", lf.weight);
  LOG_Print(1, "Faxdpi = %d", resolution);
  std::unique_ptr<TextFont> font = TextFont::Create(lf, error);
  if (!font) LOG_Print(kLogLevelError, "%s", error.c_str());
  return font;
}

// Coordinates arrive as pixels and are not scaled. A negative width is logged and draws nothing,
// while zero is passed on to dc.Line.
void FaxLineTo(MemoryDC& dc, int x, int y, int x2, int y2, int width) {
  if (width < 0) {
    LOG_Error("FaxLineTo", "createpen fail!");
    return;
  }
  dc.Line(x, y, x2, y2, width);
}
