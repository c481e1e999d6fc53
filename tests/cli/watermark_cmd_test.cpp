// rh5k watermark over the watermark store.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "hosts/cli/command.h"
#include "imaging/bmp_format.h"
#include "imaging/wm_store.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/command_run.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

using ::testing::HasSubstr;
using Result = rh5k::test::CommandResult;

// Puts the command word in front, so the tests write only the action and its arguments. The list
// is taken by value, and the caller's copy stays as it was.
Result Wm(std::vector<std::string> args) {
  args.insert(args.begin(), "watermark");
  return rh5k::test::RunCommand(Main, args);
}

// Each test gets the path of the watermark store and a small real bitmap. The tests change the
// store mostly through the command and then read its raw keys, so they check the stored format as
// well as the printed text.
class WatermarkCommand : public rh5k::test::RootTest {
 protected:
  std::string store_;
  std::string picture_;

  void SetUp() override {
    // Existing Unicode files spare the path lookups their wait for one.
    const std::string docs = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
    for (const char* name : {"/wmTanu4k.ini", "/Tanu4k.ini"}) std::ofstream(docs + name) << "\xFF\xFE";
    // Asked for only after the files above exist; otherwise the lookup would wait for them.
    ASSERT_TRUE(MISC_GetPathName(store_, kMaxPathChars, kFileWatermarkList | kBaseCommonDocuments));
    picture_ = root_.file("stamp.bmp");
    iBitmap bitmap;
    // It has to be a picture that can be read: add-image makes a trial conversion before it stores
    // the entry.
    ASSERT_EQ(iBitmap_CreateBMP(bitmap, picture_, 8, 600, 4, 4), 1);
  }
  // Tells two states apart: a key that was never written gives "<missing>", while a slot written
  // empty gives "".
  std::string Value(const std::string& section, const std::string& key) {
    std::string out;
    rh5k::platform::GetPrivateProfileString(section, key, "<missing>", out, 1024, store_);
    return out;
  }
  void Ok(std::vector<std::string> args) {
    const Result r = Wm(args);
    // ASSERT leaves only this helper, not the test that called it; the test goes on with its next
    // line.
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(WatermarkCommand, AddListAndRemove) {
  Result r = Wm({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "no watermarks stored\n");

  // Both ways of giving a value are used here, "--font=Times" and "--size 36".
  r = Wm({"add-text", "Secret", "TOP SECRET", "--shade", "40", "--font=Times", "--size", "36",
          "--bold", "--italic", "--angle", "0", "--repeat"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("added text"));
  EXPECT_EQ(Value("Item1", "Name"), "Secret");
  // After the text come shade 40, the font, size 36, then 3 for bold and italic together, angle 0,
  // and 1 for repeated. The Draft entry below shows the defaults: shade 60, Arial 72, 0 for
  // regular, angle 45, 0 for once.
  EXPECT_EQ(Value("Item1", "Watermark"), "|0|TOP SECRET|40|Times|36|3|0|1");
  // This counts slots and not stored watermarks: it is 20 with a single entry present.
  EXPECT_EQ(Value("Watermarks", "NumberOfItems"), "20");
  Ok({"add-text", "Draft", "DRAFT"});
  EXPECT_EQ(Value("Item2", "Watermark"), "|0|DRAFT|60|Arial|72|0|45|0");

  // The picture is passed relative to the current directory, to show that the command makes the
  // path absolute before storing it.
  const std::string relative =
      std::filesystem::relative(picture_, std::filesystem::current_path()).string();
  Ok({"add-image", "Stamp", relative, "--density", "3", "--size", "fit", "--position",
      "bottom-right"});
  EXPECT_EQ(Value("OverlayItem1", "FullPathName"), "|0|" + picture_ + "|3||2|8|0|100||0|0")
      << "the path is stored absolute";
  const std::string temp = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the trial conversion's file is left in " << temp;
  Ok({"add-image", "Draft", picture_});  // a name may stand in both lists

  r = Wm({"list"});
  ASSERT_EQ(r.status, 0);
  // Texts come before images, and each list keeps the order in which its entries were added. The
  // second image shows the defaults: density 1, own size, top-left.
  EXPECT_EQ(r.out,
            "text   \"Secret\"  \"TOP SECRET\"  shade 40, Times 36, bold italic, angle 0, repeated\n"
            "text   \"Draft\"  \"DRAFT\"  shade 60, Arial 72, regular, angle 45, once\n"
            "image  \"Stamp\"  \"" + picture_ + "\"  density 3, fit to page, bottom-right\n"
            "image  \"Draft\"  \"" + picture_ + "\"  density 1, own size, top-left\n");
  r = Wm({"list", "--json"});
  ASSERT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("{\"kind\": \"text\", \"name\": \"Secret\", \"text\": \"TOP SECRET\", "
                               "\"shade\": 40, \"font\": \"Times\", \"size\": 36, \"bold\": true, "
                               "\"italic\": true, \"angle\": 0, \"repeat\": true}"));
  EXPECT_THAT(r.out, HasSubstr("\"picture\": \"" + picture_ +
                               "\", \"density\": 3, \"size\": \"fit\", \"position\": \"bottom-right\"}"));

  // Draft now stands in both lists, so --image picks the one to remove; the text entry must stay.
  r = Wm({"remove", "Draft", "--image"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("removed image"));
  // Empty and not "<missing>": the freed slot is still written, with an empty name.
  EXPECT_EQ(Value("OverlayItem2", "Name"), "");
  EXPECT_EQ(Value("Item2", "Name"), "Draft");
  // Secret is found without naming a list, since only the text list has it.
  r = Wm({"remove", "Secret"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Later entries move down to fill the gap: Draft goes from slot 2 to slot 1, and slot 2 is left
  // empty.
  EXPECT_EQ(Value("Item1", "Name"), "Draft") << "the list closes up";
  EXPECT_EQ(Value("Item2", "Name"), "");

  TyWM entry;
  // Reads the entries back through the store's own lookup, which takes the name, the text or
  // picture path, and the kind.
  EXPECT_TRUE(WM_ReadWMFromName("Draft", "DRAFT", kWMKindText, entry));
  EXPECT_TRUE(WM_ReadWMFromName("Stamp", picture_, kWMKindImage, entry));
}

TEST_F(WatermarkCommand, RefusesWhatTheStoreCannotHold) {
  // Stored first so that the duplicate case has something to meet, and so that the end of the test
  // can show that nothing was added to it.
  Ok({"add-text", "Draft", "DRAFT"});
  std::ofstream(root_.file("notes.txt")) << "not a picture";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The first row differs from the stored name only in case and still counts as a duplicate. The
  // length rows are one past the limit: 64 for a name of at most 63, 260 for a text of at most
  // 259, 32 for a font name of at most 31. The '|' is refused because it parts the fields of a
  // stored entry. The empty list at the end runs the command with no action.
  const std::vector<Case> cases = {
      {{"add-text", "draft", "other"}, "a text watermark named \"Draft\" exists"},
      {{"add-text", std::string(64, 'n'), "t"}, "64 characters, at most 63"},
      {{"add-text", "", "t"}, "the name is empty"},
      {{"add-text", "a|b", "t"}, "may not hold '|'"},
      {{"add-text", " padded", "t"}, "blank"},
      {{"add-text", "n", "t|x"}, "may not hold '|'"},
      {{"add-text", "n", "line\nbreak"}, "control character"},
      {{"add-text", "n", std::string(260, 't')}, "260 characters, at most 259"},
      {{"add-text", "n", "t", "--shade", "50"}, "--shade takes 20, 40, 60, 80 or 100"},
      {{"add-text", "n", "t", "--size", "300"}, "--size takes a whole number from 1 to 288"},
      {{"add-text", "n", "t", "--angle", "361"}, "--angle"},
      {{"add-text", "n", "t", "--font", std::string(32, 'f')}, "at most 31"},
      {{"add-text", "n", "t", "--position", "top"}, "unknown option '--position'"},
      {{"add-text", "n"}, "expects NAME and TEXT"},
      {{"add-image", "P", root_.file("missing.png")}, "no picture file"},
      {{"add-image", "P", root_.file("notes.txt")}, "cannot read"},
      {{"add-image", "P", picture_, "--density", "5"}, "from 0 to 4"},
      {{"add-image", "P", picture_, "--size", "huge"}, "own tile fit"},
      {{"add-image", "P", picture_, "--position", "middle"}, "top-left"},
      {{"remove", "Nothing"}, "no watermark named \"Nothing\""},
      {{"remove", "Draft", "--image"}, "no image watermark named"},
      {{"remove", "Draft", "--text", "--image"}, "exclude each other"},
      {{"frobnicate"}, "unknown action"},
      {{}, "usage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = Wm(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
  }
  // Draft is still alone. Item2 exists but is empty, because saving the text list writes its
  // unused slots too; the image list was never saved, so its key is missing altogether.
  EXPECT_EQ(Value("Item1", "Name"), "Draft");
  EXPECT_EQ(Value("Item2", "Name"), "");
  EXPECT_EQ(Value("OverlayItem1", "Name"), "<missing>");
}

TEST_F(WatermarkCommand, FullListsRefuseMore) {
  // Both lists are filled directly through the store, leaving just the refusal to the command.
  for (int kind : {kWMKindText, kWMKindImage}) {
    const int slots = kind == kWMKindText ? kTextWMSlots : kImageWMSlots;
    std::vector<TyWM> list(slots, WM_DefaultEntry(kind));
    // Slot 0 holds no watermark, so counting starts at 1: 20 text slots take 19 entries. That is
    // why the messages below say 19 and 9.
    for (int n = 1; n < slots; ++n) {
      list[n].valid = 1;
      list[n].szName = "W" + std::to_string(n);
      list[n].szString = kind == kWMKindText ? "t" : picture_;
    }
    ASSERT_TRUE(WM_SaveWM(kind, list));
  }
  Result r = Wm({"add-text", "T20", "t"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_THAT(r.err, HasSubstr("the text list is full (19 watermarks)"));
  r = Wm({"add-image", "P10", picture_});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_THAT(r.err, HasSubstr("the image list is full (9 watermarks)"));
  EXPECT_EQ(Value("Item19", "Name"), "W19");
  EXPECT_EQ(Value("OverlayItem9", "Name"), "W9");

  // Removing W1 moves W2 to W19 down into slots 1 to 18, and the new entry takes the freed slot
  // 19.
  Ok({"remove", "W1"});
  Ok({"add-text", "T20", "t"});
  EXPECT_EQ(Value("Item19", "Name"), "T20");
}

TEST_F(WatermarkCommand, ListKeepsControlCharactersOffTheTerminal) {
  // Written past the command, because add-text refuses control characters; a store filled by other
  // means may still hold them.
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Item1", "Name", "Red\x1b[31m", store_));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Item1", "Watermark", "|0|x\x07|60|Arial|72|0|45|0", store_));
  Result r = Wm({"list"});
  // In the plain list each control character becomes one '?', and the printable rest of the
  // sequence stays.
  EXPECT_EQ(r.out, "text   \"Red?[31m\"  \"x?\"  shade 60, Arial 72, regular, angle 45, once\n");
  r = Wm({"list", "--json"});
  EXPECT_THAT(r.out, HasSubstr("\"name\": \"Red\\u001b[31m\", \"text\": \"x\\u0007\""));
}

TEST_F(WatermarkCommand, EveryFormAnswersHelp) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"list", "--help"},
                                             {"add-text", "-h"},
                                             {"add-image", "--help"},
                                             {"remove", "--help"}}) {
    const Result r = Wm(args);
    EXPECT_EQ(r.status, 0);
    // The line about add-image is expected from each form, so the actions share one help text
    // instead of having their own.
    EXPECT_THAT(r.out, HasSubstr("rh5k watermark add-image NAME PICTURE"));
  }
  const Result top = rh5k::test::RunCommand(Main, {"--help"});
  EXPECT_THAT(top.out, HasSubstr("watermark   list, add and remove"));
}

}  // namespace
}  // namespace rh5k::cli
