// The Printing Preferences window over the built librh5000ui.so, as
// `rh5k preferences` and `rh5k print --preferences` open it: every tab shown
// and photographed, OK storing the queue's default record, Cancel not.
#include <gtkmm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/preferences/printing_preferences.h"
#include "hosts/preferences/sheet_runner.h"
#include "hosts/preferences/sheet_window.h"
#include "platform/spooler.h"
#include "preferences_gtk/desktop.h"
#include "settings/metric.h"
#include "settings/record.h"
#include "support/command_run.h"
#include "support/test_root.h"

namespace rh5k::preferences::test {
namespace {

namespace spool = rh5k::platform::spool;
namespace fld = rh5k::settings::fld;

// Works the window from inside the call that opens it. A test installs a hook, then calls
// ChoosePreferences or runs the command; the hook gets the window, waits until it is mapped and
// presses a button, and the outcome is checked once the call has returned. The hook has to be set
// before that call and refers to the test's locals, so the loops install a new one per case. The
// titles stand in page order, as one index picks both page and title.
constexpr const char* kTitles[] = {"Basic", "Paper", "Layout", "Watermarks", "Duplex", "More..."};

class PrintingPreferences : public DesktopQueueTest {
 protected:

  // Starts from the printer's defaults, so the records differ only in what is set here. The
  // DM_COPIES bit goes with the value, as a devmode member counts only when its field bit is set.
  // A bi-level record also sets QualityMode to 0; a two-colour one keeps the default.
  static ENVIRONMENT Record(int copies, bool twoColour) {
    ENVIRONMENT env;
    SetDefaultDevMode(env, kPrinter, IsMetricCountry());
    env.Set(fld::dmCopies, static_cast<std::int16_t>(copies));
    env.AddFields(DM_COPIES);
    env.Set(fld::TwinColorEnable, twoColour ? 1 : 0);
    if (!twoColour) env.Set(fld::QualityMode, 0);
    return env;
  }
  // EXPECT_ is used because ASSERT_ cannot stand in a function that returns a value. After a
  // failed read the caller still gets a vector, so it checks the size before reading fields.
  static std::vector<std::uint8_t> Stored() {
    std::vector<std::uint8_t> record;
    std::string error;
    EXPECT_TRUE(ReadDefaultRecord(kPrinter, record, error)) << error;
    return record;
  }
  static void Store(const ENVIRONMENT& env) {
    std::string error;
    ASSERT_TRUE(StoreDefaultRecord(kPrinter, env.bytes(), error)) << error;
  }
};

TEST_F(PrintingPreferences, EveryTabIsShownWithItsTitle) {
  int shown = 0;
  SetWindowShownHookForTesting([&](SheetWindow& w) {
    ASSERT_TRUE(PumpUntil([&] { return w.get_mapped(); }));
    EXPECT_EQ(w.get_title(), std::string(kPrinter) + " Printing Preferences");
    ASSERT_EQ(w.notebook().get_n_pages(), 6);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(kTitles[i]);
      // ShowTab waits for a new draw after the switch, so the picture below is not of the page
      // shown before.
      ASSERT_TRUE(ShowTab(w, i));
      Gtk::Widget* page = w.notebook().get_nth_page(i);
      auto* tab = dynamic_cast<Gtk::Label*>(w.notebook().get_tab_label(*page));
      ASSERT_NE(tab, nullptr);
      EXPECT_EQ(tab->get_text(), kTitles[i]);
      EXPECT_TRUE(tab->get_mapped());
      EXPECT_NE(w.ControlWidget(i, 951), nullptr) << "every document page has the preview";
      const std::string png = root_.file("tab-" + std::to_string(i) + ".png");
      // Screenshot returns the number of colours, or 0 when it fails, so this one check covers
      // both a failed and a blank picture.
      EXPECT_GT(Screenshot(w, png), 8u) << "a blank picture of the tab";
      EXPECT_TRUE(std::filesystem::exists(png));
      // RH5K_SCREENSHOTS=DIR keeps the pictures for a look.
      if (const char* keep = std::getenv("RH5K_SCREENSHOTS"); keep && *keep)
        std::filesystem::copy_file(png, std::string(keep) + "/tab-" + std::to_string(i) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
      // Counted at the end of the turn: a failed ASSERT_ leaves only the lambda, and the total
      // checked after the call then stays below 6.
      ++shown;
    }
    w.cancelButton().clicked();
  });
  const Choice choice = ChoosePreferences(kPrinter, {});
  EXPECT_EQ(choice.outcome, Outcome::Cancelled) << choice.error;
  EXPECT_EQ(shown, 6);
}

// The command stores the window's record; while the window is up the stored
// default is overwritten, so the test sees whether the command wrote it back.
TEST_F(PrintingPreferences, OkStoresTheDefaultAndCancelDoesNot) {
  struct Case {
    const char* name;
    bool twoColour;
    bool ok;
    bool apply;
  };
  // Apply stores by itself, so the third case expects a stored record although Cancel closes the
  // window.
  const Case cases[] = {
      {"OK, two-colour", true, true, false},
      {"OK, bi-level", false, true, false},
      {"Apply then Cancel, bi-level", false, false, true},
      {"Cancel, two-colour", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(Record(3, c.twoColour));
    // Differs from the first record in both checked fields. In the first case the window opens on
    // 3 copies in two colours and the store then gets 7 copies in bi-level; reading 3 afterwards
    // proves that OK wrote, while a plain Cancel must leave the 7-copy record byte for byte.
    const ENVIRONMENT meanwhile = Record(7, !c.twoColour);
    SetWindowShownHookForTesting([&](SheetWindow& w) {
      ASSERT_TRUE(PumpUntil([&] { return w.get_mapped(); }));
      Store(meanwhile);
      if (c.apply) {
        w.applyButton().set_sensitive(true);  // nothing changed: Apply as a page would allow it
        w.applyButton().clicked();
      }
      (c.ok ? w.okButton() : w.cancelButton()).clicked();
    });
    const auto r = rh5k::test::RunCommand(rh5k::cli::Main, {"preferences", "--printer", kPrinter});
    const std::vector<std::uint8_t> stored = Stored();
    ASSERT_EQ(stored.size(), kEnvironmentSize);
    const std::span<const std::uint8_t> s(stored);
    if (c.ok || c.apply) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, std::string(kPrinter) + ": default settings stored\n");
      EXPECT_EQ(Get(s, fld::dmCopies), 3) << "the window's record, not the one stored meanwhile";
      EXPECT_EQ(Get(s, fld::TwinColorEnable), c.twoColour ? 1 : 0);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
      EXPECT_EQ(std::vector<std::uint8_t>(stored), std::vector<std::uint8_t>(meanwhile.bytes().begin(),
                                                                              meanwhile.bytes().end()));
    }
  }
}

TEST_F(PrintingPreferences, PrintUsesTheWindowAndCancelPrintsNothing) {
  const std::string document = root_.file("page.pbm");
  {
    std::ofstream out(document);
    out << "P1\n16 16\n";
    // A 16 by 16 checkerboard: a pixel is 1 when row plus column is odd, so i = 1 and i = 16 give
    // 1, and i = 0 and i = 17 give 0.
    for (int i = 0; i < 256; ++i) out << ((i / 16 + i % 16) % 2 ? '1' : '0');
    out << "\n";
  }
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool ok;
  };
  const Case cases[] = {
      {"two-colour default, OK", {}, true},
      {"bi-level, OK", {"-o", "TwinColor=false QualityMode=0"}, true},
      {"Cancel", {"-n", "2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names come out as job-ok0, job-ok2 and job-cancel2. They must differ, or the file of an
    // earlier OK would make the cancelled job seem to have printed.
    const std::string output = root_.file(std::string("job-") + (c.ok ? "ok" : "cancel") + std::to_string(c.options.size()) + ".prn");
    // Empty until the hook fills it, so the title check below also proves that the window was
    // opened.
    std::string title;
    SetWindowShownHookForTesting([&](SheetWindow& w) {
      ASSERT_TRUE(PumpUntil([&] { return w.get_mapped(); }));
      title = w.get_title();
      (c.ok ? w.okButton() : w.cancelButton()).clicked();
    });
    std::vector<std::string> args = {"print", document, "--preferences", "--printer", kPrinter, "--output", output,
                                     "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = rh5k::test::RunCommand(rh5k::cli::Main, args);
    EXPECT_EQ(title, std::string(kPrinter) + " Printing Preferences");
    if (c.ok) {
      EXPECT_EQ(r.status, 0) << r.err;
      // file_size throws when the file is missing, which fails the test as well.
      EXPECT_GT(std::filesystem::file_size(output), 0u);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

}  // namespace
}  // namespace rh5k::preferences::test
