// rh5k preferences and print --preferences where no window can be shown:
// they say so, fail, and change or print nothing.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "platform/spooler.h"
#include "support/command_run.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

using ::testing::HasSubstr;
namespace spool = rh5k::platform::spool;

// Takes the two display variables out of the environment for the length of a test, so the command
// finds no desktop even when the tests run inside one.
class PreferencesWithoutDesktop : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      // The value is copied into saved_ before unsetenv removes the variable. One that was not set
      // is not recorded, so TearDown leaves it unset.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PreferencesWithoutDesktop, SaysSoAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string document = root_.file("page.pbm");
  {
    std::ofstream out(document);
    // A valid plain PBM picture, 8 by 8 pixels with 64 zeros for white, so that a refusal to print
    // comes from the missing window and not from the document.
    out << "P1\n8 8\n" << std::string(64, '0') << "\n";
  }
  const std::string output = root_.file("job.prn");
  const Case cases[] = {
      {"preferences of the default queue", {"preferences"}, "rh5k preferences: no desktop"},
      {"preferences of a named queue", {"preferences", "--printer", "rh5k"}, "rh5k preferences: no desktop"},
      {"print with the window", {"print", document, "--preferences", "--output", output, "--quiet"},
       "nothing printed"},
  };
  for (const Case& c : cases) {
    const auto r = rh5k::test::RunCommand(Main, c.args);
    EXPECT_EQ(r.status, kExitFailure) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    EXPECT_THAT(r.err, HasSubstr("DISPLAY")) << c.name << ": names what is missing";
    // Checked after each case, though only the print case names this file.
    EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
  }
  spool::PrinterHandle queue;
  spool::PrinterInfo2 info;
  // The queue "rh5k" is there without being added by the test. Its devMode would hold a stored
  // default record, so empty means the failed commands saved nothing.
  ASSERT_TRUE(spool::OpenPrinter("rh5k", queue));
  ASSERT_TRUE(spool::GetPrinter2(queue, info));
  EXPECT_TRUE(info.devMode.empty()) << "no default record was stored";
}

TEST_F(PreferencesWithoutDesktop, ArgumentsAndHelp) {
  const auto help = rh5k::test::RunCommand(Main, {"preferences", "--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_THAT(help.out, HasSubstr("Printing Preferences"));
  const auto listed = rh5k::test::RunCommand(Main, {"help"});
  EXPECT_THAT(listed.out, HasSubstr("preferences"));
  const auto printHelp = rh5k::test::RunCommand(Main, {"print", "--help"});
  EXPECT_THAT(printHelp.out, HasSubstr("--preferences"));
  // There is no desktop here either, yet these end with the usage status and not with
  // kExitFailure: the arguments, the queue's name included, are checked before the desktop is
  // looked for.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preferences", "extra"}, {"preferences", "--bogus"}, {"preferences", "--printer"},
        {"preferences", "--printer", "No Such Queue"}}) {
    const auto r = rh5k::test::RunCommand(Main, args);
    EXPECT_EQ(r.status, kExitUsage) << args.back();
  }
}

}  // namespace
}  // namespace rh5k::cli
