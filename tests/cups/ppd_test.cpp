// The PPD from the option table: CUPS's own checker passes it, and every
// choice it offers sets the settings record through the option table and is
// read back from it, as the filter does with the choices CUPS marks.
#include <cups/ppd.h>
#include <stdio.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cups/job_options.h"
#include "cups/ppd_options.h"
#include "cups/ppd_writer.h"
#include "settings/tables.h"
#include "tests/support/test_root.h"

namespace {

using ::testing::HasSubstr;
namespace fld = rh5k::settings::fld;

class PpdTest : public rh5k::test::RootTest {
 protected:
  // Fills a record with SetDefaultDevMode and hands it to WritePpd, so the PPD's defaults come
  // from the same call the tests use for their expected values. Returns the path, since both
  // cupstestppd and ppdOpenFile read the PPD by name.
  std::string WriteDefaultPpd(const std::vector<std::string>& watermarks = {}) {
    ENVIRONMENT defaults;
    SetDefaultDevMode(defaults, "rh5k", true);
    const std::string path = root_.file("rh5k.ppd");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller can open the path.
    std::ofstream(path) << rh5k::cups::WritePpd(defaults, watermarks);
    return path;
  }
};

// Returns stdout and stderr together. `status` gets the raw wait status from pclose, not an exit
// code, so only a comparison with 0 is meaningful. It stays untouched when popen fails, which is
// why the caller starts it at -1.
std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  status = ::pclose(pipe);
  return output;
}

TEST_F(PpdTest, CupsTestPpdPasses) {
  if (std::system("command -v cupstestppd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cupstestppd is not installed (Debian package cups-client)";
  // "Top Secret" has a space, which a PPD choice keyword cannot contain, so the checker also sees
  // how such a name is written.
  const std::string ppd = WriteDefaultPpd({"Top Secret", "Draft"});
  // The filter need not be installed: point the check at a root holding it.
  const std::string filterDir = root_.file("usr/lib/cups/filter");
  // create_symlink does not create parent folders, so they must exist first.
  std::filesystem::create_directories(filterDir);
  // The link takes the name kFilterName, whatever the built program is called.
  std::filesystem::create_symlink(RH5K_FILTER_PROGRAM, filterDir + "/" + rh5k::cups::kFilterName);
  int status = -1;
  const std::string report = RunCommand("cupstestppd -R " + root_.path() + " " + ppd, status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_THAT(report, HasSubstr("PASS"));
  EXPECT_THAT(report, ::testing::Not(HasSubstr("FAIL")));
}

// Each choice set through the option table reads back as itself; the
// defaults are the default record's.
TEST_F(PpdTest, EveryChoiceMapsToTheRecordAndBack) {
  ENVIRONMENT defaults;
  SetDefaultDevMode(defaults, "rh5k", true);
  const std::vector<std::string> watermarks = {"Top Secret", "Confidential"};
  for (const auto& option : rh5k::cups::PpdOptions(watermarks)) {
    SCOPED_TRACE(option.keyword);
    ASSERT_FALSE(option.choices.empty());
    bool defaultOffered = false;
    // Compares keywords over all choices; the default must be one of those offered, or the PPD
    // would name a default that cannot be selected.
    for (const auto& choice : option.choices) defaultOffered |= choice.keyword == option.current(defaults);
    EXPECT_TRUE(defaultOffered) << "default " << option.current(defaults);
    for (const auto& choice : option.choices) {
      SCOPED_TRACE(choice.keyword);
      // A fresh copy for each choice: a setting left by the previous choice could otherwise make
      // this one read back correctly by accident.
      ENVIRONMENT record = defaults;
      PrintOption printOption;
      if (option.printOption.empty()) {
        // The fixed resolution: the record always holds it.
        EXPECT_FALSE(rh5k::cups::ChoiceToPrintOption(option, choice.keyword, printOption));
        EXPECT_EQ(choice.keyword, std::to_string(rh5k::cups::kPrinterDpi) + "dpi");
        EXPECT_EQ(option.current(record), choice.keyword);
        continue;
      }
      // Such a choice is not applied, so the record here is still the untouched default and must
      // already read back as this choice.
      if (rh5k::cups::ChoiceLeavesRecord(option, choice.keyword)) {
        EXPECT_EQ(option.current(record), choice.keyword) << "the default record keeps it";
        continue;
      }
      // Fatal on failure, because the next step applies the printOption filled in here.
      ASSERT_TRUE(rh5k::cups::ChoiceToPrintOption(option, choice.keyword, printOption));
      std::string error;
      ASSERT_TRUE(ApplyPrintOption(record, printOption, error)) << error;
      EXPECT_EQ(option.current(record), choice.keyword);
    }
  }
}

// What CUPS marks for IPP attributes and PPD options reaches the record.
TEST_F(PpdTest, JobOptionsReachTheRecord) {
  const std::string path = WriteDefaultPpd();
  struct Case {
    const char* name;
    const char* options;
    std::function<void(const ENVIRONMENT&)> check;
  };
  const Case cases[] = {
      {"defaults", "", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::dmPaperSize), kPaperA4);
         EXPECT_EQ(r.Get(fld::DuplexEnable), 0);
         EXPECT_NE(r.Get(fld::TwinColorEnable), 0);
       }},
      {"media and sides", "media=na_letter_8.5x11in sides=two-sided-short-edge", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::dmPaperSize), kPaperLetter);
         EXPECT_EQ(r.Get(fld::DuplexEnable), 1);
         EXPECT_EQ(r.Get(fld::Duplex), kDuplexShortEdge);
       }},
      {"manual two-sided", "TwoSidedMode=Manual", [](const ENVIRONMENT& r) {
         // No sides option is given: the mode alone must turn duplex on.
         EXPECT_EQ(r.Get(fld::DuplexEnable), 1);
         EXPECT_EQ(r.Get(fld::Duplex), kDuplexManual);
       }},
      {"a booklet wins over sides", "sides=two-sided-short-edge TwoSidedMode=Booklet", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::DuplexEnable), 1);
         EXPECT_EQ(r.Get(fld::Duplex), kDuplexBooklet);
       }},
      {"standard mode keeps sides", "sides=two-sided-long-edge TwoSidedMode=Standard", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::DuplexEnable), 1);
         EXPECT_EQ(r.Get(fld::Duplex), kDuplexLongEdge);
       }},
      {"custom size in points", "media=Custom.300x600", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::dmPaperSize), kPaperUser);
         EXPECT_EQ(r.Get(fld::dmPaperWidth), 1058);  // 300 pt in 0.1 mm
         // 600 pt is 600 / 72 * 254 = 2116.67 tenths of a millimetre, so the expected value is
         // rounded to nearest; truncation would give 2116. The width, 1058.33, rounds down.
         EXPECT_EQ(r.Get(fld::dmPaperLength), 2117);
       }},
      {"printer options", "Density=6 TonerSave=True TwinColor=False QualityMode=0 InputSlot=Manual MediaType=Thick",
       [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::Density), 6u);
         EXPECT_EQ(r.Get(fld::TonerSaving), 1u);
         EXPECT_EQ(r.Get(fld::TwinColorEnable), 0);
         EXPECT_EQ(r.Get(fld::QualityMode), 0);
         EXPECT_EQ(r.Get(fld::dmDefaultSource), kTrayManual);
         EXPECT_EQ(r.Get(fld::dmMediaType), kMediaThick);
       }},
      {"draft quality saves toner", "print-quality=3", [](const ENVIRONMENT& r) {
         EXPECT_EQ(r.Get(fld::TonerSaving), 1u);
       }},
      // pdftopdf placed the pages already: nothing of it reaches the driver.
      {"page placement stays with CUPS", "number-up=4 copies=3 outputorder=reverse page-ranges=2-3",
       [](const ENVIRONMENT& r) {
         // One page per sheet although the job asks for four; passing the value on would place the
         // pages a second time.
         EXPECT_EQ(r.Get(fld::NUP), 1u);
         EXPECT_EQ(r.Get(fld::dmCopies), 1);
         EXPECT_EQ(r.Get(fld::ReverseOrder), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marked choices are kept inside the ppd_file_t, so it is opened anew for each case to keep
    // one case's choices out of the next.
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr);
    cups_option_t* options = nullptr;
    // Starting from 0 and a null pointer makes cupsParseOptions allocate a new array; the empty
    // string of the first case yields a count of 0.
    const int count = cupsParseOptions(c.options, 0, &options);
    rh5k::cups::JobSettings settings;
    std::string error;
    // Not fatal, so that a failure still reaches the calls below that free the options and close
    // the PPD.
    EXPECT_TRUE(rh5k::cups::BuildJobSettings(ppd, count, options, "q", settings, error)) << error;
    c.check(settings.record);
    cupsFreeOptions(count, options);
    ppdClose(ppd);
  }
}

}  // namespace
