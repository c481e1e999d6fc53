// The Watermarks tab of the Printing Preferences window over the built
// librh5000ui.so: its add dialog and its message shown as GTK dialogs over
// the window, typed into and pressed as a person would, the new entry listed
// on the tab and in the watermark store after OK.
#include <gtkmm.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "hosts/preferences/modal_dialogs.h"
#include "hosts/preferences/printing_preferences.h"
#include "hosts/preferences/sheet_runner.h"
#include "hosts/preferences/sheet_window.h"
#include "imaging/wm_store.h"
#include "platform/spooler.h"
#include "preferences_gtk/desktop.h"
#include "support/test_root.h"

namespace rh5k::preferences::test {
namespace {

namespace spool = rh5k::platform::spool;

constexpr int kWatermarkTab = 3;
// The tab's text list and its New button; the text dialog's name and text.
constexpr int kTextList = 651, kTextNew = 652;
constexpr int kName = 701, kText = 703;
// The picture choice: the tab's mode and New button, the dialog's Specify.
constexpr int kImageMode = 656, kImageNew = 670, kSpecify = 663;
constexpr const char* kAddTitle = "Add a new Watermarks";

class WatermarkDialogs : public DesktopQueueTest {
 protected:

  static std::vector<std::string> Rows(SheetWindow& w, int id) {
    std::vector<std::string> rows;
    auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(w.ControlWidget(kWatermarkTab, id));
    auto* viewport = scrolled ? dynamic_cast<Gtk::Viewport*>(scrolled->get_child()) : nullptr;
    auto* list = viewport ? dynamic_cast<Gtk::ListBox*>(viewport->get_child()) : nullptr;
    if (!list) return {"no list"};
    for (Gtk::Widget* row : list->get_children())
      if (auto* label = dynamic_cast<Gtk::Label*>(dynamic_cast<Gtk::ListBoxRow&>(*row).get_child()))
        rows.push_back(label->get_text());
    return rows;
  }
  // Types name and text into the shown text dialog as a person would: the
  // name confirmed with Enter, the text left in its field when OK is pressed.
  static void Fill(ModalDialog& d, const std::string& name, const std::string& text) {
    auto* nameEntry = dynamic_cast<Gtk::Entry*>(d.ControlWidget(kName));
    auto* textEntry = dynamic_cast<Gtk::Entry*>(d.ControlWidget(kText));
    ASSERT_NE(nameEntry, nullptr);
    ASSERT_NE(textEntry, nullptr);
    nameEntry->set_text(name);
    nameEntry->activate();
    textEntry->grab_focus();
    textEntry->set_text(text);
  }
  static Gtk::Button* Button(ModalDialog& d, int id) { return dynamic_cast<Gtk::Button*>(d.ControlWidget(id)); }
};

TEST_F(WatermarkDialogs, AddedInTheDialogIsListedAndStoredAndADuplicateIsRefused) {
  std::string addTitle;
  bool overWindow = false;
  std::string message, messageTitle;
  bool stayedOpen = false;
  std::vector<std::string> afterAdd, afterDuplicate;
  SetWindowShownHookForTesting([&](SheetWindow& w) {
    ASSERT_TRUE(PumpUntil([&] { return w.get_mapped(); }));
    ASSERT_TRUE(ShowTab(w, kWatermarkTab));
    auto* newButton = dynamic_cast<Gtk::Button*>(w.ControlWidget(kWatermarkTab, kTextNew));
    ASSERT_NE(newButton, nullptr);
    ASSERT_EQ(Rows(w, kTextList), (std::vector<std::string>{"(none)"}));

    When("the add dialog", [] { return ShownWindow<ModalDialog>(kAddTitle) != nullptr; }, [&] {
      ModalDialog& d = *ShownWindow<ModalDialog>(kAddTitle);
      addTitle = d.get_title();
      overWindow = d.get_transient_for() == &w && d.get_modal();
      Fill(d, "Draft", "DRAFT");
      ASSERT_NE(Button(d, IDOK), nullptr);
      Button(d, IDOK)->clicked();
    });
    newButton->clicked();  // returns once the dialog is closed
    EXPECT_EQ(ShownWindow<ModalDialog>(), nullptr) << "the dialog closed with OK";
    afterAdd = Rows(w, kTextList);

    // The same name and text again (case aside): the message over the dialog, which stays.
    When("the second add dialog", [] { return ShownWindow<ModalDialog>(kAddTitle) != nullptr; }, [&] {
      ModalDialog& d = *ShownWindow<ModalDialog>(kAddTitle);
      When("the message", [] { return ShownWindow<Gtk::MessageDialog>() != nullptr; }, [&] {
        Gtk::MessageDialog& box = *ShownWindow<Gtk::MessageDialog>();
        message = box.property_text().get_value();
        messageTitle = box.get_title();
        EXPECT_EQ(box.get_transient_for(), &d);
        box.response(Gtk::RESPONSE_OK);
      });
      Fill(d, "draft", "Draft");
      Button(d, IDOK)->clicked();  // returns once the message is closed
      stayedOpen = d.get_mapped() && !d.model().ended;
      Button(d, IDCANCEL)->clicked();
    });
    newButton->clicked();
    EXPECT_EQ(ShownWindow<ModalDialog>(), nullptr) << "the dialog closed with Cancel";
    EXPECT_EQ(ShownWindow<Gtk::MessageDialog>(), nullptr);
    afterDuplicate = Rows(w, kTextList);
    w.okButton().clicked();
  });
  const Choice choice = ChoosePreferences(kPrinter, {});
  EXPECT_EQ(choice.outcome, Outcome::Chosen) << choice.error;

  EXPECT_EQ(addTitle, kAddTitle);
  EXPECT_TRUE(overWindow) << "modal, over the preferences window";
  EXPECT_EQ(afterAdd, (std::vector<std::string>{"(none)", "Draft"}));
  EXPECT_EQ(message, "Same name or contents already exists.");
  EXPECT_EQ(messageTitle, "Watermarks");
  EXPECT_TRUE(stayedOpen) << "the refused dialog stays open";
  EXPECT_EQ(afterDuplicate, (std::vector<std::string>{"(none)", "Draft"}));

  std::array<TyWM, kTextWMSlots> stored;
  stored.fill(WM_DefaultEntry(kWMKindText));
  int count = 0;
  ASSERT_TRUE(WM_ReadWaterMark(kWMKindText, stored, count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stored[1].szName, "Draft");
}

// The picture dialog's Specify opens the GTK file chooser in the documents
// folder with the picture filters; the chosen file comes back into the dialog.
TEST_F(WatermarkDialogs, SpecifyChoosesThePictureInTheFileChooser) {
  std::string folder;
  MISC_GetPathName(folder, kMaxPathChars, kBaseCommonDocuments | kFileDirectory);
  std::filesystem::create_directories(folder);
  const std::string picture = (std::filesystem::path(folder) / "logo.bmp").string();
  std::ofstream(picture) << "BM";
  std::string startFolder, chosenShown;
  int filters = 0;
  SetWindowShownHookForTesting([&](SheetWindow& w) {
    ASSERT_TRUE(PumpUntil([&] { return w.get_mapped(); }));
    ASSERT_TRUE(ShowTab(w, kWatermarkTab));
    auto* mode = dynamic_cast<Gtk::RadioButton*>(w.ControlWidget(kWatermarkTab, kImageMode));
    auto* newButton = dynamic_cast<Gtk::Button*>(w.ControlWidget(kWatermarkTab, kImageNew));
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(newButton, nullptr);
    mode->clicked();
    When("the picture dialog", [] { return ShownWindow<ModalDialog>(kAddTitle) != nullptr; }, [&] {
      ModalDialog& d = *ShownWindow<ModalDialog>(kAddTitle);
      When("the file chooser", [] { return ShownWindow<Gtk::FileChooserDialog>() != nullptr; }, [&] {
        Gtk::FileChooserDialog& chooser = *ShownWindow<Gtk::FileChooserDialog>();
        EXPECT_EQ(chooser.get_transient_for(), &d);
        EXPECT_TRUE(PumpUntil([&] { return !chooser.get_current_folder().empty(); }));
        startFolder = chooser.get_current_folder();
        filters = static_cast<int>(chooser.list_filters().size());
        chooser.set_filename(picture);
        EXPECT_TRUE(PumpUntil([&] { return chooser.get_filename() == picture; }));
        chooser.response(Gtk::RESPONSE_ACCEPT);
      });
      ASSERT_NE(Button(d, kSpecify), nullptr);
      Button(d, kSpecify)->clicked();  // returns once the chooser is closed
      if (auto* entry = dynamic_cast<Gtk::Entry*>(d.ControlWidget(kText))) chosenShown = entry->get_text();
      Button(d, IDCANCEL)->clicked();
    });
    newButton->clicked();
    w.cancelButton().clicked();
  });
  const Choice choice = ChoosePreferences(kPrinter, {});
  EXPECT_EQ(choice.outcome, Outcome::Cancelled) << choice.error;
  EXPECT_EQ(std::filesystem::path(startFolder), std::filesystem::path(folder).parent_path());
  EXPECT_GE(filters, 2);
  EXPECT_EQ(chosenShown, picture);
}

}  // namespace
}  // namespace rh5k::preferences::test
