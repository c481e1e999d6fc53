// The fax cover page: what is drawn for each "str.ini" setting and how the
// message body of "cover.ini" is read, checked on a recording context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/text_canvas.h"
#include "platform/profile.h"
#include "statusmon/fax_cover.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using imaging::text::DrawnText;
using imaging::text::MemoryDC;

// Draws the cover page into a bitmap in memory and looks at it in two ways: the list of recorded
// texts with their positions, and the count of black pixels. The settings come from str_ and the
// message body from cover_, so a test writes these files before it calls Draw.
class FaxCoverTest : public RootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FAX_GetPathName(str_, kFaxFileStr));
    ASSERT_TRUE(FAX_GetPathName(cover_, kFaxFileCover));
  }
  void Data(const char* key, const char* value) {
    platform::WritePrivateProfileString("DataForSM", key, value, str_);
  }
  // The body as UTF-16LE with its byte-order mark.
  void Body(const std::u16string& text) {
    std::ofstream out(cover_, std::ios::binary);
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    // Low byte first, whatever the byte order of the machine: the letter F goes out as 46 00.
    for (char16_t u : text) out.put(static_cast<char>(u & 0xFF)).put(static_cast<char>(u >> 8));
  }
  std::vector<DrawnText> Draw() {
    std::vector<DrawnText> drawn;
    dc_.record = &drawn;
    WmForFax(dc_, RECTL{0, 0, dc_.width(), dc_.height()});
    // The context outlives this call but the vector is local, so the pointer is cleared before the
    // return.
    dc_.record = nullptr;
    return drawn;
  }
  static std::vector<std::string> Texts(const std::vector<DrawnText>& drawn) {
    std::vector<std::string> texts;
    for (const DrawnText& d : drawn) texts.push_back(d.text);
    return texts;
  }
  std::size_t Black() const { return dc_.CountBlack(RECTL{0, 0, dc_.width(), dc_.height()}); }

  std::string str_, cover_;
  // Large enough for the positions tested: the body starts at (350, 2560) in 600-dpi units, which
  // is pixel (119, 836) at 204 x 196 dpi.
  MemoryDC dc_{2000, 2400};
};

TEST_F(FaxCoverTest, LetterPaperDrawsNothing) {
  Data("enableCoverPage", "1");
  Data("PaperSize", "1");
  EXPECT_TRUE(Draw().empty());
  // Lines and filled areas are not in the list of texts, so the pixels are counted too.
  EXPECT_EQ(Black(), 0u);
}

TEST_F(FaxCoverTest, MissingSenderKeysPrintNothingAndLabelsTheirKeys) {
  Data("enableCoverPage", "1");
  Data("PaperSize", "9");
  // Only this label gets a text. It is drawn as "From", while COM, DEP and the others fall back to
  // the names of their keys.
  platform::WritePrivateProfileString("SMTextOut", "FROM", "From", str_);
  const std::vector<DrawnText> drawn = Draw();
  const std::vector<std::string> texts = Texts(drawn);
  // Must be an ASSERT, since begin() + 12 below would run past the end of a shorter list.
  ASSERT_GE(texts.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(texts.begin(), texts.begin() + 12),
              ::testing::ElementsAre("FAX", "From", "nothing", "COM", "nothing", "DEP", "nothing",
                                     "TEL", "nothing", "FAX", "nothing", "MESG"));
  // The sender's name at (1000, 805) in 600-dpi units lands at fax pixels.
  EXPECT_EQ(drawn[2].x, 1000 * 204 / 600);
  // The division drops the fraction: 157780 / 600 gives 262, not 263. The drawing code has to cut
  // in the same way to hit this pixel.
  EXPECT_EQ(drawn[2].y, 805 * 196 / 600);
  EXPECT_GT(Black(), 0u);
}

TEST_F(FaxCoverTest, LastBodyLineWithoutLineEndIsDrawn) {
  Data("enableCoverPage", "1");
  Data("PaperSize", "9");
  Body(u"First line\r\nLast line");
  const std::vector<DrawnText> drawn = Draw();
  // Twelve labels and sender texts come first, then the two body lines, which is why the body is
  // taken from the end of the list.
  ASSERT_GE(drawn.size(), 14u);
  const DrawnText& first = drawn[drawn.size() - 2];
  const DrawnText& last = drawn.back();
  EXPECT_EQ(first.text, "First line\r\n");
  EXPECT_EQ(first.y, 2560 * 196 / 600);
  EXPECT_EQ(last.text, "Last line");
  EXPECT_EQ(last.x, 350 * 204 / 600);
  // The line step is 200 units on this paper and is added before the scaling: 2760 * 196 / 600 =
  // 901, which is 65 pixels below the first line at 836.
  EXPECT_EQ(last.y, (2560 + 200) * 196 / 600);
}

TEST_F(FaxCoverTest, BodyLineLongerThanTheBufferGoesOnOnTheNextLine) {
  Data("enableCoverPage", "1");
  Data("PaperSize", "8");
  Body(std::u16string(1500, u'x'));
  const std::vector<DrawnText> drawn = Draw();
  ASSERT_GE(drawn.size(), 2u);
  // The cut may fall anywhere, but the two pieces together must hold all 1500 characters.
  EXPECT_EQ(drawn[drawn.size() - 2].text.size() + drawn.back().text.size(), 1500u);
  // The step is 275 units on this paper. Both positions are scaled before they are subtracted, 926
  // - 836 = 90; scaling the step alone would give 89.
  EXPECT_EQ(drawn.back().y - drawn[drawn.size() - 2].y, (2560 + 275) * 196 / 600 - 2560 * 196 / 600);
}

TEST_F(FaxCoverTest, MissingBodyIsCreatedEmpty) {
  Data("enableCoverPage", "1");
  Data("PaperSize", "12");
  EXPECT_EQ(Texts(Draw()).size(), 12u);  // the labels and sender texts only
  std::ifstream in(cover_, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, "\xFF\xFE");
}

TEST_F(FaxCoverTest, SenderLineOnly) {
  // No paper size is written here, so this setting draws its line without one.
  Data("enableCoverPage", "2");
  platform::WritePrivateProfileString("SenderInformation", "Name", "Ann", str_);
  const std::vector<DrawnText> drawn = Draw();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "From:Ann");
  EXPECT_EQ(drawn[0].x, 20 * 204 / 600);
  EXPECT_GT(Black(), 0u);
}

TEST_F(FaxCoverTest, OtherSettingDrawsNothing) {
  Data("enableCoverPage", "3");
  // Paper 9 gives a full page with setting 1, so it is the setting 3 alone that keeps this page
  // empty.
  Data("PaperSize", "9");
  EXPECT_TRUE(Draw().empty());
}

}  // namespace
}  // namespace rh5k::test
