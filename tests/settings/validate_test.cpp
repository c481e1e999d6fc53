// Merging an incoming record into a valid one.
#include "settings/validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/bytes.h"
#include "settings/describe.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Runs the merge of `input` into a copy of `receiver` and returns the result.
ENVIRONMENT Merged(const ENVIRONMENT& receiver, std::span<const std::uint8_t> input, int rc = 1) {
  // The merge works on a copy, so a test can still compare the result with the untouched receiver.
  // The return code is checked here for every caller: 1 unless the test expects a refusal and
  // passes 0.
  ENVIRONMENT out = receiver;
  EXPECT_EQ(ValidateSetDevMode(&out, input), rc);
  return out;
}
// Shorthand for a complete record as input, which must be accepted with code 1.
ENVIRONMENT Merged(const ENVIRONMENT& receiver, const ENVIRONMENT& input) {
  return Merged(receiver, input.bytes());
}

TEST(ValidateSetDevMode, MissingRecordsChangeNothing) {
  ENVIRONMENT receiver = DefaultRecord();
  const ENVIRONMENT before = receiver;
  // An empty input counts as nothing to do and returns 1, unlike a malformed record, which returns
  // 0. A null receiver is also accepted with 1.
  EXPECT_EQ(ValidateSetDevMode(&receiver, {}), 1);
  EXPECT_EQ(receiver, before);
  EXPECT_EQ(ValidateSetDevMode(nullptr, before.bytes()), 1);
}

TEST(ValidateSetDevMode, InputThatIsNotARecordFailsAndChangesNothing) {
  const ENVIRONMENT receiver = DefaultRecord();
  // The length is right here, so it is the version alone that gets this record refused.
  std::vector<std::uint8_t> zero(kEnvironmentSize, 0);  // version 0
  EXPECT_EQ(Merged(receiver, zero, 0), receiver);
  auto truncated = Bytes(DefaultRecord());
  // The 9 copies are a marker: if the merge took any public field before noticing the short input,
  // the result would differ from the receiver.
  rh5k::foundation::le::Write<std::int16_t>(truncated, kOffCopies, 9);
  truncated.resize(kEnvironmentSize - 1);  // declares more than it has
  EXPECT_EQ(Merged(receiver, truncated, 0), receiver);
}

// ---- Public part ----------------------------------------------------------------

TEST(ValidateSetDM, UnknownPaperLeavesThePaperAndAddsNoBit) {
  ENVIRONMENT receiver = DefaultRecord();
  // The bit is cleared first because a default record could already carry it, which would hide
  // whether the merge adds it.
  receiver.Set(rh5k::settings::fld::dmFields, receiver.Get(rh5k::settings::fld::dmFields) & ~DM_PAPERSIZE);
  ENVIRONMENT in = DefaultRecord();
  in.Set(rh5k::settings::fld::dmPaperSize, 8);
  // Paper 8 is in no table row. Its width must be dropped together with it, or the record would
  // pair A4 with a foreign size.
  in.Set(rh5k::settings::fld::dmPaperWidth, 2970);
  const ENVIRONMENT out = Merged(receiver, in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperSize), kPaperA4);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperWidth), 2100);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmFields) & DM_PAPERSIZE, 0u);
}

TEST(ValidateSetDM, TablePaperTakesTheTableSize) {
  ENVIRONMENT in = DefaultRecord();
  // The record counts in tenths of a millimetre and the table in hundredths, so the B5 row's 18200
  // x 25700 becomes 1820 x 2570.
  in.Set(rh5k::settings::fld::dmPaperSize, kPaperB5);
  in.Set(rh5k::settings::fld::dmPaperWidth, 1);  // the incoming size does not count
  in.Set(rh5k::settings::fld::dmPaperLength, 1);
  in.Set(rh5k::settings::fld::dmFields, 0);  // and needs no bit
  const ENVIRONMENT out = Merged(DefaultRecord(), in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperSize), kPaperB5);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperWidth), 1820);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperLength), 2570);
}

TEST(ValidateSetDM, UserSizeIsTakenWithItsSizeAndClearsTheFormName) {
  ENVIRONMENT receiver = DefaultRecord();
  // A form name left over from the old paper would contradict the user size, so the merge has to
  // empty it.
  receiver.SetText(rh5k::settings::fld::dmFormName, "A4");
  receiver.Set(rh5k::settings::fld::dmFields, 0);
  ENVIRONMENT in = DefaultRecord();
  in.Set(rh5k::settings::fld::dmPaperSize, kPaperUser);
  in.Set(rh5k::settings::fld::dmPaperWidth, 1000);
  in.Set(rh5k::settings::fld::dmPaperLength, 1500);
  // Neither record has any field bit set, so the three bits expected at the end can only come from
  // the merge itself. The user size is the one paper whose incoming width and length count: 1000 x
  // 1500 is 100 x 150 mm.
  in.Set(rh5k::settings::fld::dmFields, 0);
  const ENVIRONMENT out = Merged(receiver, in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperSize), kPaperUser);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperWidth), 1000);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperLength), 1500);
  EXPECT_EQ(out.GetText(rh5k::settings::fld::dmFormName), "");
  EXPECT_TRUE(out.HasFields(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH));
}

// One public field merged on its own. When the value is refused, expected is usually what the
// receiver held before.
struct PublicCase {
  const char* label;
  Field<std::int16_t> field;
  DWORD bit;           // given in the input's dmFields (0: none)
  std::int16_t value;  // incoming value
  std::int16_t expected;
};

TEST(ValidateSetDM, ShortFieldsTakenOnlyWhenCarriedAndInRange) {
  // The cases sit on the edges of each range: scale 25 to 400, copies 1 to 999. Scale is taken
  // even without its bit, while orientation, copies and source need theirs. An unknown source does
  // not keep the old tray but becomes 7, the automatic selection.
  const PublicCase cases[] = {
      {"landscape", rh5k::settings::fld::dmOrientation, DM_ORIENTATION, 2, 2},
      {"orientation 3", rh5k::settings::fld::dmOrientation, DM_ORIENTATION, 3, 1},
      {"orientation without bit", rh5k::settings::fld::dmOrientation, 0, 2, 1},
      {"scale 25", rh5k::settings::fld::dmScale, 0, 25, 25},
      {"scale 400", rh5k::settings::fld::dmScale, 0, 400, 400},
      {"scale 24", rh5k::settings::fld::dmScale, DM_SCALE, 24, 100},
      {"scale 401", rh5k::settings::fld::dmScale, DM_SCALE, 401, 100},
      {"copies 999", rh5k::settings::fld::dmCopies, DM_COPIES, 999, 999},
      {"copies 1000", rh5k::settings::fld::dmCopies, DM_COPIES, 1000, 1},
      {"copies 0", rh5k::settings::fld::dmCopies, DM_COPIES, 0, 1},
      {"copies without bit", rh5k::settings::fld::dmCopies, 0, 5, 1},
      {"source 4", rh5k::settings::fld::dmDefaultSource, DM_DEFAULTSOURCE, 4, 4},
      {"unknown source 15 becomes 7", rh5k::settings::fld::dmDefaultSource, DM_DEFAULTSOURCE, 15, 7},
      {"source without bit", rh5k::settings::fld::dmDefaultSource, 0, 4, 14},
      {"collate 1", rh5k::settings::fld::dmCollate, DM_COLLATE, 1, 1},
      {"collate 2", rh5k::settings::fld::dmCollate, DM_COLLATE, 2, 0},
      {"print quality 300 is not offered", rh5k::settings::fld::dmPrintQuality, DM_PRINTQUALITY, 300, 600},
      {"colour is always monochrome", rh5k::settings::fld::dmColor, 0x800, 2, 1},
      {"TrueType option is never taken", rh5k::settings::fld::dmTTOption, 0x4000, 3, 1},
  };
  for (const auto& c : cases) {
    ENVIRONMENT receiver = DefaultRecord();
    // The main tray is 14, which differs from the fallback 7. That way a kept source and a
    // replaced one can be told apart.
    receiver.Set(rh5k::settings::fld::dmDefaultSource, kTrayMain);
    ENVIRONMENT in = DefaultRecord();
    // Replaces all the default bits, so the input announces only the field under test.
    in.Set(rh5k::settings::fld::dmFields, c.bit);
    in.Set(c.field, c.value);
    const ENVIRONMENT out = Merged(receiver, in);
    EXPECT_EQ(out.Get(c.field), c.expected) << c.label;
  }
}

TEST(ValidateSetDM, PrintQualityBitsAreSetEvenWhenTheValueIsRefused) {
  ENVIRONMENT receiver = DefaultRecord();
  // With no bits on the receiver and only DM_PRINTQUALITY on the input, the resolution and colour
  // bits must be added by the merge. The refused 300 leaves 600 in place, yet the bits are set all
  // the same.
  receiver.Set(rh5k::settings::fld::dmFields, 0);
  ENVIRONMENT in = DefaultRecord();
  in.Set(rh5k::settings::fld::dmFields, DM_PRINTQUALITY);
  in.Set(rh5k::settings::fld::dmPrintQuality, 300);
  const ENVIRONMENT out = Merged(receiver, in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmYResolution), 600);
  EXPECT_TRUE(out.HasFields(DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR));
}

TEST(ValidateSetDM, MediaTypes) {
  struct Case {
    DWORD media, expected;
  };
  // The media search returns row 0 both for 261, which is in that row, and for an unknown id such
  // as 262. The merge must therefore compare the id itself: 261 is taken, while 262 ends as plain
  // paper.
  const Case cases[] = {{kMediaThick, kMediaThick},
                        {kMediaThin, kMediaThin},  // row 0, taken by its id
                        {262, kMediaPlain},
                        {kMediaPostCard, kMediaPostCard}};
  for (const auto& c : cases) {
    ENVIRONMENT in = DefaultRecord();
    in.Set(rh5k::settings::fld::dmMediaType, c.media);
    EXPECT_EQ(Merged(DefaultRecord(), in).Get(rh5k::settings::fld::dmMediaType), c.expected) << c.media;
  }
}

// ---- Duplex -----------------------------------------------------------------------

struct DuplexCase {
  const char* label;
  std::int16_t dmDuplex;      // incoming, with DM_DUPLEX
  std::int16_t duplexEnable;  // incoming private
  std::int16_t duplex;        // incoming private
  // The three fields state one setting twice, publicly and privately, so they are checked together
  // after the merge.
  std::int16_t outDmDuplex, outDuplexEnable, outDuplex;
};

// The public value leads. Simplex (1) switches DuplexEnable off and leaves the private mode as it
// came. Long edge (2) and short edge (3) switch it on and set mode 171 or 172, unless the input
// already had duplex on with manual duplex (170) or a booklet mode (173, 174), which then stays.
// So 2 with booklet 173 keeps 173 when DuplexEnable is 1, but gives 171 when it is 0.
const DuplexCase kDuplexCases[] = {
    {"short edge", 3, 0, 171, 3, 1, 172},
    {"long edge", 2, 0, 172, 2, 1, 171},
    {"simplex overrides the private part", 1, 1, 172, 1, 0, 172},
    {"manual duplex requested", 2, 1, 170, 2, 1, 170},
    {"booklet requested", 2, 1, 173, 2, 1, 173},
    {"booklet without reduction requested", 3, 1, 174, 3, 1, 174},
    {"booklet needs duplex switched on", 2, 0, 173, 2, 1, 171},
    {"booklet with simplex stays off", 1, 1, 173, 1, 0, 173},
    {"unknown private duplex mode", 3, 1, 175, 3, 1, 172},
    // An invalid dmDuplex becomes 0; with duplex off the record falls back to simplex.
    {"invalid dmDuplex, duplex off", 9, 0, 171, 1, 0, 171},
    {"invalid dmDuplex, duplex on", 9, 1, 172, 0, 1, 172},
};

TEST(ValidateSetDevMode, DuplexFieldsAreBroughtIntoLine) {
  for (const auto& c : kDuplexCases) {
    // Both records start from the defaults in every case, so no duplex state carries over from the
    // case before.
    ENVIRONMENT in = DefaultRecord();
    in.Set(rh5k::settings::fld::dmDuplex, c.dmDuplex);
    in.Set(rh5k::settings::fld::DuplexEnable, c.duplexEnable);
    in.Set(rh5k::settings::fld::Duplex, c.duplex);
    const ENVIRONMENT out = Merged(DefaultRecord(), in);
    EXPECT_EQ(out.Get(rh5k::settings::fld::dmDuplex), c.outDmDuplex) << c.label;
    EXPECT_EQ(out.Get(rh5k::settings::fld::DuplexEnable), c.outDuplexEnable) << c.label;
    EXPECT_EQ(out.Get(rh5k::settings::fld::Duplex), c.outDuplex) << c.label;
  }
}

TEST(ValidateSetDevMode, BookletOfTheReceiverSurvivesAPublicOnlyRecord) {
  ENVIRONMENT receiver = DefaultRecord();
  receiver.Set(rh5k::settings::fld::dmDuplex, DMDUP_VERTICAL);
  receiver.Set(rh5k::settings::fld::DuplexEnable, 1);
  // Booklet mode with duplex on is the state that must survive. With an ordinary mode here, the
  // incoming horizontal value would lead to 172.
  receiver.Set(rh5k::settings::fld::Duplex, kDuplexBooklet);
  auto in = Bytes(DefaultRecord());
  rh5k::foundation::le::Write<std::int16_t>(in, kOffDuplex, DMDUP_HORIZONTAL);
  in.resize(188);
  // The declared sizes must shrink with the data. Otherwise the record would claim more bytes than
  // it has and be refused instead of being merged as public-only.
  rh5k::foundation::le::Write<WORD>(in, kOffSize, 188);
  rh5k::foundation::le::Write<WORD>(in, kOffDriverExtra, 0);
  const ENVIRONMENT out = Merged(receiver, in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmDuplex), DMDUP_HORIZONTAL);
  EXPECT_EQ(out.Get(rh5k::settings::fld::Duplex), kDuplexBooklet);
}

// ---- Private part -------------------------------------------------------------------

struct PrivateCase {
  // The field is given by name and its values as text, so one table can cover fields of different
  // widths.
  const char* field;
  const char* accepted;  // taken
  const char* refused;   // receiver keeps its value (or the stated fallback)
};

// Most pairs mark the edge of a range, such as 60 and 59 for the shortest WaitTimeout. NUP takes
// only certain counts, so 6 passes and 8 does not. SavedPaperSize must be a paper of the table,
// and 0, the code of its end row, is not one. TwinColorDiff has no refused value because both 0
// and 255 are taken.
const PrivateCase kPrivateCases[] = {
    {"ReverseOrder", "1", "2"},
    {"Orientation", "2", "0"},
    {"Copies", "999", "1000"},
    {"Collate", "1", "-1"},
    {"ScaleRatio", "25", "401"},
    {"NUP", "16", "3"},
    {"NUP", "6", "8"},
    {"NUPLayoutStyle", "4", "5"},
    {"WMBGApply", "2", "0"},
    {"NUPBorder", "2", "3"},
    {"Density", "7", "0"},
    {"TonerSaving", "1", "2"},
    {"Negative", "1", "2"},
    {"Feeding", "2", "3"},
    {"QualityMode", "2", "3"},
    {"TextAsBlack", "0", "2"},
    {"TwinColorEnable", "0", "2"},
    {"MonochromeType", "1", "2"},
    {"CenterImage", "1", "2"},
    {"WaitTimeout", "60", "59"},
    {"WaitTimeout", "1800", "1801"},
    {"CollateType", "1", "2"},
    {"SavedPaperSize", "11", "8"},
    {"SavedPaperSize", "256", "0"},
    {"TwinColorDiff", "0", nullptr},
    {"TwinColorDiff", "255", nullptr},
};

std::string FieldValue(const ENVIRONMENT& env, const char* name) {
  // The name must be a known field, since the search result is dereferenced directly. The caller
  // makes sure of that by first asserting that SetRecordField accepts the same name.
  return DescribeField(env.bytes(), *FindRecordField(name)).value_or("?");
}

TEST(ValidateSetPDM, PrivateFieldsTakenOnlyInRange) {
  for (const auto& c : kPrivateCases) {
    const ENVIRONMENT receiver = DefaultRecord();
    for (const char* value : {c.accepted, c.refused}) {
      // A null entry means the field has no value to refuse.
      if (!value) continue;
      ENVIRONMENT in = DefaultRecord();
      // Setting the field must succeed even for a value the merge will refuse. Otherwise the case
      // would test the text parser and not the merge.
      ASSERT_TRUE(SetRecordField(in.bytes(), c.field, value)) << c.field << "=" << value;
      const ENVIRONMENT out = Merged(receiver, in);
      // This compares pointers, not text, which works because value was copied from one of the two
      // members. An accepted value must match the input and a refused one the receiver, except for
      // Density, which falls back to 4.
      const std::string expected = value == c.accepted ? FieldValue(in, c.field)
                                   : std::string(c.field) == "Density"
                                       ? "4"
                                       : FieldValue(receiver, c.field);
      EXPECT_EQ(FieldValue(out, c.field), expected) << c.field << "=" << value;
    }
  }
}

TEST(ValidateSetPDM, DensityOutOfRangeBecomesFourNotTheOldValue) {
  ENVIRONMENT receiver = DefaultRecord();
  // The receiver holds 6 so that all three outcomes differ: 6 would mean kept, 9 taken, and 4 is
  // the fallback.
  receiver.Set(rh5k::settings::fld::Density, 6);
  ENVIRONMENT in = DefaultRecord();
  in.Set(rh5k::settings::fld::Density, 9);
  EXPECT_EQ(Merged(receiver, in).Get(rh5k::settings::fld::Density), 4u);
}

TEST(ValidateSetPDM, FitToPageTakesTheTargetPaperOnlyWithAValidOption) {
  struct Case {
    std::int16_t option, page;
    std::int16_t outOption, outPage;
  };
  // The option is judged first and the page only after it has passed. Option 1 with unknown paper
  // 8 still changes the option, while option 3 blocks even the valid A5.
  const Case cases[] = {{1, kPaperA5, 1, kPaperA5},   // both taken
                        {1, 8, 1, kPaperA4},          // unknown target paper kept
                        {3, kPaperA5, 2, kPaperA4}};  // option refused: neither
  for (const auto& c : cases) {
    ENVIRONMENT in = DefaultRecord();
    in.Set(rh5k::settings::fld::ScaleOption, c.option);
    in.Set(rh5k::settings::fld::ScaleToPage, c.page);
    const ENVIRONMENT out = Merged(DefaultRecord(), in);
    EXPECT_EQ(out.Get(rh5k::settings::fld::ScaleOption), c.outOption) << c.option << "/" << c.page;
    EXPECT_EQ(out.Get(rh5k::settings::fld::ScaleToPage), c.outPage) << c.option << "/" << c.page;
  }
}

TEST(ValidateSetPDM, WatermarkNamesComeTogetherOrNotAtAll) {
  ENVIRONMENT receiver = DefaultRecord();
  // Recognisable old texts show whether the pair was replaced or kept.
  receiver.SetText(rh5k::settings::fld::wmName, "Old");
  receiver.SetText(rh5k::settings::fld::wmString, "OLD TEXT");

  ENVIRONMENT good = DefaultRecord();
  good.Set(rh5k::settings::fld::WMBGEnable, 1);
  good.SetText(rh5k::settings::fld::wmName, "Logo");
  good.SetText(rh5k::settings::fld::wmString, "/home/u/logo.bmp");
  ENVIRONMENT out = Merged(receiver, good);
  EXPECT_EQ(out.Get(rh5k::settings::fld::WMBGEnable), 1u);
  EXPECT_EQ(out.GetText(rh5k::settings::fld::wmName), "Logo");
  EXPECT_EQ(out.GetText(rh5k::settings::fld::wmString), "/home/u/logo.bmp");

  // A 300-character text has no terminator within its 260 units.
  ENVIRONMENT longText = good;
  // Every unit is overwritten, including the last, so no zero is left to end the text.
  for (std::size_t k = 0; k < kWmStringUnits; ++k)
    rh5k::foundation::le::Write<std::uint16_t>(longText.bytes(), rh5k::settings::fld::wmString.offset + 2 * k, u'x');
  out = Merged(receiver, longText);
  // The switch is still taken although the text is refused. The name on its own would be valid,
  // but taking it would pair "Logo" with "OLD TEXT".
  EXPECT_EQ(out.Get(rh5k::settings::fld::WMBGEnable), 1u);
  EXPECT_EQ(out.GetText(rh5k::settings::fld::wmName), "Old");
  EXPECT_EQ(out.GetText(rh5k::settings::fld::wmString), "OLD TEXT");

  ENVIRONMENT badType = good;
  // A value of 2 is out of range: the switch ends at 0 and the names are not taken either.
  badType.Set(rh5k::settings::fld::WMBGEnable, 2);
  out = Merged(receiver, badType);
  EXPECT_EQ(out.Get(rh5k::settings::fld::WMBGEnable), 0u);
  EXPECT_EQ(out.GetText(rh5k::settings::fld::wmName), "Old");
}

TEST(ValidateSetPDM, TakenTextLeavesNoStaleUnitsBehindItsTerminator) {
  ENVIRONMENT receiver = DefaultRecord();
  // Copying only "New" and its terminator would leave "ch longer old name" in the field. Reading
  // the text would not reveal that, so the raw bytes are checked.
  receiver.SetText(rh5k::settings::fld::wmName, "A much longer old name");
  ENVIRONMENT in = DefaultRecord();
  in.SetText(rh5k::settings::fld::wmName, "New");
  const ENVIRONMENT out = Merged(receiver, in);
  const auto name = out.bytes().subspan(rh5k::settings::fld::wmName.offset, 2 * kWmNameUnits);
  // The first 6 bytes are the three UTF-16 units of "New"; from the terminator on, everything must
  // be zero.
  EXPECT_TRUE(std::all_of(name.begin() + 6, name.end(), [](auto b) { return b == 0; }));
}

TEST(ValidateSetPDM, SecurityIdNeedsItsTerminator) {
  ENVIRONMENT in = DefaultRecord();
  in.SetText(rh5k::settings::fld::SecuryID, "JOB-17");
  EXPECT_EQ(Merged(DefaultRecord(), in).GetText(rh5k::settings::fld::SecuryID), "JOB-17");
  // Fills the whole field with digits so that no terminator remains; the receiver's empty id must
  // then stay.
  for (std::size_t k = 0; k < kSecuryIDUnits; ++k)
    rh5k::foundation::le::Write<std::uint16_t>(in.bytes(), rh5k::settings::fld::SecuryID.offset + 2 * k, u'9');
  EXPECT_EQ(Merged(DefaultRecord(), in).GetText(rh5k::settings::fld::SecuryID), "");
}

TEST(ValidateSetPDM, FieldsEditedOnlyByTheInterfaceAreNeverTaken) {
  ENVIRONMENT receiver = DefaultRecord();
  ENVIRONMENT in = DefaultRecord();
  // These values are meant to differ from the defaults, since a field set to its default would
  // prove nothing when the records are compared.
  in.Set(rh5k::settings::fld::SecuryEnable, 1);
  in.Set(rh5k::settings::fld::SecuryMode, 2);
  in.Set(rh5k::settings::fld::Rotate180, 1);
  in.Set(rh5k::settings::fld::BookletDivideCount, 9);
  in.Set(rh5k::settings::fld::AccountingEnable, 1);
  in.SetText(rh5k::settings::fld::ActName, "user");
  in.SetText(rh5k::settings::fld::ActPWD, "pw");
  in.Set(rh5k::settings::fld::FixedPaperSize, 0);
  in.Set(rh5k::settings::fld::JobBuildEnable, 1);
  in.Set(rh5k::settings::fld::BookletLayout, 2);
  in.Set(rh5k::settings::fld::BookletDivideMode, 2);
  in.Set(rh5k::settings::fld::ReservedByte1070, 0);
  std::fill_n(in.priv().begin() + kPrivReserved947, kReserved947Bytes, 0xEE);
  const ENVIRONMENT out = Merged(receiver, in);
  // Comparing the whole private part byte by byte also covers the reserved bytes and anything
  // changed by accident.
  EXPECT_TRUE(std::equal(out.priv().begin(), out.priv().end(), receiver.priv().begin()));
}

TEST(ValidateSetDevMode, AnotherDriversPrivatePartChangesOnlyPublicFields) {
  const ENVIRONMENT receiver = DefaultRecord();
  ENVIRONMENT in = DefaultRecord();
  in.Set(rh5k::settings::fld::dmCopies, 4);
  in.Set(rh5k::settings::fld::Density, 7);
  in.Set(rh5k::settings::fld::NUP, 4);
  // The foreign signature makes the merge ignore the private part, so Density 7 and NUP 4 are lost
  // while the public copies still arrive.
  in.Set(rh5k::settings::fld::dwPrivDATA, 0x58585858);  // "XXXX"
  ENVIRONMENT out = Merged(receiver, in);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmCopies), 4);
  EXPECT_TRUE(std::equal(out.priv().begin(), out.priv().end(), receiver.priv().begin()));

  // "PRIV" but a different private size.
  auto other = Bytes(in);
  // The right signature is put back so that only the size is at odds. The data is then cut to 220
  // + 1000 bytes to match what it declares, because a mismatch there would refuse the whole
  // record.
  rh5k::foundation::le::Write<DWORD>(other, rh5k::settings::fld::dwPrivDATA.offset, kPrivSignature);
  rh5k::foundation::le::Write<WORD>(other, kOffDriverExtra, 1000);
  other.resize(220 + 1000);
  out = Merged(receiver, other);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmCopies), 4);
  // 3 and 1 are the receiver's defaults, not the 7 and 4 of the input.
  EXPECT_EQ(out.Get(rh5k::settings::fld::Density), 3u);
  EXPECT_EQ(out.Get(rh5k::settings::fld::NUP), 1u);
}

TEST(ValidateSetDevMode, PrivateBytesMustLieWithinTheDeclaredRecord) {
  // 188 public bytes + 1081 private: "PRIV" sits at 188, not at 220.
  ENVIRONMENT own = DefaultRecord();
  own.Set(rh5k::settings::fld::Density, 7);
  // The input is 1269 bytes long, while a private part starting at 220 would end at 1301, 32 bytes
  // beyond it.
  std::vector<std::uint8_t> in(188 + 1081);
  std::copy_n(own.bytes().begin(), 188, in.begin());
  std::copy_n(own.priv().begin(), 1081, in.begin() + 188);
  // The copied header still declares 1081 private bytes, so the declared total of 188 + 1081
  // matches the data and the record itself is accepted.
  rh5k::foundation::le::Write<WORD>(in, kOffSize, 188);
  // "PRIV" at 220 too: taking 1081 bytes from there would read past the input.
  rh5k::foundation::le::Write<DWORD>(in, 220, kPrivSignature);
  const ENVIRONMENT out = Merged(DefaultRecord(), in);
  // The default density shows that the 7 was taken from neither position.
  EXPECT_EQ(out.Get(rh5k::settings::fld::Density), 3u);
}

// ---- Logging --------------------------------------------------------------------------

class ValidateLog : public RootTest {};

TEST_F(ValidateLog, CredentialsNeverReachTheLog) {
  // The capture has to exist before the calls whose output it is to hold.
  LogCapture log;
  ENVIRONMENT receiver = DefaultRecord();
  receiver.SetText(rh5k::settings::fld::ActName, "alice-account");
  receiver.SetText(rh5k::settings::fld::ActPWD, "s3cret-pw");
  // The credentials are in both records, so a leak from either side of the merge would show.
  ENVIRONMENT in = receiver;
  in.Set(rh5k::settings::fld::dmDuplex, DMDUP_HORIZONTAL);
  ValidateSetDevMode(&receiver, in.bytes());
  DescribeRecord(receiver.bytes());
  // An empty log would pass the checks for absent text without proving anything. The expected
  // lines below show further that field values really are written out.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.Contains("DMDUP_HORIZONTAL"));
  EXPECT_TRUE(log.Contains("dmFields = 0201ff0f"));
  EXPECT_TRUE(log.Contains("Density = 3"));
  // Searching for only a part of each credential also finds one that was logged in shortened form.
  EXPECT_FALSE(log.Contains("s3cret")) << log.All();
  EXPECT_FALSE(log.Contains("alice")) << log.All();
}

TEST_F(ValidateLog, RefusedInputIsReportedAsAnError) {
  LogCapture log;
  ENVIRONMENT receiver = DefaultRecord();
  std::vector<std::uint8_t> zero(kEnvironmentSize, 0);
  EXPECT_EQ(ValidateSetDevMode(&receiver, zero), 0);
  // The return value only says that the merge failed; the log must also name the failed version
  // check and the failed conversion, at error level.
  EXPECT_TRUE(log.Contains("MyCheckDevmodeVersion fail")) << log.All();
  EXPECT_TRUE(log.Contains("ConvertDevmode Fail")) << log.All();
  EXPECT_TRUE(log.Contains(">ERROR")) << log.All();
}

}  // namespace
}  // namespace rh5k::test
