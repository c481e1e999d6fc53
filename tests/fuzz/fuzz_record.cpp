// Any bytes as a settings record arriving from outside: the merge into a
// default record, the conversions and the field listing must neither read
// outside the bytes given nor leave the receiving record invalid.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "settings/convert.h"
#include "settings/describe.h"
#include "settings/record.h"
#include "settings/tables.h"
#include "settings/utf.h"
#include "settings/validate.h"

namespace {

// Printing the failed condition and then aborting makes the fuzzer keep the input that caused it;
// returning would let the run go on past a broken rule.
[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_record: line %d: %s\n", line, what);
  std::abort();
}
// An expression, not a statement, so it can stand after an unbraced if or for. The condition runs
// exactly once and does not depend on NDEBUG, so calls with side effects may go inside it.
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))

// Holds when FieldLength finds a length within the field's own units; no value means the text is
// not closed inside its field.
bool Terminated(const ENVIRONMENT& env, TextField f) {
  return rh5k::settings::utf::FieldLength(env.bytes(), f.offset, f.units).has_value();
}

// Widens the field to long so that fields of different integer types can share one helper and be
// compared with plain number lists.
template <typename T>
bool OneOf(T v, std::initializer_list<long> values) {
  return std::find(values.begin(), values.end(), static_cast<long>(v)) != values.end();
}

// What every merge result must satisfy, whatever came in.
void CheckValid(const ENVIRONMENT& r, const ENVIRONMENT& defaults) {
  // These five are compared with constants, not with the incoming record: whatever sizes, versions
  // or signature the input claims, the receiver must keep its own.
  Check(r.Get(rh5k::settings::fld::dmSize) == kDevModeSize);
  Check(r.Get(rh5k::settings::fld::dmDriverExtra) == kPrivDevModeSize);
  Check(r.Get(rh5k::settings::fld::dmSpecVersion) == kDevModeVersion401);
  Check(r.Get(rh5k::settings::fld::dmDriverVersion) == kDriverVersion);
  Check(r.Get(rh5k::settings::fld::dwPrivDATA) == kPrivSignature);

  for (TextField f : {rh5k::settings::fld::dmDeviceName, rh5k::settings::fld::dmFormName, rh5k::settings::fld::wmName, rh5k::settings::fld::wmString, rh5k::settings::fld::SecuryID,
                      rh5k::settings::fld::ActName, rh5k::settings::fld::ActPWD})
    Check(Terminated(r, f));

  const auto dmDuplex = r.Get(rh5k::settings::fld::dmDuplex);
  const auto enable = r.Get(rh5k::settings::fld::DuplexEnable);
  const auto duplex = r.Get(rh5k::settings::fld::Duplex);
  // The two duplex switches must agree. DMDUP_SIMPLEX demands enable 0, and enable 0 demands
  // DMDUP_SIMPLEX, while the vertical and horizontal values demand enable 1. A dmDuplex of 0
  // therefore passes only together with enable 1.
  Check(enable == 0 || enable == 1);
  if (dmDuplex == DMDUP_SIMPLEX) Check(enable == 0);
  if (dmDuplex == DMDUP_VERTICAL || dmDuplex == DMDUP_HORIZONTAL) Check(enable == 1);
  if (enable == 0) Check(dmDuplex == DMDUP_SIMPLEX);
  Check(OneOf(dmDuplex, {0, 1, 2, 3}));
  Check(OneOf(duplex, {170, 171, 172, 173, 174}));
  // Only 171 and 172 are tied to the binding edge; 170, 173 and 174 may stand with either
  // direction, and with duplex off the value is only held to the list above.
  if (enable == 1 && OneOf(duplex, {171, 172})) {
    if (dmDuplex == DMDUP_VERTICAL) Check(duplex == kDuplexLongEdge);
    if (dmDuplex == DMDUP_HORIZONTAL) Check(duplex == kDuplexShortEdge);
  }

  const auto paper = r.Get(rh5k::settings::fld::dmPaperSize);
  // The user paper is accepted by its own test and needs no table entry. ScaleToPage and
  // SavedPaperSize below have no such exception and must be found in the table.
  Check(paper == kPaperUser || FindPaperIndex(paper) >= 0);
  Check(OneOf(r.Get(rh5k::settings::fld::dmDefaultSource), {kTrayAuto, kTrayManual, kTrayMain, kTray2}));
  Check(OneOf(r.Get(rh5k::settings::fld::dmOrientation), {1, 2}));
  // Both limits are themselves allowed, here and in the other range checks.
  Check(r.Get(rh5k::settings::fld::dmCopies) >= kCopiesMin && r.Get(rh5k::settings::fld::dmCopies) <= kCopiesMax);
  Check(r.Get(rh5k::settings::fld::dmScale) >= kScaleMin && r.Get(rh5k::settings::fld::dmScale) <= kScaleMax);
  Check(r.Get(rh5k::settings::fld::dmColor) == DMCOLOR_MONOCHROME);
  Check(r.Get(rh5k::settings::fld::dmPrintQuality) == 600 && r.Get(rh5k::settings::fld::dmYResolution) == 600);

  Check(r.Get(rh5k::settings::fld::Density) >= kDensityMin && r.Get(rh5k::settings::fld::Density) <= kDensityMax);
  Check(OneOf(r.Get(rh5k::settings::fld::NUP), {1, 2, 4, 6, 9, 16}));
  Check(r.Get(rh5k::settings::fld::NUPLayoutStyle) >= 1 && r.Get(rh5k::settings::fld::NUPLayoutStyle) <= 4);
  Check(r.Get(rh5k::settings::fld::Copies) >= kCopiesMin && r.Get(rh5k::settings::fld::Copies) <= kCopiesMax);
  Check(r.Get(rh5k::settings::fld::ScaleRatio) >= kScaleMin && r.Get(rh5k::settings::fld::ScaleRatio) <= kScaleMax);
  Check(FindPaperIndex(r.Get(rh5k::settings::fld::ScaleToPage)) >= 0);
  Check(FindPaperIndex(r.Get(rh5k::settings::fld::SavedPaperSize)) >= 0);
  Check(r.Get(rh5k::settings::fld::WaitTimeout) >= kWaitTimeoutMin && r.Get(rh5k::settings::fld::WaitTimeout) <= kWaitTimeoutMax);

  // Fields only the interface edits never come from outside.
  for (auto f : {rh5k::settings::fld::SecuryEnable, rh5k::settings::fld::SecuryMode, rh5k::settings::fld::Rotate180, rh5k::settings::fld::BookletDivideCount})
    Check(r.Get(f) == defaults.Get(f));
  // The receiver starts as a copy of the defaults, so any difference in these fields can only have
  // come from the input. A braced list deduces a single element type, so a field of another type
  // needs a loop of its own.
  for (auto f : {rh5k::settings::fld::AccountingEnable, rh5k::settings::fld::FixedPaperSize, rh5k::settings::fld::JobBuildEnable,
                 rh5k::settings::fld::BookletLayout, rh5k::settings::fld::BookletDivideMode})
    Check(r.Get(f) == defaults.Get(f));
  // Offsets count from the start of the private part, not of the whole record.
  struct Area {
    std::size_t offset, bytes;
  };
  // Compares raw bytes, so even leftovers behind a text terminator must equal the defaults. The
  // area at kPrivActName is measured in two-byte units, hence the doubling, and is long enough for
  // the account name and password together.
  for (const Area a :
       {Area{kPrivReserved8, kReserved8Bytes}, Area{kPrivReserved720, kReserved720Bytes},
        Area{kPrivActName, 2 * (kActNameUnits + kActPWDUnits)},
        Area{kPrivReserved941, kReserved941Bytes}, Area{kPrivReserved947, kReserved947Bytes},
        Area{kPrivReserved1060, kReserved1060Bytes}, Area{kPrivReserved1066, kReserved1066Bytes},
        Area{kPrivReserved1071, kReserved1071Bytes}})
    Check(std::equal(r.priv().begin() + a.offset, r.priv().begin() + a.offset + a.bytes,
                     defaults.priv().begin() + a.offset));
  // Held to a constant instead of the defaults, so a wrong default would be noticed as well.
  Check(r.Get(rh5k::settings::fld::ReservedByte1070) == kReservedByte1070Value);
}

}  // namespace

// Called many times in one process; all records are locals, so no input can influence the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input =
      size == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);

  // The reference for the whole run: every record under test is a copy of it, and it is not
  // changed after this setup.
  ENVIRONMENT defaults;
  SetDefaultDevMode(defaults, "rh5k fuzz", true);

  ENVIRONMENT receiver = defaults;
  // Returns 1 for a merge and 0 for a refusal. A refusal must leave the receiver exactly as it
  // was, and the result has to be valid either way.
  const int rc = ValidateSetDevMode(&receiver, input);
  Check(rc == 0 || rc == 1);
  if (rc == 0) Check(receiver == defaults);
  CheckValid(receiver, defaults);

  // A merged record is a fixed point of the merge.
  if (rc == 1 && !input.empty()) {
    // Merges the result into a copy of itself, so source and target are separate objects. A value
    // that validation would accept once but adjust on a second pass shows up here as a difference.
    ENVIRONMENT again = receiver;
    Check(ValidateSetDevMode(&again, receiver.bytes()) == 1);
    Check(again == receiver);
  }

  // Conversion onto a default record keeps the receiver's sizes.
  ENVIRONMENT converted = defaults;
  // Converts in place over the default record. The only negative result allowed is -1, which must
  // leave the target untouched; otherwise the result may not exceed the record size.
  const int taken = ConvertDevmode(input, converted.bytes());
  Check(taken >= -1 && taken <= static_cast<int>(kEnvironmentSize));
  if (taken < 0) Check(converted == defaults);
  Check(converted.Get(rh5k::settings::fld::dmSize) == kDevModeSize);
  Check(converted.Get(rh5k::settings::fld::dmDriverExtra) == kPrivDevModeSize);

  // Writing back with the input as the reference never exceeds the output.
  std::vector<std::uint8_t> out(kEnvironmentSize);
  // The merged record is the source, and the raw input only serves as the reference for the
  // output.
  const int outRc = ConvertDevmodeOut(receiver.bytes(), input, out);
  Check(outRc == 0 || outRc == 1);
  if (outRc == 1 && DevModeVersion(input) != 0) {
    // Upper bounds rather than exact sizes: the output may declare smaller parts than the current
    // layout, but not larger ones. They are read only after a success with an input whose version
    // is recognised as nonzero.
    Check(rh5k::foundation::le::Read<WORD>(out, kOffSize) <= kDevModeSize);
    Check(rh5k::foundation::le::Read<WORD>(out, kOffDriverExtra) <= kPrivDevModeSize);
  }

  // Listing the input reads only what it holds.
  for (const auto& [name, value] : DescribeRecord(input)) Check(!name.empty());
  return 0;
}
