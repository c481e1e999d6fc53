/*
 * Runs the settings command from option words to record bytes and back. Build is the common path:
 * it runs the command with an output file, expects success and a silent error stream, and returns
 * the file's content, from which the tests read single fields. The same file, whole, altered or
 * cut short, is then given to "settings show". Refused options must end with the usage status and
 * leave no file behind. The fixture fixes the country first, because the defaults of a record
 * depend on it.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "settings/record.h"
#include "settings/tables.h"
#include "support/command_run.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

using ::testing::HasSubstr;

using Result = rh5k::test::CommandResult;

Result Rh5k(std::vector<std::string> args) {
  return rh5k::test::RunCommand(Main, args);
}

// A file that cannot be opened gives an empty vector and no error; the caller notices it by the
// size.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsCommand : public rh5k::test::RootTest {
 protected:
  // The last argument replaces a country already set in the environment, so the defaults do not
  // vary with the machine.
  void SetUp() override { ::setenv("RH5K_COUNTRY", "49", 1); }  // metric: A4 defaults
  void TearDown() override { ::unsetenv("RH5K_COUNTRY"); }
  // One path for the whole test: each Build overwrites the record of the one before.
  std::string Out() const { return root_.file("record.bin"); }

  // Builds a record from the options, writes it, and reads its bytes back.
  std::vector<std::uint8_t> Build(std::vector<std::string> options) {
    std::vector<std::string> args = {"settings"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--output", Out()});
    Result r = Rh5k(args);
    // These are EXPECT because a function that returns a value cannot use ASSERT. After a failure
    // the file is still read, and the caller has to check its size.
    EXPECT_EQ(r.status, 0) << r.err;
    // A changed option would be reported on the error stream, so silence shows that the merge kept
    // the option as given.
    EXPECT_EQ(r.err, "") << "the merge changed an option";
    return ReadFile(Out());
  }
};

// Every option, through the command, the merge and the file, lands in its
// fields at the record's fixed offsets.
TEST_F(SettingsCommand, EveryOptionRoundTripsThroughARecord) {
  using Check = std::function<void(std::span<const std::uint8_t>)>;
  // Each of these three helpers packs a field and its wanted value into a check that can later run
  // on any record. The field's type sets how many bytes Get reads, so 16-bit, 32-bit and 8-bit
  // fields each have their own helper.
  auto i16 = [](Field<std::int16_t> f, int want) -> Check {
    return [=](std::span<const std::uint8_t> r) { EXPECT_EQ(Get(r, f), want); };
  };
  auto u32 = [](Field<DWORD> f, DWORD want) -> Check {
    return [=](std::span<const std::uint8_t> r) { EXPECT_EQ(Get(r, f), want); };
  };
  auto u8 = [](Field<std::uint8_t> f, int want) -> Check {
    return [=](std::span<const std::uint8_t> r) { EXPECT_EQ(Get(r, f), want); };
  };
  // One run of the command and the fields it must set. Several options land in two places, a dm
  // field and a field of the driver's own part, and both are then listed.
  struct Case {
    std::vector<std::string> args;
    std::vector<Check> checks;
  };
  // For example, "-n 3" must put 3 into both dmCopies and Copies, and two-sided-long-edge gives
  // dmDuplex 2, DuplexEnable 1 and Duplex 171. Paper sizes are in tenths of a millimetre: A5 is
  // 1480 by 2100, and Custom.100x150mm becomes 1000 by 1500. The last row passes two options in
  // one -o, parted by a blank.
  const std::vector<Case> cases = {
      {{"-n", "3"}, {i16(rh5k::settings::fld::dmCopies, 3), i16(rh5k::settings::fld::Copies, 3)}},
      {{"-n999"}, {i16(rh5k::settings::fld::dmCopies, 999), i16(rh5k::settings::fld::Copies, 999)}},
      {{"-o", "collate=true"}, {i16(rh5k::settings::fld::dmCollate, 1), i16(rh5k::settings::fld::Collate, 1)}},
      {{"-o", "number-up=4"}, {u32(rh5k::settings::fld::NUP, 4)}},
      {{"-o", "number-up=16"}, {u32(rh5k::settings::fld::NUP, 16)}},
      {{"-o", "number-up-layout=tblr"}, {u32(rh5k::settings::fld::NUPLayoutStyle, 2)}},
      {{"-o", "number-up-layout=tbrl"}, {u32(rh5k::settings::fld::NUPLayoutStyle, 4)}},
      {{"-o", "page-border=single"}, {u32(rh5k::settings::fld::NUPBorder, 1)}},
      {{"-o", "page-border=dashed"}, {u32(rh5k::settings::fld::NUPBorder, 2)}},
      {{"-o", "sides=two-sided-long-edge"},
       {i16(rh5k::settings::fld::dmDuplex, 2), i16(rh5k::settings::fld::DuplexEnable, 1), i16(rh5k::settings::fld::Duplex, 171)}},
      {{"-o", "sides=two-sided-short-edge"},
       {i16(rh5k::settings::fld::dmDuplex, 3), i16(rh5k::settings::fld::DuplexEnable, 1), i16(rh5k::settings::fld::Duplex, 172)}},
      {{"-o", "media=A5"}, {i16(rh5k::settings::fld::dmPaperSize, 11), i16(rh5k::settings::fld::dmPaperWidth, 1480),
                            i16(rh5k::settings::fld::dmPaperLength, 2100)}},
      {{"-o", "media=Letter"}, {i16(rh5k::settings::fld::dmPaperSize, 1), i16(rh5k::settings::fld::dmPaperWidth, 2159)}},
      {{"-o", "media=Custom.100x150mm"},
       {i16(rh5k::settings::fld::dmPaperSize, 256), i16(rh5k::settings::fld::dmPaperWidth, 1000), i16(rh5k::settings::fld::dmPaperLength, 1500)}},
      {{"-o", "orientation-requested=4"},
       {i16(rh5k::settings::fld::dmOrientation, 2), i16(rh5k::settings::fld::Orientation, 2)}},
      {{"-o", "landscape"}, {i16(rh5k::settings::fld::dmOrientation, 2)}},
      {{"-o", "outputorder=reverse"}, {u32(rh5k::settings::fld::ReverseOrder, 1)}},
      {{"-o", "scaling=75"}, {i16(rh5k::settings::fld::ScaleRatio, 75), i16(rh5k::settings::fld::ScaleOption, 2)}},
      {{"-o", "Density=5"}, {u32(rh5k::settings::fld::Density, 5)}},
      {{"-o", "TonerSave=true"}, {u32(rh5k::settings::fld::TonerSaving, 1)}},
      {{"-o", "Negative=true"}, {u32(rh5k::settings::fld::Negative, 1)}},
      {{"-o", "QualityMode=2"}, {i16(rh5k::settings::fld::QualityMode, 2)}},
      {{"-o", "TextAsBlack=false"}, {u8(rh5k::settings::fld::TextAsBlack, 0)}},
      {{"-o", "TwinColor=false"}, {u8(rh5k::settings::fld::TwinColorEnable, 0)}},
      {{"-o", "InputSlot=Manual"}, {i16(rh5k::settings::fld::dmDefaultSource, 4)}},
      {{"-o", "InputSlot=Tray2"}, {i16(rh5k::settings::fld::dmDefaultSource, 257)}},
      {{"-o", "MediaType=Thick"}, {u32(rh5k::settings::fld::dmMediaType, 258)}},
      {{"-o", "MediaType=Thin"}, {u32(rh5k::settings::fld::dmMediaType, 261)}},
      {{"-o", "Duplex=Manual"}, {i16(rh5k::settings::fld::DuplexEnable, 1), i16(rh5k::settings::fld::Duplex, 170)}},
      {{"-o", "Duplex=Booklet"}, {i16(rh5k::settings::fld::DuplexEnable, 1), i16(rh5k::settings::fld::Duplex, 173)}},
      {{"-o", "Duplex=BookletNoReduction"}, {i16(rh5k::settings::fld::DuplexEnable, 1), i16(rh5k::settings::fld::Duplex, 174)}},
      {{"-o", "FitToPaper=Letter"}, {i16(rh5k::settings::fld::ScaleOption, 1), i16(rh5k::settings::fld::ScaleToPage, 1)}},
      {{"-o", "CenterImage=true"}, {i16(rh5k::settings::fld::CenterImage, 1)}},
      {{"-o", "WaitTimeout=120"},
       {[](std::span<const std::uint8_t> r) { EXPECT_EQ(Get(r, rh5k::settings::fld::WaitTimeout), 120); }}},
      {{"-o", "Watermark=Draft"},
       {[](std::span<const std::uint8_t> r) { EXPECT_EQ(GetText(r, rh5k::settings::fld::wmName), "Draft"); }}},
      {{"-o", "WatermarkFirstPageOnly=true"}, {u32(rh5k::settings::fld::WMBGApply, 2)}},
      {{"-o", "number-up=2 page-border=single"}, {u32(rh5k::settings::fld::NUP, 2), u32(rh5k::settings::fld::NUPBorder, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto bytes = Build(c.args);
    // Stops the test before the field reads below, which need a record of full length.
    ASSERT_EQ(bytes.size(), kEnvironmentSize);
    EXPECT_EQ(Get(std::span<const std::uint8_t>(bytes), rh5k::settings::fld::dwPrivDATA), kPrivSignature);
    for (const auto& check : c.checks) check(bytes);
  }
}

TEST_F(SettingsCommand, BadOptionsExitTwoNamingValidValuesAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Many rows sit just outside a limit: 0 copies where 1 is the least, 59 seconds where 60 is, a
  // watermark of 64 characters where it must stay under 64, a printer name of 32 where 31 fit. The
  // second member is the part of the message that tells the person what is allowed.
  const std::vector<Case> cases = {
      {{"-n", "0"}, "1..999"},
      {{"-n", "abc"}, "1..999"},
      {{"-o", "number-up=3"}, "1, 2, 4, 6, 9, 16"},
      {{"-o", "sides=both"}, "two-sided-long-edge"},
      {{"-o", "media=A3"}, "Letter"},
      {{"-o", "media=Custom.50x150mm"}, "76..215.9"},
      {{"-o", "Density=9"}, "1..7"},
      {{"-o", "Duplex=Sideways"}, "BookletNoReduction"},
      {{"-o", "WaitTimeout=59"}, "60..1800"},
      {{"-o", "Watermark=a|b"}, "no '|'"},
      {{"-o", "Watermark=" + std::string(64, 'w')}, "under 64"},
      {{"-o", "Colour=red"}, "unknown option 'Colour'"},
      {{"-o", "=x"}, "no name"},
      {{"-o"}, "needs a value"},
      {{"--bogus"}, "unexpected argument"},
      {{"--printer", std::string(32, 'p')}, "longer than 31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The command line is put together here and not by Build, since Build expects success.
    std::vector<std::string> args = {"settings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--output", Out()});
    Result r = Rh5k(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // No case deletes the file, so one written by mistake would fail this check for the later
    // cases as well.
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

TEST_F(SettingsCommand, ShowListsFieldsByNameAndWhatTheMergeChanges) {
  // The record is kept in memory as well as in the file, so that one field can be altered below
  // and the whole written back.
  auto bytes = Build({"-o", "number-up=4", "--printer", "Office"});
  Result shown = Rh5k({"settings", "show", Out()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("NUP"));
  EXPECT_THAT(shown.out, HasSubstr("Office"));
  // The command built this record itself, so checking it again must find nothing to change.
  EXPECT_THAT(shown.out, HasSubstr("takes the record as it is"));

  // An out-of-range density is replaced by 4 when the driver checks it.
  Set(std::span<std::uint8_t>(bytes), rh5k::settings::fld::Density, 9);
  // The stream is a temporary: it is closed, and its data flushed, at the end of this statement,
  // before show opens the file.
  std::ofstream(Out(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  shown = Rh5k({"settings", "show", Out()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Show gives the stored value and the one the merge would put in its place. A correction is no
  // error, so the status stays 0.
  EXPECT_THAT(shown.out, HasSubstr("9 -> 4"));
}

TEST_F(SettingsCommand, ShowRefusesRecordsThatClaimMoreBytesThanTheyHold) {
  auto bytes = Build({});
  // The bytes are a good record cut to size, so the lengths written inside it still describe the
  // full one. The sizes run from an empty file to one that lacks only its last byte.
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{219}, kEnvironmentSize - 1}) {
    SCOPED_TRACE(size);
    std::ofstream(Out(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    Result r = Rh5k({"settings", "show", Out()});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_THAT(r.err, HasSubstr("not a usable settings record"));
  }
  // A file that is not there ends with the same status as a damaged one.
  EXPECT_EQ(Rh5k({"settings", "show", root_.file("missing.bin")}).status, kExitUsage);
}

TEST_F(SettingsCommand, HelpNamesEveryOption) {
  Result r = Rh5k({"settings", "--help"});
  EXPECT_EQ(r.status, 0);
  for (auto name : {"number-up-layout", "Duplex", "FitToPaper", "WaitTimeout", "Watermark"})
    EXPECT_THAT(r.out, HasSubstr(name));
  // The top level keeps the same rule: an unknown command word is a usage error, while asking for
  // help succeeds.
  EXPECT_EQ(Rh5k({"frobnicate"}).status, kExitUsage);
  EXPECT_EQ(Rh5k({"--help"}).status, 0);
}

}  // namespace
}  // namespace rh5k::cli
