/*
 * Checks which lines the log sends to its sink and how they are written: prefix, indentation,
 * error marker, cut lengths and the optional file copy. A test writes a Debug section into ini
 * files, calls LOG_Init so that the settings take effect, makes log calls and compares what the
 * sink has gathered since the last Take. LOG_Init sends lines of its own, which InitFromFallback
 * throws away. Indentation and function names carry over from call to call until the next
 * LOG_Init.
 */
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation_test.h"

namespace rh5k::test {
namespace {

// Ends the lines of LOG_Error and of LOG_Print at level 4.
const std::string kMarker = std::string(38, '-') + ">ERROR";

using Keys = std::map<std::string, std::string>;

class LogTest : public FoundationTest {
 protected:
  std::string OrvPath() { return CommonDocs() + "OrvPrinter.ini"; }
  std::string FallbackPath() { return root_.file("fallback.ini"); }

  static void WriteDebug(const std::string& file, const Keys& keys) {
    for (const auto& [key, value] : keys) rh5k::platform::WritePrivateProfileString("Debug", key, value, file);
  }

  // Initialises the module from the fallback file alone and drops the lines
  // LOG_Init itself sends.
  void InitFromFallback(int module, const Keys& keys) {
    WriteDebug(FallbackPath(), keys);
    LOG_Init(module, FallbackPath());
    log_.Take();
  }

  // A traced function with one message of each kind.
  static void RunScript() {
    LOG_Enter(1, "LM_Initialize");
    LOG_Print(1, "level %d", 1);
    LOG_Print(3, "level %s", "3");
    LOG_Print(4, "level 4");
    LOG_Info("LM_Info", "info %c", 'x');
    LOG_Error("LM_Error", "err %x", 255u);
    LOG_Leave(1);
  }
};

struct ThresholdCase {
  const char* name;
  Keys keys;
  std::vector<std::string> expected;
};

class LogThresholdTest : public LogTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(LogThresholdTest, EmitsExactlyTheLinesTheSettingsAllow) {
  InitFromFallback(kLogModuleLM, GetParam().keys);
  RunScript();
  EXPECT_EQ(log_.Take(), GetParam().expected);
}

// A traced line passes when its level is at least the threshold: 2 drops the Enter, Leave and
// Print at level 1 and keeps 3 and 4. LOG_Info and LOG_Error take no level and need only a nonzero
// threshold. Read as unsigned 16 bits, -1 becomes 65535, above every level used here, so just
// those two remain.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, LogThresholdTest,
    ::testing::Values(
        ThresholdCase{"Threshold1",
                      {{"DebugLevel", "1"}, {"LM", "1"}},
                      {"LM::LM_Initialize in, 2", "@@LM::LM_Initialize::level 1",
                       "@@LM::LM_Initialize::level 3", "@@LM::LM_Initialize::level 4" + kMarker,
                       "LM::LM_Info::info x", "LM::LM_Error::err ff" + kMarker,
                       "LM::LM_Initialize out", " "}},
        ThresholdCase{"Threshold2KeepsNotableLinesAndInfo",
                      {{"DebugLevel", "2"}, {"LM", "1"}},
                      {"@@LM::LM_Initialize::level 3", "@@LM::LM_Initialize::level 4" + kMarker,
                       "LM::LM_Info::info x", "LM::LM_Error::err ff" + kMarker}},
        ThresholdCase{"Threshold0SilencesErrorsToo", {{"DebugLevel", "0"}, {"LM", "1"}}, {}},
        ThresholdCase{"ModuleSwitchOffSilencesEverything",
                      {{"DebugLevel", "1"}, {"LM", "0"}, {"Drv", "1"}, {"UI", "1"}},
                      {}},
        ThresholdCase{"ThresholdComparedAsUnsigned16Bit",
                      {{"DebugLevel", "-1"}, {"LM", "1"}},
                      {"LM::LM_Info::info x", "LM::LM_Error::err ff" + kMarker}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModuleCase {
  int module;
  const char* switchKey;
  std::string enterLine;
  std::string printLine;
};

class LogModuleTest : public LogTest, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(LogModuleTest, PrefixAndIndentCharacterFollowTheModule) {
  const auto& c = GetParam();
  InitFromFallback(c.module, {{"DebugLevel", "1"}, {c.switchKey, "1"}});
  LOG_Enter(1, "F");
  LOG_Print(1, "m");
  LOG_Leave(1);
  const auto lines = log_.Take();
  // Enter and Print give one line each, Leave two: the out line and one holding a single space.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], c.enterLine);
  EXPECT_EQ(lines[1], c.printLine);
}

// The number in the Enter line is the indentation that applies after it, so the line itself is not
// indented but the Print after it is, by two of the module's characters. DLL32 prints T32 as its
// prefix, unlike its switch key.
INSTANTIATE_TEST_SUITE_P(Modules, LogModuleTest,
                         ::testing::Values(ModuleCase{kLogModuleLM, "LM", "LM::F in, 2", "@@LM::F::m"},
                                           ModuleCase{kLogModuleSM, "SM", "SM::F in, 2", "==SM::F::m"},
                                           ModuleCase{kLogModuleUI, "UI", "UI::F in, 2", "++UI::F::m"},
                                           ModuleCase{kLogModuleDrv, "Drv", "Drv::F in, 2", "--Drv::F::m"},
                                           ModuleCase{kLogModuleDLL32, "DLL32", "T32::F in, 2",
                                                      "##T32::F::m"}));

TEST_F(LogTest, OrvPrinterIniWinsWhenItsDebugLevelIsNonzero) {
  WriteDebug(OrvPath(), {{"DebugLevel", "1"}, {"SM", "1"}});
  WriteDebug(FallbackPath(), {{"DebugLevel", "0"}});
  LOG_Init(kLogModuleSM, FallbackPath());
  // LOG_Init sends the path it tries first and then the one it settles on, here the same file
  // twice.
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{OrvPath(), OrvPath()}));
  EXPECT_TRUE(LOG_IsEnabled());
}

TEST_F(LogTest, FallbackIsUsedWhenOrvPrinterIniIsOff) {
  // The switch in OrvPrinter.ini must not count once the fallback is chosen.
  WriteDebug(OrvPath(), {{"DebugLevel", "0"}, {"SM", "1"}});
  WriteDebug(FallbackPath(), {{"DebugLevel", "2"}, {"SM", "1"}});
  LOG_Init(kLogModuleSM, FallbackPath());
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{OrvPath(), FallbackPath()}));
  LOG_Print(1, "hidden");
  LOG_Print(3, "shown");
  // No function has been entered, so the name between the two separators is empty and there is no
  // indentation.
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"SM::::shown"}));
}

TEST_F(LogTest, MissingConfigurationLeavesTheLogOff) {
  LOG_Init(kLogModuleDrv, FallbackPath());
  log_.Take();
  EXPECT_FALSE(LOG_IsEnabled());
  LOG_Error("F", "e");
  EXPECT_TRUE(log_.Take().empty());
}

// Two Leaves too many print an empty name but must not push the indentation below zero, or the
// Enter of A would not report 2.
TEST_F(LogTest, LeaveWithoutEnterKeepsCountersAtZero) {
  InitFromFallback(kLogModuleDrv, {{"DebugLevel", "1"}, {"Drv", "1"}});
  LOG_Leave(1);
  LOG_Leave(1);
  LOG_Enter(1, "A");
  LOG_Print(1, "x");
  LOG_Leave(1);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"Drv:: out", " ", "Drv:: out", " ", "Drv::A in, 2",
                                                   "--Drv::A::x", "Drv::A out", " "}));
}

TEST_F(LogTest, NestedCallsIndentAndUnwindByName) {
  InitFromFallback(kLogModuleDrv, {{"DebugLevel", "1"}, {"Drv", "1"}});
  LOG_Enter(1, "Outer");
  LOG_Enter(1, "Inner");
  LOG_Print(1, "deep");
  LOG_Leave(1);
  LOG_Print(1, "back");
  LOG_Leave(1);
  // Enter prints at the old indentation and then adds two, Leave takes two off before printing:
  // Inner is announced behind two dashes with 4, prints behind four and leaves behind two. Back in
  // Outer, its name is used again.
  EXPECT_EQ(log_.Take(),
            (std::vector<std::string>{"Drv::Outer in, 2", "--Drv::Inner in, 4", "----Drv::Inner::deep",
                                      "--Drv::Inner out", " ", "--Drv::Outer::back", "Drv::Outer out",
                                      " "}));
}

TEST_F(LogTest, IndentationIsDrawnUpTo512Characters) {
  InitFromFallback(kLogModuleDrv, {{"DebugLevel", "1"}, {"Drv", "1"}});
  constexpr int kDepth = 300;
  for (int i = 0; i < kDepth; ++i) LOG_Enter(1, "F");
  log_.Take();
  LOG_Enter(1, "Deepest");
  LOG_Print(1, "m");
  const auto lines = log_.Take();
  ASSERT_EQ(lines.size(), 2u);
  // 300 calls make 600 and this one 602: the counter runs on while at most 512 characters are
  // drawn.
  EXPECT_EQ(lines[0], std::string(512, '-') + "Drv::Deepest in, 602");
  // Beyond the 50 recorded names the innermost name is not known.
  EXPECT_EQ(lines[1], std::string(512, '-') + "Drv::::m");
  // One Leave more than kDepth, because Deepest was entered as well; the counter is then back at
  // zero and Top reports 2.
  for (int i = 0; i <= kDepth; ++i) LOG_Leave(1);
  LOG_Enter(1, "Top");
  EXPECT_EQ(log_.Take().back(), "Drv::Top in, 2");
}

TEST_F(LogTest, NamesAndLinesAreCutToTheirBuffers) {
  InitFromFallback(kLogModuleDrv, {{"DebugLevel", "1"}, {"Drv", "1"}});
  const std::string longName(80, 'n');
  LOG_Enter(1, longName.c_str());
  LOG_Info("F", "%s", std::string(2000, 'x').c_str());
  const auto lines = log_.Take();
  ASSERT_EQ(lines.size(), 2u);
  // Room for 50 characters with the terminator leaves 49 of the 80; a line likewise holds 1023
  // characters, prefix included.
  EXPECT_EQ(lines[0], "Drv::" + std::string(49, 'n') + " in, 2");
  EXPECT_EQ(lines[1].size(), 1023u);
}

TEST_F(LogTest, ReinitResetsIndentation) {
  InitFromFallback(kLogModuleLM, {{"DebugLevel", "1"}, {"LM", "1"}});
  LOG_Enter(1, "A");
  LOG_Enter(1, "B");
  // A and B are still open, so without the reset C would report 6.
  LOG_Init(kLogModuleLM, FallbackPath());
  log_.Take();
  LOG_Enter(1, "C");
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"LM::C in, 2"}));
}

TEST_F(LogTest, FileCopyAppendsEachLineWithCrLf) {
  InitFromFallback(kLogModuleUI, {{"DebugLevel", "1"}, {"UI", "1"}, {"WMsg2File", "1"}});
  LOG_Enter(1, "UI_Init");
  LOG_Print(4, "bad %s", "thing");
  LOG_Leave(1);
  // The single-space line that follows a Leave is not copied to the file, so three lines are
  // expected.
  EXPECT_EQ(ReadBytes(CommonDocs() + "Tanu4k.log"),
            "UI::UI_Init in, 2\r\n++UI::UI_Init::bad thing" + kMarker + "\r\nUI::UI_Init out\r\n");
}

TEST_F(LogTest, NoFileCopyWithoutTheSwitch) {
  InitFromFallback(kLogModuleUI, {{"DebugLevel", "1"}, {"UI", "1"}});
  LOG_Info("F", "x");
  EXPECT_FALSE(MISC_FileExists(CommonDocs() + "Tanu4k.log"));
}

TEST_F(LogTest, LinesOfConcurrentThreadsStayWhole) {
  InitFromFallback(kLogModuleDrv, {{"DebugLevel", "1"}, {"Drv", "1"}});
  constexpr int kLines = 200;
  auto writer = [](const char* name) {
    for (int i = 0; i < kLines; ++i) LOG_Info(name, "line %d of %s", i, name);
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  const auto lines = log_.Take();
  ASSERT_EQ(lines.size(), 2u * kLines);
  for (const auto& line : lines) {
    // Index 5 follows the five characters of "Drv::", where the one-letter thread name stands. The
    // start and the end of a line must name the same thread, so a mixture of two lines fails.
    const char name = line[5];
    EXPECT_TRUE(line.rfind(std::string("Drv::") + name + "::line ", 0) == 0) << line;
    EXPECT_EQ(line.substr(line.size() - 5), std::string(" of ") + name) << line;
  }
}

}  // namespace
}  // namespace rh5k::test
