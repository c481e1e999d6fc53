// The owner-drawn controls: the sheet preview from the record (sample sheet,
// scale, negative, borders, page numbers, watermarks), image-watermark
// thumbnails, the icons, the paper text and the device page.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bytes.h"
#include "imaging/text_watermark.h"
#include "platform/dialog_model.h"
#include "platform/gdi.h"
#include "ui/bitmaps.h"
#include "ui/module_state.h"
#include "ui/preview.h"
#include "ui/sheets.h"
#include "ui/thumbnail.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;
namespace dlg = rh5k::platform::dlg;
using rh5k::platform::gdi::Surface;

// Both the width and the height of the drawn control, and the default right and bottom limit of
// Count.
constexpr int kSide = 150;
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0xC0C0C0;
// A4 on the frame of the widest paper (Legal): 97 %, so the 72 x 102 frame
// becomes 69 x 98, centred in the 150 x 150 control.
struct Target {
  int x, y, w, h;
};
// The scaled sizes and offsets are cut to whole pixels: 72 x 0.97 = 69.84 gives 69, 102 x 0.97 =
// 98.94 gives 98, (150 - 69) / 2 = 40.5 gives 40 and (150 - 98) / 2 gives 26. Landscape swaps both
// pairs. The pixel checks below rest on these numbers, so another rounding in the drawing code
// shifts them all.
constexpr Target kPortrait{40, 26, 69, 98};
constexpr Target kLandscape{26, 40, 98, 69};

// Fixture that draws one settings record into an off-screen surface and hands back its pixels and
// texts. Tests build a record with Record, change fields, pass it to Draw, then compare the result
// with Stretched through Differences, or count colours with Count. The watermark lists are shared
// module state, so they are emptied on both sides of a test.
class Preview : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetModuleForTesting();
    ui_ = PSUI_FillUiData(printer(), nullptr);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use ui_ without
    // checking it.
    ASSERT_NE(ui_, nullptr);
    InitWorkTables();
    Watermarks() = WatermarkLists{};
  }
  void TearDown() override {
    // Thumbnails are files whose paths are held in the list entries. They have to be discarded
    // before the next line empties the lists, or the paths would be lost and the files left
    // behind.
    for (TyWM& wm : Watermarks().image) DiscardThumbnail(wm);
    Watermarks() = WatermarkLists{};
    DestroyUiData(ui_);
    ovUnloadDll();
    ResetModuleForTesting();
  }
  // Starts from the default record and pins only paper, pages per sheet and orientation (1
  // portrait, 2 landscape). It returns a copy, so a test can change fields without touching ui_
  // until Draw stores the record there.
  ENVIRONMENT Record(int nup = 1, int orientation = 1) const {
    ENVIRONMENT env = Defaults();
    env.Set(fld::dmPaperSize, kPaperA4);
    env.Set(fld::NUP, static_cast<DWORD>(nup));
    env.Set(fld::dmOrientation, static_cast<std::int16_t>(orientation));
    return env;
  }
  // Stores the record in ui_, fills the surface with the background and lets Util_DrawNupParer
  // draw over it. A background other than white shows which pixels the preview painted white and
  // which it left alone.
  Surface Draw(const ENVIRONMENT& env, TyWM* wm = nullptr, std::uint32_t background = kWhite) {
    ui_->env = env;
    HDC dc = rh5k::platform::gdi::CreateSurfaceDC(kSide, kSide);
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all{0, 0, kSide, kSide};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EXPECT_TRUE(Util_DrawNupParer(ui_, dc, &all, wm));
    // The surface is copied while the DC still exists, so the returned pixels and texts outlive
    // DeleteDC.
    Surface s = *rh5k::platform::gdi::SurfaceOf(dc);
    DeleteDC(dc);
    return s;
  }
  // A cached bitmap stretched to the size, as the sheet is drawn before it is scaled.
  Surface Stretched(int id, int w, int h, int srcW = 0, int srcH = 0) {
    // Works in two steps: the bitmap is drawn at sheet size into mid, then the top-left srcW x
    // srcH part of it is stretched over the whole result. A zero source size means the full size,
    // which makes the second step a plain copy. A source of 34 x 49 for a 69 x 98 sheet gives the
    // page as it looks at 200 %.
    HDC dc = rh5k::platform::gdi::CreateSurfaceDC(w, h);
    HDC mid = rh5k::platform::gdi::CreateSurfaceDC(w, h);
    Util_DrawBitmapFunc(ui_, nullptr, w, h, id, mid, 0, 0, 0, SRCCOPY, 100, 0);
    StretchBlt(dc, 0, 0, w, h, mid, 0, 0, srcW ? srcW : w, srcH ? srcH : h, SRCCOPY);
    Surface s = *rh5k::platform::gdi::SurfaceOf(dc);
    DeleteDC(mid);
    DeleteDC(dc);
    return s;
  }
  // Pixels inside the target's outline that differ from `want` (optionally inverted).
  static int Differences(const Surface& got, const Target& t, const Surface& want, bool inverted = false) {
    // The outermost row and column on each side are left out, because the outline is drawn there
    // and `want` has none. `want` is indexed from its own corner, `got` from the target's offset
    // in the control.
    int n = 0;
    for (int y = 1; y < t.h - 1; ++y)
      for (int x = 1; x < t.w - 1; ++x) {
        const std::uint32_t w = inverted ? ~want.At(x, y) & kWhite : want.At(x, y);
        n += got.At(t.x + x, t.y + y) != w;
      }
    return n;
  }
  // Counts in the half-open rectangle from l, t up to but not including r, b. The limits are cut
  // to the surface, so the defaults also work on smaller ones: on a 200 x 20 surface the left 150
  // columns and all 20 rows are searched.
  static int Count(const Surface& s, std::uint32_t colour, int l = 0, int t = 0, int r = kSide, int b = kSide) {
    r = std::min(r, s.width);
    b = std::min(b, s.height);
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += s.At(x, y) == colour;
    return n;
  }
  UIDATA* ui_ = nullptr;
};

// Six pages leave every pixel of the background untouched and write no number, yet the drawing
// call still reports success, which Draw checks.
TEST_F(Preview, SixPagesPerSheetDrawNoSheet) {
  const Surface s = Draw(Record(6));
  EXPECT_EQ(Count(s, kWhite), kSide * kSide);
  EXPECT_TRUE(s.texts.empty());
}

TEST_F(Preview, OnePageA4PortraitIsTheSampleSheetInBothColourModes) {
  ENVIRONMENT twoColour = Record(1, 1);
  // Makes sure the default record really has two colours on; otherwise the loop below would draw
  // the same mode twice.
  ASSERT_NE(twoColour.Get(fld::TwinColorEnable), 0);
  ENVIRONMENT biLevel = twoColour;
  biLevel.Set(fld::TwinColorEnable, 0);
  biLevel.Set(fld::QualityMode, 0);
  const Surface want = Stretched(kBmpSheetPortrait, kPortrait.w, kPortrait.h);
  for (const ENVIRONMENT& env : {twoColour, biLevel}) {
    const Surface s = Draw(env);
    EXPECT_EQ(Differences(s, kPortrait, want), 0);  // 1009, no border drawn over it
    EXPECT_TRUE(s.texts.empty());                   // no page number
    // The outline, solid all round.
    for (int y = 0; y < kPortrait.h; ++y) {
      EXPECT_EQ(s.At(kPortrait.x, kPortrait.y + y), kBlack);
      EXPECT_EQ(s.At(kPortrait.x + kPortrait.w - 1, kPortrait.y + y), kBlack);
    }
    // One pixel left of the outline is still background, which pins the sheet's position as well
    // as its size.
    EXPECT_EQ(s.At(kPortrait.x - 1, kPortrait.y + 10), kWhite);
  }
  // Landscape pages take the landscape sheet.
  const Surface land = Draw(Record(1, 2));
  EXPECT_EQ(Differences(land, kLandscape, Stretched(kBmpSheetLandscape, kLandscape.w, kLandscape.h)), 0);
}

// Maps each page number to the place it was drawn and checks its colour on the way. A number drawn
// twice would keep one entry, so the size of the map tells how many different numbers there are.
std::map<std::string, std::pair<int, int>> Numbers(const Surface& s) {
  std::map<std::string, std::pair<int, int>> at;
  for (const auto& t : s.texts) {
    EXPECT_EQ(t.colour, 0x0000FFu) << t.text;
    at[t.text] = {t.x, t.y};
  }
  return at;
}

TEST_F(Preview, PageNumbersFollowTheLayoutStyle) {
  ENVIRONMENT env = Record(4, 2);
  env.Set(fld::NUPLayoutStyle, 2);  // down, then right
  auto at = Numbers(Draw(env));
  // Has to stop the test on failure: operator[] on a missing number would add it at 0, 0 and the
  // comparisons below would run on made-up positions.
  ASSERT_EQ(at.size(), 4u);
  // Style 2 fills the left column first: 1 and 2 share an x with 2 below, then 3 starts the right
  // column level with 1, and 4 sits level with 2.
  EXPECT_EQ(at["1"].first, at["2"].first);
  EXPECT_LT(at["1"].second, at["2"].second);
  EXPECT_EQ(at["3"].first, at["4"].first);
  EXPECT_GT(at["3"].first, at["1"].first);
  EXPECT_EQ(at["3"].second, at["1"].second);
  EXPECT_EQ(at["4"].second, at["2"].second);
  // Inside the sheet, at the top left of the first cell.
  EXPECT_GT(at["1"].first, kLandscape.x);
  EXPECT_LT(at["1"].first, kLandscape.x + 10);
  EXPECT_GT(at["1"].second, kLandscape.y);

  struct Case {
    const char* name;
    int orientation, style;
    const char* leftFirst;  // the numbers from the left
  };
  const Case cases[] = {
      {"portrait, right then down", 1, 1, "12"},
      {"portrait, left then down", 1, 3, "21"},
      {"portrait, down then left", 1, 4, "21"},
      {"landscape, left then down", 2, 3, "12"},
  };
  for (const Case& c : cases) {
    ENVIRONMENT two = Record(2, c.orientation);
    two.Set(fld::NUPLayoutStyle, static_cast<DWORD>(c.style));
    const Surface s = Draw(two);
    std::vector<std::pair<std::pair<int, int>, std::string>> order;
    for (const auto& t : s.texts) order.push_back({{t.x, t.y}, t.text});
    // Pairs compare by x first and by y when x is equal, so the numbers are read from the left,
    // and from the top within one column. In portrait with style 3, page 1 lies right of page 2
    // and the string becomes "21".
    std::sort(order.begin(), order.end());
    std::string seen;
    for (const auto& o : order) seen += o.second;
    EXPECT_EQ(seen, c.leftFirst) << c.name;
  }
}

TEST_F(Preview, BordersSolidOrDottedAroundEveryCell) {
  struct Case {
    const char* name;
    DWORD border;
    bool line, gaps;
  };
  for (const Case& c : {Case{"none", 0, false, false}, Case{"solid", 1, true, false}, Case{"dotted", 2, true, true}}) {
    ENVIRONMENT env = Record(4, 1);
    env.Set(fld::NUPBorder, c.border);
    const Surface s = Draw(env);
    // The first cell's left edge: 2 units in from the sheet's.
    const int x = kPortrait.x + 2;
    int black = 0;
    // Samples 20 rows, 46 to 65, which stay inside the upper cell because half the sheet is 49
    // rows high. No border gives 0 black pixels, a solid one gives 20, and a dotted one something
    // between, which is what the two checks below tell apart.
    for (int y = kPortrait.y + 20; y < kPortrait.y + 40; ++y) black += s.At(x, y) == kBlack;
    EXPECT_EQ(black > 0, c.line) << c.name;
    EXPECT_EQ(black > 0 && black < 20, c.gaps) << c.name;
  }
}

TEST_F(Preview, ScaleAboveHundredCutsThePageAndDashesRightAndBottom) {
  ENVIRONMENT env = Record(1, 1);
  env.Set(fld::ScaleRatio, 200);
  const Surface s = Draw(env);
  // At 200 % only half the page in each direction fits, so the expected picture is the top-left 34
  // x 49 part of the sheet stretched back to 69 x 98.
  const Surface want = Stretched(kBmpSheetPortrait, kPortrait.w, kPortrait.h, kPortrait.w / 2, kPortrait.h / 2);
  EXPECT_EQ(Differences(s, kPortrait, want), 0);
  // Each counter holds the pixels of one edge that are not black. Left and top must have none,
  // corners included; right (98 pixels) and bottom (69 pixels) must have more than 10, which a
  // solid line could not give.
  int leftGaps = 0, rightGaps = 0, topGaps = 0, bottomGaps = 0;
  for (int y = 0; y < kPortrait.h; ++y) {
    leftGaps += s.At(kPortrait.x, kPortrait.y + y) != kBlack;
    rightGaps += s.At(kPortrait.x + kPortrait.w - 1, kPortrait.y + y) != kBlack;
  }
  for (int x = 0; x < kPortrait.w; ++x) {
    topGaps += s.At(kPortrait.x + x, kPortrait.y) != kBlack;
    bottomGaps += s.At(kPortrait.x + x, kPortrait.y + kPortrait.h - 1) != kBlack;
  }
  EXPECT_EQ(leftGaps, 0);
  EXPECT_EQ(topGaps, 0);
  EXPECT_GT(rightGaps, 10);
  EXPECT_GT(bottomGaps, 10);
}

TEST_F(Preview, ScaleBelowHundredDrawsSmallerInAWhiteMargin) {
  ENVIRONMENT env = Record(1, 1);
  env.Set(fld::ScaleRatio, 50);
  // Grey behind the sheet, so that white painted by the preview can be told from background it
  // never touched.
  const Surface s = Draw(env, nullptr, kGrey);
  const Target half{kPortrait.x, kPortrait.y, kPortrait.w / 2, kPortrait.h / 2};
  const Surface want = Stretched(kBmpSheetPortrait, kPortrait.w, kPortrait.h);
  // The page at half size in the top-left quarter...
  int same = 0;
  // Each pixel of the half-size page is compared with every second pixel of the full one.
  for (int y = 0; y < half.h; ++y)
    for (int x = 0; x < half.w; ++x) same += s.At(half.x + x, half.y + y) == want.At(x * 2, y * 2);
  // More than 1499 of the 34 x 49 = 1666 pixels must match. The tenth that may differ leaves room
  // for a black left and top outline, which takes at most 82 pixels.
  EXPECT_GT(same, half.w * half.h * 9 / 10);
  // ...and white elsewhere in the sheet and in the margin around it.
  EXPECT_EQ(Count(s, kWhite, half.x + half.w + 1, kPortrait.y + 1, kPortrait.x + kPortrait.w - 1,
                  kPortrait.y + kPortrait.h - 1),
            (kPortrait.w - half.w - 2) * (kPortrait.h - 2));
  // The white margin at the left is two pixels wide: x = 38 is white and x = 37 is still the grey
  // background.
  EXPECT_EQ(s.At(kPortrait.x - 2, kPortrait.y + 30), kWhite);
  EXPECT_EQ(s.At(kPortrait.x - 3, kPortrait.y + 30), kGrey);
  // Centred with CenterImage.
  env.Set(fld::CenterImage, 1);
  const Surface centred = Draw(env);
  // Centred, the 34 pixel wide page starts (69 - 34) / 2 = 17 pixels in, so the 15 columns between
  // the outline and there must be white over the full height. Without centring the page would fill
  // them.
  EXPECT_EQ(Count(centred, kWhite, kPortrait.x + 1, kPortrait.y + 1, kPortrait.x + kPortrait.w / 4 - 1,
                  kPortrait.y + kPortrait.h - 1),
            (kPortrait.w / 4 - 2) * (kPortrait.h - 2));
}

TEST_F(Preview, NegativeInvertsThePageButNotTheNumbers) {
  ENVIRONMENT env = Record(4, 1);
  env.Set(fld::Negative, 1);
  const Surface s = Draw(env);
  const Surface plain = Draw(Record(4, 1));
  // Where the plain sheet is white the negative one is black.
  int inverted = 0, white = 0;
  // The outline is skipped, since the test is about the page. Looking only where the plain sheet
  // is white also leaves out the pixels of the red-numbered texts, which must not be inverted.
  for (int y = 1; y < kPortrait.h - 1; ++y)
    for (int x = 1; x < kPortrait.w - 1; ++x)
      if (plain.At(kPortrait.x + x, kPortrait.y + y) == kWhite) {
        ++white;
        inverted += s.At(kPortrait.x + x, kPortrait.y + y) == kBlack;
      }
  EXPECT_EQ(inverted, white);
  ASSERT_EQ(s.texts.size(), 4u);
  for (const auto& t : s.texts) EXPECT_EQ(t.colour, 0x0000FFu) << t.text;
}

// A text watermark is drawn in its shade: count those pixels per cell.
TEST_F(Preview, FirstPageOnlyDrawsTheWatermarkInTheFirstPagesCell) {
  // A reference into the shared list, so the entry set up here is the one the preview finds when
  // the record names it.
  TyWM& wm = Watermarks().text[1];
  wm = WM_DefaultEntry(kWMKindText);
  wm.valid = 1;
  wm.szName = "Draft";
  wm.szString = "DRAFT";
  wm.wDensity = 100;
  wm.wFontSize = 72;
  const int level = rh5k::imaging::text::WatermarkShadeLevel(100);
  // Multiplying by 0x010101 repeats one byte in all three colour channels: a level of 55 gives
  // 200, or 0xC8, and so the grey 0xC8C8C8.
  const std::uint32_t shade = static_cast<std::uint32_t>(255 - level) * 0x010101;
  struct Case {
    const char* name;
    DWORD apply, style;
    std::vector<bool> cells;  // top-left, top-right, bottom-left, bottom-right
  };
  // Where the first page lies depends on the layout style: style 1 starts at the top left, styles
  // 3 and 4 both start at the right, so their first page is in the top-right cell.
  const Case cases[] = {
      {"all pages", 1, 1, {true, true, true, true}},
      {"first page, right then down", 2, 1, {true, false, false, false}},
      {"first page, left then down", 2, 3, {false, true, false, false}},
      {"first page, down then left", 2, 4, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    ENVIRONMENT env = Record(4, 1);
    env.Set(fld::WMBGEnable, kWMTypeText);
    env.SetText(fld::wmName, "Draft");
    env.SetText(fld::wmString, "DRAFT");
    env.Set(fld::WMBGApply, c.apply);
    env.Set(fld::NUPLayoutStyle, c.style);
    const Surface s = Draw(env);
    const int midX = kPortrait.x + kPortrait.w / 2, midY = kPortrait.y + kPortrait.h / 2;
    // The sheet is split at 74, 75 into four rectangles. Count leaves out the right and bottom
    // limits, so neighbours can share a border without counting a pixel twice.
    const int got[4] = {Count(s, shade, kPortrait.x, kPortrait.y, midX, midY),
                        Count(s, shade, midX, kPortrait.y, kPortrait.x + kPortrait.w, midY),
                        Count(s, shade, kPortrait.x, midY, midX, kPortrait.y + kPortrait.h),
                        Count(s, shade, midX, midY, kPortrait.x + kPortrait.w, kPortrait.y + kPortrait.h)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i] > 0, c.cells[static_cast<std::size_t>(i)]) << c.name << " cell " << i;
  }
  // The record naming no list entry shows none.
  ENVIRONMENT other = Record(4, 1);
  other.SetText(fld::wmName, "Other");
  EXPECT_EQ(Count(Draw(other), shade), 0);
}

// A small 24-bit picture: a black square on white.
void WriteBmp(const std::string& path, int side) {
  // Rows in a BMP file are padded to a multiple of 4 bytes: a side of 64 needs 192 bytes as it is,
  // a side of 5 needs 15 and gets 16.
  const int lineBytes = (side * 3 + 3) / 4 * 4;
  // 54 bytes are the 14-byte file header and the 40-byte info header. Filling with 0xFF makes
  // every pixel white, but it also means that header fields which must be zero have to be written
  // out below.
  std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(lineBytes) * side, 0xFF);
  namespace le = rh5k::foundation::le;
  b[0] = 'B', b[1] = 'M';
  le::Write<std::uint32_t>(b, 2, static_cast<std::uint32_t>(b.size()));
  le::Write<std::uint32_t>(b, 6, 0);
  le::Write<std::uint32_t>(b, 10, 54);
  le::Write<std::uint32_t>(b, 14, 40);
  le::Write<std::int32_t>(b, 18, side);
  le::Write<std::int32_t>(b, 22, side);
  le::Write<std::uint16_t>(b, 26, 1);
  le::Write<std::uint16_t>(b, 28, 24);
  le::Write<std::uint32_t>(b, 30, 0);
  le::Write<std::uint32_t>(b, 34, static_cast<std::uint32_t>(lineBytes * side));
  // 23622 pixels per metre is 600 dpi, in both directions.
  le::Write<std::int32_t>(b, 38, 23622);
  le::Write<std::int32_t>(b, 42, 23622);
  le::Write<std::uint32_t>(b, 46, 0);
  le::Write<std::uint32_t>(b, 50, 0);
  // The square covers the middle half, columns and rows 16 to 47 for a side of 64. Being centred,
  // it looks the same whether the rows are stored from the top or from the bottom.
  for (int y = side / 4; y < side * 3 / 4; ++y)
    for (int x = side / 4; x < side * 3 / 4; ++x)
      for (int k = 0; k < 3; ++k) b[54 + static_cast<std::size_t>(y) * lineBytes + x * 3 + k] = 0;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST_F(Preview, ImageThumbnailIsRemadeForShadingAndTilingOnly) {
  const std::string picture = root_.file("picture.bmp");
  WriteBmp(picture, 64);
  TyWM& wm = Watermarks().image[1];
  wm = WM_DefaultEntry(kWMKindImage);
  wm.valid = 1;
  wm.szName = "Logo";
  wm.szString = picture;
  wm.wDensity = 2;
  // For an image watermark wFontSize holds the resize mode, not a font size.
  wm.wFontSize = kWMResizeFit;
  wm.wStyle = 4;  // centre
  ENVIRONMENT env = Record(1, 1);
  env.Set(fld::WMBGEnable, kWMTypeImage);
  env.SetText(fld::wmName, "Logo");
  env.SetText(fld::wmString, picture);
  const Surface first = Draw(env);
  ASSERT_FALSE(wm.thumbnail.empty());
  ASSERT_TRUE(std::filesystem::exists(wm.thumbnail));
  // The picture's black square shows in the middle of the sheet.
  const int midX = kPortrait.x + kPortrait.w / 2, midY = kPortrait.y + kPortrait.h / 2;
  // More than half of the 10 x 10 pixels around the centre must be black.
  EXPECT_GT(Count(first, kBlack, midX - 5, midY - 5, midX + 5, midY + 5), 50);

  struct Case {
    const char* name;
    void (*change)(TyWM&);
    bool remade;
  };
  // The order matters: the changes pile up on the same list entry, so each case starts from what
  // the one before left. "own size to tiled" needs the own size set just before it, and "nothing"
  // redraws the tiled state.
  const Case cases[] = {
      {"position", [](TyWM& w) { w.wStyle = 0; }, false},
      {"shading", [](TyWM& w) { w.wDensity = 4; }, true},
      {"fit to own size", [](TyWM& w) { w.wFontSize = kWMResizeOwn; }, false},
      {"own size to tiled", [](TyWM& w) { w.wFontSize = kWMResizeTiled; }, true},
      {"nothing", [](TyWM&) {}, false},
  };
  for (const Case& c : cases) {
    const std::string before = wm.thumbnail;
    c.change(wm);
    Draw(env);
    ASSERT_FALSE(wm.thumbnail.empty()) << c.name;
    EXPECT_TRUE(std::filesystem::exists(wm.thumbnail)) << c.name;
    // A new path means the thumbnail was made again; an unchanged path means the file was reused.
    // When it is remade, the old file must be gone too.
    EXPECT_EQ(wm.thumbnail != before, c.remade) << c.name;
    if (c.remade) {
      EXPECT_FALSE(std::filesystem::exists(before)) << c.name;
    }
  }
  // A picture that is gone makes no thumbnail and draws nothing of it.
  TyWM missing = wm;
  // The copy carries the live entry's path. It is cleared so that the check below sees only what
  // this call stored.
  missing.thumbnail.clear();
  missing.szString = root_.file("gone.bmp");
  EXPECT_EQ(Util_CreateThumbnail(60, 90, 600, missing, 0.01), 0);
  EXPECT_TRUE(missing.thumbnail.empty());
}

// Builds the request a static control's parent gets for a full repaint; the fields not set here
// are zero.
DRAWITEMSTRUCT Item(UINT id, HDC dc, int w, int h) {
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.CtlID = id;
  item.itemAction = ODA_DRAWENTIRE;
  item.hDC = dc;
  item.rcItem = {0, 0, w, h};
  return item;
}

// What DrawPreviewItem draws for a control, against the bitmap drawn directly.
TEST_F(Preview, IconsFollowTheRecord) {
  struct Case {
    const char* name;
    UINT control;
    void (*set)(ENVIRONMENT&);
    int image;  // 0: blank
  };
  // The uncollated cases clear both collate fields, while each collated case sets just one of
  // them.
  const Case cases[] = {
      {"uncollated", 504, [](ENVIRONMENT& e) { e.Set(fld::dmCollate, 0); e.Set(fld::Collate, 0); }, 1014},
      {"uncollated reverse", 504, [](ENVIRONMENT& e) { e.Set(fld::dmCollate, 0); e.Set(fld::Collate, 0); e.Set(fld::ReverseOrder, 1); }, 1015},
      {"collated", 504, [](ENVIRONMENT& e) { e.Set(fld::dmCollate, 1); }, 1017},
      {"collated reverse", 504, [](ENVIRONMENT& e) { e.Set(fld::Collate, 1); e.Set(fld::ReverseOrder, 1); }, 1018},
      {"paper", 558, [](ENVIRONMENT&) {}, 1020},
      {"accounting off", 957, [](ENVIRONMENT& e) { e.Set(fld::AccountingEnable, 0); }, 0},
      {"accounting", 957, [](ENVIRONMENT& e) { e.Set(fld::AccountingEnable, 1); }, 1118},
      {"storage", 958, [](ENVIRONMENT& e) { e.Set(fld::SecuryEnable, 1); e.Set(fld::SecuryMode, 1); }, 1120},
      {"secure", 958, [](ENVIRONMENT& e) { e.Set(fld::SecuryEnable, 1); e.Set(fld::SecuryMode, 2); }, 1122},
      {"duplex long edge", 959, [](ENVIRONMENT& e) { e.Set(fld::DuplexEnable, 1); e.Set(fld::Duplex, 171); }, 1124},
      {"duplex short edge", 959, [](ENVIRONMENT& e) { e.Set(fld::DuplexEnable, 1); e.Set(fld::Duplex, 172); }, 1126},
      {"simplex", 959, [](ENVIRONMENT& e) { e.Set(fld::DuplexEnable, 0); }, 0},
  };
  constexpr int kW = 40, kH = 36;
  for (const Case& c : cases) {
    ENVIRONMENT env = Record();
    c.set(env);
    ui_->env = env;
    HDC got = rh5k::platform::gdi::CreateSurfaceDC(kW, kH);
    HDC want = rh5k::platform::gdi::CreateSurfaceDC(kW, kH);
    const DRAWITEMSTRUCT item = Item(c.control, got, kW, kH);
    EXPECT_TRUE(DrawPreviewItem(nullptr, *ui_, item)) << c.name;
    const UINT centre = c.control >= 957 ? kDrawCentreY : 0;
    // The ninth argument is a second bitmap that goes with the icon. For control 504 two icons
    // share one: 1014 + 2 and 1015 + 1 give 1016, 1017 + 2 and 1018 + 1 give 1019. For the others
    // it is the next id, such as 1119 for 1118.
    if (c.image) Util_DrawBitmapFunc(ui_, nullptr, kW, kH, c.image, want, 0, 0, c.image + (c.control == 504 ? 2 - (c.image - 1014) % 3 : 1), 0, 100, centre);
    const auto& g = rh5k::platform::gdi::SurfaceOf(got)->pixels;
    EXPECT_TRUE(g == rh5k::platform::gdi::SurfaceOf(want)->pixels) << c.name;
    // Keeps two empty surfaces from passing as a matching icon: the result must be all white
    // exactly when the case expects a blank.
    EXPECT_EQ(std::count(g.begin(), g.end(), kWhite) == kW * kH, c.image == 0) << c.name;
    DeleteDC(got);
    DeleteDC(want);
  }
}

TEST_F(Preview, SheetPagesDrawTheirPreviewAndPaperText) {
  ENVIRONMENT env = Record(1, 1);
  dlg::Sheet sheet;
  ui_->env = env;
  // The dialog model's sheet stands in for the system's property sheet host, and UI_PropSheets
  // adds its pages to it through this callback.
  ui_->pfnComPropSheet = &dlg::Sheet::ComPropSheet;
  ui_->hComPropSheet = &sheet;
  ASSERT_TRUE(UI_PropSheets(ui_));
  ASSERT_EQ(sheet.PageCount(), 6u);
  for (std::size_t i = 0; i < sheet.PageCount(); ++i) {
    dlg::Dialog& page = sheet.Page(i);
    const std::vector<std::uint32_t> preview = page.Paint(kIdPreview, kSide, kSide);
    ASSERT_EQ(preview.size(), static_cast<std::size_t>(kSide * kSide)) << i;
    // Row 76, column 40 is a pixel on the sheet's left outline, so each page has drawn the preview
    // from the same record.
    EXPECT_EQ(preview[static_cast<std::size_t>(kPortrait.y + 50) * kSide + kPortrait.x], kBlack) << i;
    const Surface text = page.PaintSurface(kIdPaperText, 150, 20);
    ASSERT_EQ(text.texts.size(), 1u) << i;
    EXPECT_EQ(text.texts[0].text, "21.00 x 29.70 cm");
    EXPECT_EQ(text.texts[0].colour, 0x0000FFu);
    EXPECT_GT(text.texts[0].x, 0);  // centred
  }
  // An id that no item of the page has paints nothing and gives an empty result.
  EXPECT_TRUE(sheet.Page(0).Paint(12345, 10, 10).empty());
}

TEST_F(Preview, DevicePageDrawsThePrinterAndItsLines) {
  const PageDef& device = DevicePage();
  // The device page is opened on its own, without a sheet, so its description is filled in by
  // hand. The item array stays owned by the page definition, and lParam hands the dialog procedure
  // its UIDATA.
  PROPSHEETPAGE description{};
  description.dwSize = sizeof(PROPSHEETPAGE);
  description.dialogId = device.dialogId;
  description.pfnDlgProc = device.proc;
  description.lParam = reinterpret_cast<LPARAM>(ui_);
  description.pItems = device.items.data();
  description.cItems = static_cast<UINT>(device.items.size());
  dlg::Dialog page(nullptr, description);
  page.Init();
  const std::vector<std::uint32_t> picture = page.Paint(kIdDeviceBitmap, 128, 96);
  EXPECT_GT(std::count_if(picture.begin(), picture.end(), [](std::uint32_t p) { return p != kWhite; }), 500);
  struct Case {
    int id;
    const char* text;
  };
  for (const Case& c : {Case{kIdDeviceVersion, "Version: 1, 0, 0, 3"}, Case{kIdDeviceKind, "GDI Printer Driver"}}) {
    const Surface s = page.PaintSurface(c.id, 200, 20);
    ASSERT_EQ(s.texts.size(), 1u) << c.text;
    EXPECT_EQ(s.texts[0].text, c.text);
    EXPECT_EQ(s.texts[0].colour, kBlack);
    EXPECT_GT(Count(s, kBlack), 20) << c.text;
  }
  EXPECT_EQ(page.PaintSurface(kIdDeviceNote, 200, 20).texts.size(), 1u);
}

TEST_F(Preview, BitmapsAreMadeOnceAndFreedAtUnload) {
  // Empties the cache first, so the counts below start from zero whatever was drawn earlier.
  ovUnloadDll();
  EXPECT_EQ(CachedBitmapCount(), 0);
  HGDIOBJ sheet = CachedBitmap(kBmpSheetPortrait);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(CachedBitmap(kBmpSheetPortrait), sheet);
  SIZE size{};
  ASSERT_TRUE(GetBitmapSize(sheet, &size));
  EXPECT_EQ(size.cx, 72);
  EXPECT_EQ(size.cy, 102);
  ASSERT_TRUE(GetBitmapSize(CachedBitmap(1010), &size));
  EXPECT_EQ(size.cx, 102);  // two portrait pages turn the sheet
  EXPECT_EQ(CachedBitmap(999), nullptr);
  EXPECT_EQ(CachedBitmap(1100), nullptr);
  // Asking for 1009 twice made one bitmap and 1010 the second. The two ids without a bitmap
  // returned null and left no entry.
  EXPECT_EQ(CachedBitmapCount(), 2);
  ovUnloadDll();
  EXPECT_EQ(CachedBitmapCount(), 0);
}

}  // namespace
}  // namespace rh5k::ui::test
