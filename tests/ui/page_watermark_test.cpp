// The Watermarks page and its two dialogs, clicked through the dialog model:
// adding, editing and removing entries, what is stored on OK and forgotten on
// Cancel, the enabling rules and the open-file dialog.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "platform/dialog_model.h"
#include "platform/font_match.h"
#include "ui/module_state.h"
#include "ui/page_watermark.h"
#include "ui/sheets.h"
#include "ui/wm_dialog_common.h"
#include "ui/wm_image_dialog.h"
#include "ui/wm_text_dialog.h"
#include "ui_fixture.h"

namespace rh5k::ui::test {
namespace {

namespace fld = rh5k::settings::fld;
namespace dlg = rh5k::platform::dlg;

// Position of the page in the sheet, counted from 0. Open checks the dialog id after activating
// it, so a changed page order shows up there.
constexpr std::size_t kWatermarkPage = 3;

// Inside the fixture this name is hidden by the member function Record, so the tests loop over
// kRecords with auto.
struct Record {
  const char* name;
  bool twinColor;
};
// Two-colour printing is on by default; the choice must not depend on it.
constexpr Record kRecords[] = {{"two-colour", true}, {"bi-level", false}};

// Holds a queue of scripted answers for the modal dialogs. A click on the page opens a dialog
// within the same call, so a test must queue the answer before it calls Open; answers are used up
// in the order they were queued.
class WatermarkPage : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetModuleForTesting();
    dlg::ClearMessages();
    dlg::SetDialogUser([this](dlg::Dialog& d) {
      ++dialogsOpened_;
      if (answers_.empty()) return;  // left open: the model cancels
      // Moved out and popped before it runs, so the callable does not depend on its place in the
      // queue while it works the dialog.
      auto answer = std::move(answers_.front());
      answers_.pop_front();
      answer(d);
    });
  }
  // The dialog handler holds this fixture and a file chooser may hold locals of the finished test
  // by reference, so both are removed before they could be called again.
  void TearDown() override {
    dlg::SetDialogUser(nullptr);
    dlg::SetFileChooser(nullptr);
    dlg::ClearMessages();
    ResetModuleForTesting();
  }
  static ENVIRONMENT Record(bool twinColor) {
    ENVIRONMENT env = Defaults();
    env.Set(fld::TwinColorEnable, twinColor ? 1 : 0);
    return env;
  }
  // Opens the document sheets on `in`, shows the Watermarks page to `act`,
  // then presses OK (or Cancel); the output record.
  ENVIRONMENT Open(const ENVIRONMENT& in, const std::function<void(dlg::Dialog&)>& act, bool ok = true) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = 48;
    header.hPrinter = printer();
    header.pszPrinterName = kPrinter;
    header.pdmIn = in.bytes().data();
    // The sheet writes its result into this zeroed buffer, which is separate from the caller's
    // input record.
    std::vector<BYTE> out(kEnvironmentSize, 0);
    header.pdmOut = out.data();
    header.cbOut = kEnvironmentSize;
    header.fMode = DM_COPY;
    DWORD result = 0;
    dlg::RunPropertySheet(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
                          [&](dlg::Sheet& s) {
                            // This does not stop on failure, so the dialog id is checked as well
                            // before the page goes to the test.
                            EXPECT_TRUE(s.Activate(kWatermarkPage));
                            dlg::Dialog& page = *s.ActivePage();
                            EXPECT_EQ(page.dialogId(), kDlgWatermark);
                            if (act) act(page);
                            if (ok) EXPECT_TRUE(s.Ok());
                            else s.Cancel();
                          },
                          &result);
    ENVIRONMENT env;
    // After Cancel the buffer is not read and the caller gets a default-constructed record, which
    // is why tests that cancel ignore the result.
    if (ok) std::copy(out.begin(), out.end(), env.bytes().begin());
    return env;
  }
  // The next modal dialogs' users, in order.
  void Answer(std::function<void(dlg::Dialog&)> answer) { answers_.push_back(std::move(answer)); }
  // The strings are captured by value, since the answer runs later, when a dialog opens, and the
  // arguments are gone by then.
  static std::function<void(dlg::Dialog&)> TextEntry(std::string name, std::string text) {
    return [name, text](dlg::Dialog& d) {
      ASSERT_EQ(d.dialogId(), 104);
      d.Type(kIdWmName, name);
      d.Type(kIdWmString, text);
      d.Click(IDOK);
    };
  }
  static std::vector<std::string> Lines(const dlg::Dialog& page, int id) {
    std::vector<std::string> lines;
    for (const auto& item : page.Item(id)->items) lines.push_back(item.text);
    return lines;
  }
  static bool Enabled(const dlg::Dialog& page, int id) { return page.Item(id)->enabled; }
  // Joins the name and text of the record's choice. With nothing chosen both are empty and the
  // result is "/".
  static std::string Choice(const UIDATA& ui) { return ui.env.GetText(fld::wmName) + "/" + ui.env.GetText(fld::wmString); }
  // For the sheet's pages, whose user data points to the UIDATA; it is not meant for the modal
  // dialogs.
  static UIDATA& Ui(dlg::Dialog& page) { return *reinterpret_cast<UIDATA*>(page.userData); }
  // Creates a file that has just the two signature letters of a bitmap: enough where a file must
  // exist, but no picture that can be drawn. The name is appended to the folder directly, so the
  // folder must end in a separator. The stream closes within its statement, so the file is
  // complete on return.
  std::string MakeFile(const std::string& name) {
    std::string folder;
    MISC_GetPathName(folder, kMaxPathChars, kBaseCommonDocuments | kFileDirectory);
    const std::string path = folder + name;
    std::ofstream(path) << "BM";
    return path;
  }

  std::deque<std::function<void(dlg::Dialog&)>> answers_;
  int dialogsOpened_ = 0;
};

// Follows one entry all the way: dialog, list, record, stored file and the next opening. The
// dialog's OK puts it in the list and the record; the sheet's OK stores it.
TEST_F(WatermarkPage, AddedTextWatermarkIsSavedAndChosenNextTime) {
  for (const auto& r : kRecords) {
    SCOPED_TRACE(r.name);
    // The round before has stored its "Draft" in this file; left there, the list would not start
    // with "(none)" alone.
    std::filesystem::remove(std::filesystem::path(Ini()).parent_path() / "wmTanu4k.ini");
    Answer([](dlg::Dialog& d) {
      EXPECT_EQ(d.title(), "Add a new Watermarks");
      EXPECT_EQ(d.Item(kIdWmSize)->text, "72");
      EXPECT_EQ(d.Item(kIdWmAngle)->text, "45");
      d.Type(kIdWmName, "Draft");
      d.Type(kIdWmString, "DRAFT");
      d.Select(kIdWmShading, 4);  // Darkest
      d.Click(IDOK);
    });
    const ENVIRONMENT out = Open(Record(r.twinColor), [](dlg::Dialog& page) {
      EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)"}));
      page.Click(kIdWmTextNew);
      EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)", "Draft"}));
      EXPECT_EQ(page.Item(kIdWmTextList)->selection, 1);
      EXPECT_EQ(Choice(Ui(page)), "Draft/DRAFT");
      EXPECT_TRUE(Enabled(page, kIdWmTextEdit));
    });
    EXPECT_EQ(out.GetText(fld::wmName), "Draft");
    EXPECT_EQ(out.GetText(fld::wmString), "DRAFT");
    EXPECT_EQ(out.Get(fld::WMBGEnable), kWMTypeText);

    std::array<TyWM, kTextWMSlots> stored;
    // The slots get default values first, so those that the stored file does not fill have defined
    // contents.
    stored.fill(WM_DefaultEntry(kWMKindText));
    int count = 0;
    ASSERT_TRUE(WM_ReadWaterMark(kWMKindText, stored, count));
    // Slot 0, the "(none)" line, is counted too, so one added entry makes 2.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stored[1].szName, "Draft");
    EXPECT_EQ(stored[1].wDensity, 100);

    // The next opening lists it and shows the record's choice selected.
    Open(out, [](dlg::Dialog& page) {
      EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)", "Draft"}));
      EXPECT_EQ(page.Item(kIdWmTextList)->selection, 1);
    }, false);
  }
}

// Entries are added to a list in memory first. The second opening must read the stored list again,
// or the cancelled "Draft" would still be shown.
TEST_F(WatermarkPage, CancelOnTheSheetForgetsAddedEntries) {
  Answer(TextEntry("Draft", "DRAFT"));
  Open(Record(true), [](dlg::Dialog& page) { page.Click(kIdWmTextNew); }, false);
  Open(Record(true), [](dlg::Dialog& page) {
    EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)"}));
  }, false);
}

TEST_F(WatermarkPage, SameNameAndTextIsRefusedExceptForTheEntryItself) {
  // Three answers for three clicks: New adds the entry, Edit changes its style, and the second New
  // is refused.
  Answer(TextEntry("Draft", "DRAFT"));
  // Editing the entry without renaming it: no message.
  Answer([](dlg::Dialog& d) {
    EXPECT_EQ(d.title(), "Edit a Watermarks");
    EXPECT_EQ(d.Item(kIdWmName)->text, "Draft");
    // Name and text stay as they are, so a comparison that did not leave out the entry being
    // edited would find the entry itself.
    d.Select(kIdWmStyle, 1);
    d.Click(IDOK);
  });
  // A second entry with the same name and text (case aside): the message, the dialog stays.
  Answer([](dlg::Dialog& d) {
    d.Type(kIdWmName, "draft");
    d.Type(kIdWmString, "Draft");
    d.Click(IDOK);
    EXPECT_FALSE(d.ended);
    ASSERT_EQ(dlg::Messages().size(), 1u);
    EXPECT_EQ(dlg::Messages().back().text, "Same name or contents already exists.");
    EXPECT_EQ(dlg::Messages().back().caption, "Watermarks");
    // The refused dialog is still open with its contents; Cancel ends it without adding a line.
    d.Click(IDCANCEL);
  });
  Open(Record(true), [](dlg::Dialog& page) {
    page.Click(kIdWmTextNew);
    page.Click(kIdWmTextEdit);
    EXPECT_TRUE(dlg::Messages().empty());
    EXPECT_EQ(Watermarks().text[1].wStyle, 1);
    page.Click(kIdWmTextNew);
    EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)", "Draft"}));
  }, false);
  // A click that opened no dialog would shift the answers by one; the count rules that out.
  EXPECT_EQ(dialogsOpened_, 3);
}

TEST_F(WatermarkPage, TextDialogRefusesWhatItCannotKeep) {
  struct Case {
    const char* name;
    std::string entryName, text;
    int focus;  // the edit OK sends the user back to
  };
  // Blanks and tabs do not count as contents. Each case leaves one field blank and fills the
  // other, so the focus shows which field was refused.
  const Case cases[] = {{"blank name", "  ", "DRAFT", kIdWmName}, {"blank text", "Draft", " \t", kIdWmString}};
  for (const Case& c : cases) {
    // The reference is to an element of cases, which lives until the end of the test, and the
    // answers run inside Open below.
    Answer([&c](dlg::Dialog& d) {
      d.Type(kIdWmName, c.entryName);
      d.Type(kIdWmString, c.text);
      d.Click(IDOK);
      // The answer returns with the dialog open; the model then cancels it, so neither of these
      // two rounds adds a line.
      EXPECT_FALSE(d.ended) << c.name;
      ASSERT_NE(d.focus, nullptr);
      EXPECT_EQ(d.focus->id, c.focus) << c.name;
    });
  }
  // A "|" typed into the text gives back the text before it.
  Answer([](dlg::Dialog& d) {
    d.Type(kIdWmName, "Secret");
    d.Type(kIdWmString, "Confidential");
    d.Type(kIdWmString, "Conf|idential");
    EXPECT_EQ(d.Item(kIdWmString)->text, "Confidential");
    // Typed key by key, just the "|" is refused and "Top" stays. Above, the text arrived as a
    // whole, so the whole of it was replaced by the earlier one.
    d.TypeKeys(kIdWmString, "Top|", false);
    EXPECT_EQ(d.Item(kIdWmString)->text, "Top");
    d.Type(kIdWmSize, "999");  // capped at 288
    d.Click(IDOK);
    EXPECT_TRUE(d.ended);
  });
  Open(Record(true), [](dlg::Dialog& page) {
    // Two clicks for the two refused cases, then a third for the entry that is accepted and takes
    // slot 1.
    page.Click(kIdWmTextNew);
    page.Click(kIdWmTextNew);
    EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)"}));
    page.Click(kIdWmTextNew);
    EXPECT_EQ(Watermarks().text[1].szString, "Top");
    EXPECT_EQ(Watermarks().text[1].wFontSize, 288);
  }, false);
}

TEST_F(WatermarkPage, RemovingTheOnlyEntrySelectsNone) {
  for (const auto& r : kRecords) {
    SCOPED_TRACE(r.name);
    Answer(TextEntry("Draft", "DRAFT"));
    const ENVIRONMENT out = Open(Record(r.twinColor), [](dlg::Dialog& page) {
      page.Click(kIdWmTextNew);
      // Makes sure that the entry was the choice, so the empty choice after the removal is a real
      // change.
      EXPECT_EQ(Choice(Ui(page)), "Draft/DRAFT");
      page.Click(kIdWmTextRemove);
      EXPECT_EQ(Lines(page, kIdWmTextList), (std::vector<std::string>{"(none)"}));
      // With no other entry to move to, the selection goes to "(none)", which can be neither
      // edited nor removed.
      EXPECT_EQ(page.Item(kIdWmTextList)->selection, 0);
      EXPECT_EQ(Choice(Ui(page)), "/");
      EXPECT_FALSE(Enabled(page, kIdWmTextEdit));
      EXPECT_FALSE(Enabled(page, kIdWmTextRemove));
    });
    // The record must not go on naming an entry that no longer exists.
    EXPECT_EQ(out.GetText(fld::wmName), "");
    EXPECT_EQ(out.GetText(fld::wmString), "");
  }
}

// The mode decides which list and New button can be used. Edit and Remove also need a selected
// entry, so here they stay disabled in both modes.
TEST_F(WatermarkPage, ChosenModeEnablesOnlyItsList) {
  struct Case {
    const char* name;
    int click;
    DWORD mode;
  };
  // With the image mode first, the text case also shows that the text list and its button are
  // enabled again.
  const Case cases[] = {{"image", kIdWmImageMode, kWMTypeImage}, {"text", kIdWmTextMode, kWMTypeText}};
  Open(Record(true), [&cases](dlg::Dialog& page) {
    for (const Case& c : cases) {
      page.Click(c.click);
      const bool text = c.mode == kWMTypeText;
      EXPECT_EQ(Ui(page).env.Get(fld::WMBGEnable), c.mode) << c.name;
      for (int id : {kIdWmTextList, kIdWmTextNew}) EXPECT_EQ(Enabled(page, id), text) << c.name << " " << id;
      for (int id : {kIdWmImageList, kIdWmImageNew}) EXPECT_EQ(Enabled(page, id), !text) << c.name << " " << id;
      for (int id : {kIdWmTextEdit, kIdWmTextRemove, kIdWmImageEdit, kIdWmImageRemove})
        EXPECT_FALSE(Enabled(page, id)) << c.name << " " << id << ": (none) is selected";
    }
  });
}

TEST_F(WatermarkPage, FullListsOfferNoNewEntry) {
  std::array<TyWM, kTextWMSlots> text;
  text.fill(WM_DefaultEntry(kWMKindText));
  // Slot 0 stays at its default as the "(none)" line, so filling starts at 1.
  for (int slot = 1; slot < kTextWMSlots; ++slot) {
    text[slot].valid = 1;
    text[slot].szName = "T" + std::to_string(slot);
    text[slot].szString = "text " + std::to_string(slot);
  }
  std::array<TyWM, kImageWMSlots> image;
  image.fill(WM_DefaultEntry(kWMKindImage));
  const std::string picture = MakeFile("logo.bmp");
  for (int slot = 1; slot < kImageWMSlots; ++slot) {
    image[slot].valid = 1;
    image[slot].szName = "I" + std::to_string(slot);
    image[slot].szString = picture;
  }
  // Both lists are stored before the sheets open, because the page takes its entries from the
  // store.
  ASSERT_TRUE(WM_SaveWM(kWMKindText, text));
  ASSERT_TRUE(WM_SaveWM(kWMKindImage, image));
  for (const auto& r : kRecords) {
    SCOPED_TRACE(r.name);
    ENVIRONMENT in = Record(r.twinColor);
    in.Set(fld::WMBGEnable, kWMTypeImage);
    in.SetText(fld::wmName, "I4");
    in.SetText(fld::wmString, picture);
    Open(in, [](dlg::Dialog& page) {
      EXPECT_EQ(page.Item(kIdWmTextList)->items.size(), 20u);
      EXPECT_EQ(page.Item(kIdWmImageList)->items.size(), 10u);
      EXPECT_EQ(page.Item(kIdWmImageList)->selection, 4) << "the record's choice";
      EXPECT_FALSE(Enabled(page, kIdWmImageNew));
      EXPECT_TRUE(Enabled(page, kIdWmImageRemove));
      page.Click(kIdWmImageRemove);
      EXPECT_TRUE(Enabled(page, kIdWmImageNew)) << "a slot is free again";
      EXPECT_EQ(page.Item(kIdWmImageList)->selection, 4) << "the line that took its place";
      EXPECT_EQ(Choice(Ui(page)), "I5/" + Watermarks().image[5].szString);
      page.Click(kIdWmTextMode);
      // Removing an image frees no text slot: each list has its own limit.
      EXPECT_FALSE(Enabled(page, kIdWmTextNew));
    }, false);
  }
}

// The record's choice is matched by name and text with case counting, unlike the test for
// duplicates, which ignores it. "Draft" with "draft" therefore does not find the stored "DRAFT".
TEST_F(WatermarkPage, RecordNamingAnotherTextChoosesNone) {
  Answer(TextEntry("Draft", "DRAFT"));
  Open(Record(true), [](dlg::Dialog& page) { page.Click(kIdWmTextNew); });
  ENVIRONMENT in = Record(true);
  in.SetText(fld::wmName, "Draft");
  in.SetText(fld::wmString, "draft");  // the same name, another text
  const ENVIRONMENT out = Open(in, [](dlg::Dialog& page) {
    EXPECT_EQ(page.Item(kIdWmTextList)->selection, 0);
  });
  // The unmatched name is dropped from the record on OK.
  EXPECT_EQ(out.GetText(fld::wmName), "");
}

TEST_F(WatermarkPage, FirstPageOnlySetsTheApplyValue) {
  for (const auto& r : kRecords) {
    SCOPED_TRACE(r.name);
    // The first opening sets the box. Its output is the input of the second, which must show the
    // box checked and then clears it, so both directions go through the record.
    ENVIRONMENT out = Open(Record(r.twinColor), [](dlg::Dialog& page) { page.Click(kIdWmFirstPage); });
    EXPECT_EQ(out.Get(fld::WMBGApply), kWMApplyFirstPage);
    out = Open(out, [](dlg::Dialog& page) {
      EXPECT_EQ(page.Item(kIdWmFirstPage)->checked, BST_CHECKED);
      page.Click(kIdWmFirstPage);
    });
    EXPECT_EQ(out.Get(fld::WMBGApply), kWMApplyEveryPage);
  }
}

TEST_F(WatermarkPage, ImageDialogChoosesAFileAndPlacesIt) {
  const std::string picture = MakeFile("logo.bmp");
  std::string commonDocuments;
  MISC_GetPathName(commonDocuments, kMaxPathChars, kBaseCommonDocuments | kFileDirectory);
  std::vector<dlg::FileRequest> requests;
  // Returns the same picture for each request and keeps the requests, so that their start folder
  // and filters can be compared after the sheets have closed.
  dlg::SetFileChooser([&](const dlg::FileRequest& request) -> std::optional<std::string> {
    requests.push_back(request);
    return picture;
  });
  Answer([](dlg::Dialog& d) {
    ASSERT_EQ(d.dialogId(), 106);
    EXPECT_EQ(d.title(), "Add a new Watermarks");
    d.Type(kIdWmName, "Logo");
    // The name is filled in by now, so what holds the dialog open is the picture that has not been
    // chosen.
    d.Click(IDOK);
    EXPECT_FALSE(d.ended) << "no picture yet";
    d.Click(kIdWmSpecify);
    // The path goes to the working copy in module state and is shown from there.
    EXPECT_EQ(d.Item(kIdWmString)->text, Watermarks().working.szString);
    // Sizes in the order own size, shrink to page, tile: tile fixes the position.
    EXPECT_EQ(Lines(d, kIdWmResize), (std::vector<std::string>{"Actual Size", "Shrink to page", "Tile"}));
    d.Select(kIdWmResize, 2);
    EXPECT_FALSE(d.Item(kIdWmPosition)->enabled);
    // Going back from tile to shrink must make the position usable again; the position selected
    // next is the one that is stored.
    d.Select(kIdWmResize, 1);
    EXPECT_TRUE(d.Item(kIdWmPosition)->enabled);
    d.Select(kIdWmPosition, 8);
    d.Click(IDOK);
    EXPECT_TRUE(d.ended);
  });
  // Editing starts the file dialog in the picture's folder.
  Answer([](dlg::Dialog& d) {
    EXPECT_EQ(d.title(), "Edit a Watermarks");
    d.Click(kIdWmSpecify);
    // The file dialog has been asked by now, which is what this round is for; Cancel keeps the
    // entry as it was added.
    d.Click(IDCANCEL);
  });
  const ENVIRONMENT out = Open(Record(false), [](dlg::Dialog& page) {
    // The image list's New button is disabled in text mode, so the mode has to be chosen first.
    page.Click(kIdWmImageMode);
    page.Click(kIdWmImageNew);
    page.Click(kIdWmImageEdit);
  });
  EXPECT_EQ(out.Get(fld::WMBGEnable), kWMTypeImage);
  EXPECT_EQ(out.GetText(fld::wmName), "Logo");
  EXPECT_EQ(out.GetText(fld::wmString), picture);
  std::array<TyWM, kImageWMSlots> stored;
  stored.fill(WM_DefaultEntry(kWMKindImage));
  int count = 0;
  WM_ReadWaterMark(kWMKindImage, stored, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stored[1].wResize(), kWMResizeFit);
  EXPECT_EQ(stored[1].wPosition(), 8);

  // One request for each click on the specify button. ASSERT is used because the lines below index
  // into the vector.
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"Image Files", "*.bmp;*.jpg;*.jpeg;*.tif;*.tiff"},
      {"BMP Files", "*.bmp"},
      {"JPEG Files", "*.jpg;*.jpeg"},
      {"TIF Files", "*.tif;*.tiff"}};
  EXPECT_EQ(requests[0].filters, filters);
  // Filter indexes in the Windows file dialog start at 1, so this is the first filter, the one
  // with all the image types.
  EXPECT_EQ(requests[0].filterIndex, 1u);
  EXPECT_EQ(requests[0].maxFile, 260u);
  const DWORD flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_LONGNAMES;
  // Masked, so that the dialog may set further flags without failing the test.
  EXPECT_EQ(requests[0].flags & flags, flags);
  // A new entry has no picture yet, so the first request starts in the common documents folder.
  EXPECT_EQ(std::filesystem::path(requests[0].initialDir), std::filesystem::path(commonDocuments).parent_path() /
                                                               std::filesystem::path(commonDocuments).filename());
  EXPECT_EQ(requests[1].initialDir, std::filesystem::path(picture).parent_path().string());
}

// A thumbnail file may go once its entry has been removed or given another picture, and the change
// has been confirmed in the dialog, if one opens, and on the sheet. A Cancel at either point must
// leave the file on disk.
TEST_F(WatermarkPage, ReplacedThumbnailsGoOnlyWithAnAppliedChange) {
  const std::string picture = MakeFile("logo.bmp");
  const std::string other = MakeFile("other.bmp");
  dlg::SetFileChooser([&](const dlg::FileRequest&) -> std::optional<std::string> { return other; });
  struct Case {
    const char* name;
    int button;        // on the page, with the entry selected
    bool confirm;      // OK in the dialog (when one opens)
    bool ok;           // OK on the sheet
    bool thumbnailKept;
  };
  // In the third case the sheet's OK is pressed after the dialog was cancelled: there is no change
  // to apply, so the file stays. The removal cases open no dialog, and confirm has no effect on
  // them.
  const Case cases[] = {
      {"removed, sheet cancelled", kIdWmImageRemove, false, false, true},
      {"removed, sheet OK", kIdWmImageRemove, false, true, false},
      {"new picture, dialog cancelled", kIdWmImageEdit, false, true, true},
      {"new picture, dialog OK", kIdWmImageEdit, true, true, false},
  };
  for (const Case& c : cases) {
    // Made anew for each case, since the case before may have deleted it.
    const std::string thumbnail = MakeFile("thumb.bmp");
    std::array<TyWM, kImageWMSlots> image;
    image.fill(WM_DefaultEntry(kWMKindImage));
    image[1].valid = 1;
    image[1].szName = "Logo";
    image[1].szString = picture;
    image[1].thumbnail = thumbnail;
    ASSERT_TRUE(WM_SaveWM(kWMKindImage, image));
    Answer([&c](dlg::Dialog& d) {
      d.Click(kIdWmSpecify);
      d.Click(c.confirm ? IDOK : IDCANCEL);
    });
    ENVIRONMENT in = Record(true);
    in.Set(fld::WMBGEnable, kWMTypeImage);
    Open(in, [&c](dlg::Dialog& page) {
      page.Select(kIdWmImageList, 1);
      page.Click(c.button);
    }, c.ok);
    // A removal does not use its queued answer, which would otherwise go to the dialog of a later
    // case.
    answers_.clear();
    // Checked after the sheet has closed, as the deletion waits for its OK.
    EXPECT_EQ(std::filesystem::exists(thumbnail), c.thumbnailKept) << c.name;
  }
}

TEST_F(WatermarkPage, TypefacesAreTheInstalledTrueTypeFamilies) {
  const std::vector<std::string> families = rh5k::platform::TrueTypeFamilies();
  EXPECT_TRUE(std::ranges::is_sorted(families));
  // Looking at neighbours is enough to find duplicates because the list is sorted.
  EXPECT_EQ(std::ranges::adjacent_find(families), families.end());
  ASSERT_NE(std::ranges::find(families, "Liberation Sans"), families.end());
  Answer([](dlg::Dialog& d) {
    const dlg::Control& faces = *d.Item(kIdWmFace);
    // ASSERT, since the selection is used as an index on the next line and would be negative with
    // nothing selected.
    ASSERT_GE(faces.selection, 0);
    EXPECT_EQ(faces.items[faces.selection].text, "Arial") << "the default face stays what is kept";
    // Looked up by text, because its line depends on the fonts that are installed.
    for (std::size_t i = 0; i < faces.items.size(); ++i)
      if (faces.items[i].text == "Liberation Sans") d.Select(kIdWmFace, static_cast<int>(i));
    d.Type(kIdWmName, "Draft");
    d.Type(kIdWmString, "DRAFT");
    d.Click(IDOK);
  });
  Open(Record(true), [](dlg::Dialog& page) {
    page.Click(kIdWmTextNew);
    EXPECT_EQ(Watermarks().text[1].face, "Liberation Sans");
  }, false);
}

}  // namespace
}  // namespace rh5k::ui::test
