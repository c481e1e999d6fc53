/*
 * Merges a device-mode record from outside into a receiver that already holds valid values, field
 * by field, so a value that fails its check normally leaves the receiver's own in place.
 * ValidateSetDevMode converts the input over a copy of the receiver, passes that copy to
 * ValidateSetDM for the public fields, and calls ValidateSetPDM only when the private part has the
 * right size and signature. Last it makes the public and private duplex settings agree, which has
 * to wait until both parts are merged. CheckRecordBytes stands apart: it tests raw bytes and
 * explains a refusal in words.
 */
#include "settings/validate.h"

#include <algorithm>
#include <array>

#include "foundation/log.h"
#include "settings/convert.h"
#include "settings/tables.h"
#include "settings/utf.h"

namespace {

// A table width of 21000 becomes 2100 in the record; the integer division drops any remainder.
constexpr int kTableToRecord = 10;  // 0.01 mm -> 0.1 mm
// The allowed values are not a continuous range, so ValidateSetPDM searches this list; 8, for one,
// is refused although it lies between 1 and 16.
constexpr std::array<DWORD, 6> kNUPValues = {1, 2, 4, 6, 9, 16};

// Both ends are inclusive. The calls here pass signed 16-bit values, which long holds exactly; the
// DWORD and WORD fields are compared in their own type instead, so no large unsigned value passes
// through a signed cast.
template <typename T>
bool InRange(T value, long lo, long hi) {
  return static_cast<long>(value) >= lo && static_cast<long>(value) <= hi;
}

// ValidateSetPDM admits these three only when the incoming DuplexEnable is 1, and the closing
// duplex step of ValidateSetDevMode leaves them alone, since the dmDuplex range has no value for
// them.
bool IsBookletOrManual(std::int16_t duplex) {
  return duplex == kDuplexManual || duplex == kDuplexBooklet || duplex == kDuplexBookletNoReduction;
}

// Copies a private text field unit for unit up to its terminator and zeroes the
// rest; false (nothing copied) when the incoming text is not terminated.
bool CopyTerminatedText(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src,
                        TextField field) {
  const TextField f = PrivText(field);
  // The terminator is looked for before the first write, so a refused text leaves dst as it was.
  // Copying units directly also keeps an unpaired surrogate, which a trip through UTF-8 would turn
  // into U+FFFD.
  const auto length = rh5k::settings::utf::FieldLength(src, f.offset, f.units);
  if (!length) return false;
  // The length is below f.units, so at least one zero unit is written. For a field of 4 units
  // holding "AB", units 0 and 1 are copied and 2 and 3 become zero, which also wipes anything that
  // followed the terminator in src.
  for (std::size_t k = 0; k < f.units; ++k) {
    const std::size_t at = f.offset + 2 * k;
    rh5k::foundation::le::Write<std::uint16_t>(dst, at, k < *length ? rh5k::foundation::le::Read<std::uint16_t>(src, at) : 0);
  }
  return true;
}

// The private part names the same field in both records; takes it when ok.
template <typename T, typename Ok>
bool Take(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src, Field<T> field, Ok ok) {
  // The value is read once, tested and then written, so ok sees exactly what is stored. On false
  // dst keeps its value; callers use that answer where a refusal needs more than keeping the old
  // one.
  const T value = GetPriv(src, field);
  if (!ok(value)) return false;
  SetPriv(dst, field, value);
  return true;
}

// Record fields have several widths and signs, while the %d in the log formats needs an int.
template <typename T>
int AsInt(T value) {
  return static_cast<int>(value);
}

}  // namespace

// Most groups need both their bit in the incoming dmFields and an acceptable value. Paper size,
// scale and colour are handled without looking at their bits. The log lines that read from out
// show the value that survived, not the one asked for.
void ValidateSetDM(ENVIRONMENT& receiver, const ENVIRONMENT& merged) {
  LOG_FUNCTION();
  const ENVIRONMENT& in = merged;
  ENVIRONMENT& out = receiver;
  const DWORD inFields = in.Get(rh5k::settings::fld::dmFields);
  DWORD outFields = out.Get(rh5k::settings::fld::dmFields);
  LOG_Print(1, "after check dmPaperSize = %d", AsInt(in.Get(rh5k::settings::fld::dmPaperSize)));
  LOG_Print(1, "after check dmFormName = %s", in.GetText(rh5k::settings::fld::dmFormName).c_str());

  if (inFields & DM_DEFAULTSOURCE) {
    LOG_Print(1, "dmDefaultSource = %d", AsInt(in.Get(rh5k::settings::fld::dmDefaultSource)));
    // The answer is used as an index with no test for a miss, so LocatePaperTray must give a valid
    // row even for an unknown source. What is stored is the id of that row, which need not equal
    // the incoming number.
    const int row = LocatePaperTray(in.Get(rh5k::settings::fld::dmDefaultSource));
    out.Set(rh5k::settings::fld::dmDefaultSource, TrayTable()[row].id);
    outFields |= DM_DEFAULTSOURCE;
    LOG_Print(1, "dmDefaultSource = %d", AsInt(out.Get(rh5k::settings::fld::dmDefaultSource)));
  }

  const std::int16_t orientation = in.Get(rh5k::settings::fld::dmOrientation);
  if ((inFields & DM_ORIENTATION) &&
      (orientation == DMORIENT_PORTRAIT || orientation == DMORIENT_LANDSCAPE)) {
    out.Set(rh5k::settings::fld::dmOrientation, orientation);
    outFields |= DM_ORIENTATION;
  }

  const std::int16_t paper = in.Get(rh5k::settings::fld::dmPaperSize);
  // A user-defined size has no table row to supply its measures, so length and width come from the
  // incoming record and their two flags are set along with the paper flag.
  if (paper == kPaperUser) {
    out.Set(rh5k::settings::fld::dmPaperSize, kPaperUser);
    out.Set(rh5k::settings::fld::dmPaperLength, in.Get(rh5k::settings::fld::dmPaperLength));
    out.Set(rh5k::settings::fld::dmPaperWidth, in.Get(rh5k::settings::fld::dmPaperWidth));
    outFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    // A form name left from an earlier paper would contradict the custom measures.
    out.SetText(rh5k::settings::fld::dmFormName, "");
    LOG_Print(1, "dmPaperLength = %d", AsInt(out.Get(rh5k::settings::fld::dmPaperLength)));
    LOG_Print(1, "dmPaperWidth = %d", AsInt(out.Get(rh5k::settings::fld::dmPaperWidth)));
  } else if (const int row = FindPaperIndex(paper); row >= 0) {
    const PAPERFORMAT& p = PaperTable()[row];
    out.Set(rh5k::settings::fld::dmPaperSize, paper);
    // The measures come from the table, not from the input, so a known paper code cannot arrive
    // with a foreign size. A code that is neither kPaperUser nor in the table changes nothing
    // here.
    out.Set(rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(p.PaperWidth / kTableToRecord));
    out.Set(rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(p.PaperLength / kTableToRecord));
    outFields |= DM_PAPERSIZE;
    LOG_Print(1, "dmPaperSize = %d", AsInt(paper));
    LOG_Print(1, "dmPaperLength = %d", AsInt(out.Get(rh5k::settings::fld::dmPaperLength)));
    LOG_Print(1, "dmPaperWidth = %d", AsInt(out.Get(rh5k::settings::fld::dmPaperWidth)));
  }

  // The range alone decides; no scale bit is tested or added to outFields.
  if (const std::int16_t scale = in.Get(rh5k::settings::fld::dmScale); InRange(scale, kScaleMin, kScaleMax))
    out.Set(rh5k::settings::fld::dmScale, scale);

  if (const std::int16_t copies = in.Get(rh5k::settings::fld::dmCopies);
      (inFields & DM_COPIES) && InRange(copies, kCopiesMin, kCopiesMax)) {
    out.Set(rh5k::settings::fld::dmCopies, copies);
    outFields |= DM_COPIES;
  }

  if (inFields & DM_PRINTQUALITY) {
    const std::int16_t quality = in.Get(rh5k::settings::fld::dmPrintQuality);
    for (const ResolutionRow& r : ResolutionTable()) {
      // A row with resolution 0 ends the table's used part. A match also needs bit 0 of Support,
      // so a row can be listed and still not be selectable.
      if (r.resolution == 0) break;
      if ((r.Support & 1) != 0 && r.xdpi == quality) {
        out.Set(rh5k::settings::fld::dmPrintQuality, quality);
        // One matching row sets both directions, so the incoming dmYResolution is not consulted.
        out.Set(rh5k::settings::fld::dmYResolution, quality);
        break;
      }
    }
    // The flags are set even when no row matched; they then declare the receiver's own two values.
    outFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    LOG_Print(1, "dmPrintQuality = %d", AsInt(out.Get(rh5k::settings::fld::dmPrintQuality)));
    LOG_Print(1, "dmYResolution = %d", AsInt(out.Get(rh5k::settings::fld::dmYResolution)));
  }

  // Colour is forced, whatever the input asked for.
  out.Set(rh5k::settings::fld::dmColor, DMCOLOR_MONOCHROME);
  outFields |= DM_COLOR;

  if (const std::int16_t collate = in.Get(rh5k::settings::fld::dmCollate);
      (inFields & DM_COLLATE) && (collate == 0 || collate == 1)) {
    out.Set(rh5k::settings::fld::dmCollate, collate);
    outFields |= DM_COLLATE;
  }

  if (inFields & DM_MEDIATYPE) {
    const DWORD media = in.Get(rh5k::settings::fld::dmMediaType);
    // Thin paper is row 0, which is also the "not found" answer.
    if (LocateMediaType(media) != 0 || media == kMediaThin) {
      out.Set(rh5k::settings::fld::dmMediaType, media);
      outFields |= DM_MEDIATYPE;
      LOG_Print(1, "dmMediaType = %d", AsInt(media));
    }
  }

  if (inFields & DM_DUPLEX) {
    const std::int16_t duplex = in.Get(rh5k::settings::fld::dmDuplex);
    if (duplex >= DMDUP_SIMPLEX && duplex <= DMDUP_HORIZONTAL) {
      out.Set(rh5k::settings::fld::dmDuplex, duplex);
      outFields |= DM_DUPLEX;
    } else {
      // Zero lies outside the valid values 1 to 3 and marks the public setting as undecided.
      // ValidateSetDevMode then lets the private DuplexEnable decide, where a 1 here would switch
      // duplex off.
      out.Set(rh5k::settings::fld::dmDuplex, 0);
    }
  }

  // Bits were only added to the receiver's own flags, so none it already had is lost.
  out.Set(rh5k::settings::fld::dmFields, outFields);
  LOG_Print(1, "dmDuplex = %d", AsInt(out.Get(rh5k::settings::fld::dmDuplex)));
  LOG_Print(1, "in dmDriverExtra = %d", AsInt(in.Get(rh5k::settings::fld::dmDriverExtra)));
  LOG_Print(1, "out dmDriverExtra = %d", AsInt(out.Get(rh5k::settings::fld::dmDriverExtra)));
}

// Each field passes through Take or CopyTerminatedText on its own, so one bad value does not spoil
// the others. Most log lines read dst and therefore show the outcome of the step before them.
void ValidateSetPDM(std::span<std::uint8_t> dst, std::span<const std::uint8_t> src) {
  LOG_FUNCTION();
  // This guard comes before any access, because the field offsets used below assume two full
  // private parts.
  if (dst.size() < kPrivDevModeSize || src.size() < kPrivDevModeSize) {
    LOG_Print(kLogLevelError, "private part too short");
    return;
  }
  LOG_Print(1, "In");
  auto zeroOrOne = [](auto v) { return v == 0 || v == 1; };
  auto oneOrTwo = [](auto v) { return v == 1 || v == 2; };
  auto tablePaper = [](std::int16_t v) { return FindPaperIndex(v) >= 0; };

  Take(dst, src, rh5k::settings::fld::SavedPaperSize, tablePaper);
  Take(dst, src, rh5k::settings::fld::Orientation, oneOrTwo);
  LOG_Print(1, "Orientation = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Orientation)));
  Take(dst, src, rh5k::settings::fld::Copies, [](std::int16_t v) { return InRange(v, kCopiesMin, kCopiesMax); });
  LOG_Print(1, "Copies = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Copies)));
  Take(dst, src, rh5k::settings::fld::Collate, zeroOrOne);
  LOG_Print(1, "Collate = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Collate)));
  Take(dst, src, rh5k::settings::fld::ReverseOrder, zeroOrOne);
  LOG_Print(1, "ReverseOrder = %d", AsInt(GetPriv(dst, rh5k::settings::fld::ReverseOrder)));
  Take(dst, src, rh5k::settings::fld::ScaleRatio, [](std::int16_t v) { return InRange(v, kScaleMin, kScaleMax); });
  LOG_Print(1, "ScaleRatio = %d", AsInt(GetPriv(dst, rh5k::settings::fld::ScaleRatio)));
  // The target page is looked at only after a valid ScaleOption, so a refused option keeps the
  // receiver's option and page together.
  if (Take(dst, src, rh5k::settings::fld::ScaleOption, oneOrTwo)) Take(dst, src, rh5k::settings::fld::ScaleToPage, tablePaper);
  LOG_Print(1, "ScaleOption = %d", AsInt(GetPriv(dst, rh5k::settings::fld::ScaleOption)));
  Take(dst, src, rh5k::settings::fld::NUP, [](DWORD v) {
    return std::find(kNUPValues.begin(), kNUPValues.end(), v) != kNUPValues.end();
  });
  LOG_Print(1, "NUP = %d", AsInt(GetPriv(dst, rh5k::settings::fld::NUP)));
  Take(dst, src, rh5k::settings::fld::NUPLayoutStyle,
       [](DWORD v) { return v >= kNUPLayoutStyleMin && v <= kNUPLayoutStyleMax; });
  LOG_Print(1, "NUPLayoutStyle = %d", AsInt(GetPriv(dst, rh5k::settings::fld::NUPLayoutStyle)));

  // Both names or neither: a name from one watermark with the text of another
  // would print the wrong thing.
  const DWORD wmType = GetPriv(src, rh5k::settings::fld::WMBGEnable);
  const TextField name = PrivText(rh5k::settings::fld::wmName);
  const TextField text = PrivText(rh5k::settings::fld::wmString);
  // Both terminators are tested before either copy. Otherwise a good name could already be in dst
  // when the bad text is refused, leaving the mixture that has to be avoided.
  if (zeroOrOne(wmType) && rh5k::settings::utf::FieldLength(src, name.offset, name.units) &&
      rh5k::settings::utf::FieldLength(src, text.offset, text.units)) {
    CopyTerminatedText(dst, src, rh5k::settings::fld::wmName);
    CopyTerminatedText(dst, src, rh5k::settings::fld::wmString);
    LOG_Print(1, "wmName = %s", rh5k::settings::utf::ReadField(dst, name.offset, name.units).c_str());
    LOG_Print(1, "wmString = %s", rh5k::settings::utf::ReadField(dst, text.offset, text.units).c_str());
  }
  // The switch is judged apart from the texts: a valid 1 is taken even if a missing terminator
  // made the receiver keep both of its texts.
  Take(dst, src, rh5k::settings::fld::WMBGEnable, zeroOrOne);
  LOG_Print(1, "WMBGEnable = %d", AsInt(GetPriv(dst, rh5k::settings::fld::WMBGEnable)));
  Take(dst, src, rh5k::settings::fld::WMBGApply, oneOrTwo);
  LOG_Print(1, "WMBGApply = %d", AsInt(GetPriv(dst, rh5k::settings::fld::WMBGApply)));
  // DWORD is unsigned, so the upper bound is enough.
  Take(dst, src, rh5k::settings::fld::NUPBorder, [](DWORD v) { return v <= kNUPBorderDashed; });
  LOG_Print(1, "NUPBorder = %d", AsInt(GetPriv(dst, rh5k::settings::fld::NUPBorder)));
  // Density is the exception to keeping the old value: a refused one is replaced by
  // kDensityFallback.
  if (!Take(dst, src, rh5k::settings::fld::Density, [](DWORD v) { return v >= kDensityMin && v <= kDensityMax; }))
    SetPriv(dst, rh5k::settings::fld::Density, kDensityFallback);
  LOG_Print(1, "Density = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Density)));
  Take(dst, src, rh5k::settings::fld::TonerSaving, zeroOrOne);
  LOG_Print(1, "TonerSaving = %d", AsInt(GetPriv(dst, rh5k::settings::fld::TonerSaving)));
  Take(dst, src, rh5k::settings::fld::Negative, zeroOrOne);
  LOG_Print(1, "Negative = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Negative)));

  // Taken from src rather than dst, so that a receiver with duplex already on cannot admit a
  // booklet whose own record has the switch at 0 or at an invalid value such as 2.
  const std::int16_t inDuplexEnable = GetPriv(src, rh5k::settings::fld::DuplexEnable);
  Take(dst, src, rh5k::settings::fld::DuplexEnable, zeroOrOne);
  // Manual duplex and the booklets come only with duplex switched on; without
  // this they could never be requested from outside.
  Take(dst, src, rh5k::settings::fld::Duplex, [&](std::int16_t v) {
    // The two plain edges pass whatever the switch says; ValidateSetDevMode settles later whether
    // duplex is on.
    return v == kDuplexLongEdge || v == kDuplexShortEdge ||
           (inDuplexEnable == 1 && IsBookletOrManual(v));
  });
  LOG_Print(1, "Duplex = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Duplex)));
  Take(dst, src, rh5k::settings::fld::Feeding, oneOrTwo);
  LOG_Print(1, "Feeding = %d", AsInt(GetPriv(dst, rh5k::settings::fld::Feeding)));
  Take(dst, src, rh5k::settings::fld::QualityMode, [](std::int16_t v) { return v >= 0 && v <= 2; });
  Take(dst, src, rh5k::settings::fld::TextAsBlack, zeroOrOne);
  LOG_Print(1, "TextAsBlack = %d", AsInt(GetPriv(dst, rh5k::settings::fld::TextAsBlack)));
  Take(dst, src, rh5k::settings::fld::TwinColorEnable, zeroOrOne);
  LOG_Print(1, "TwinColorEnable = %d", AsInt(GetPriv(dst, rh5k::settings::fld::TwinColorEnable)));
  Take(dst, src, rh5k::settings::fld::MonochromeType, zeroOrOne);
  LOG_Print(1, "Monochrome Type = %d", AsInt(GetPriv(dst, rh5k::settings::fld::MonochromeType)));
  Take(dst, src, rh5k::settings::fld::CenterImage, zeroOrOne);
  LOG_Print(1, "CenterImage = %d", AsInt(GetPriv(dst, rh5k::settings::fld::CenterImage)));
  Take(dst, src, rh5k::settings::fld::WaitTimeout,
       [](WORD v) { return v >= kWaitTimeoutMin && v <= kWaitTimeoutMax; });
  CopyTerminatedText(dst, src, rh5k::settings::fld::SecuryID);
  Take(dst, src, rh5k::settings::fld::CollateType, zeroOrOne);
  // Every value of the byte is acceptable, so there is nothing to refuse.
  Take(dst, src, rh5k::settings::fld::TwinColorDiff, [](std::uint8_t) { return true; });
  LOG_Print(1, "Out");
}

int ValidateSetDevMode(ENVIRONMENT* receiver, std::span<const std::uint8_t> input) {
  LOG_FUNCTION();
  if (input.empty()) LOG_Print(1, "src buffer null");
  if (!receiver) LOG_Print(1, "dst buffer null");
  if (input.empty() || !receiver) return 1;

  // Conversion writes into a copy, so a failure halfway cannot leave the receiver partly changed.
  ENVIRONMENT work = *receiver;
  if (ConvertDevmode(input, work.bytes()) < 0) {
    LOG_Print(kLogLevelError, "ConvertDevmode Fail");
    return 0;
  }
  ValidateSetDM(*receiver, work);

  // Another driver's private part is never taken. ConvertDevmode has checked
  // that the declared record lies within the input; the private bytes must lie
  // within the declared record too.
  const std::size_t declared =
      std::size_t{Get(input, rh5k::settings::fld::dmSize)} + Get(input, rh5k::settings::fld::dmDriverExtra);
  // The tests run left to right, with the signature read last, after the sizes have been accepted.
  // The total matters because the copy starts at the fixed offset kDevModeSize, whatever dmSize
  // the record declares.
  if (Get(input, rh5k::settings::fld::dmDriverExtra) == work.Get(rh5k::settings::fld::dmDriverExtra) &&
      work.Get(rh5k::settings::fld::dmDriverExtra) == kPrivDevModeSize && declared >= kEnvironmentSize &&
      Get(input, rh5k::settings::fld::dwPrivDATA) == kPrivSignature) {
    // The raw private bytes replace those in work, so ValidateSetPDM judges what the input held.
    std::copy_n(input.begin() + kDevModeSize, kPrivDevModeSize, work.priv().begin());
    ValidateSetPDM(receiver->priv(), work.priv());
  }
  LOG_Print(1, "dmFields = %08x", receiver->Get(rh5k::settings::fld::dmFields));

  ENVIRONMENT& r = *receiver;
  const std::int16_t dmDuplex = r.Get(rh5k::settings::fld::dmDuplex);
  // The public setting overrides the private switch. With dmDuplex 3 and DuplexEnable 0 the switch
  // becomes 1; with dmDuplex 1 it becomes 0. A dmDuplex of 0 matches neither branch and leaves the
  // switch as merged.
  if (dmDuplex > DMDUP_SIMPLEX) {
    r.Set(rh5k::settings::fld::DuplexEnable, 1);
    LOG_Print(1, "%s", dmDuplex == DMDUP_HORIZONTAL ? "DMDUP_HORIZONTAL" : "DMDUP_VERTICAL");
  } else if (dmDuplex == DMDUP_SIMPLEX) {
    r.Set(rh5k::settings::fld::DuplexEnable, 0);
  }
  // With the switch off, an undecided dmDuplex of 0 ends as DMDUP_SIMPLEX.
  if (r.Get(rh5k::settings::fld::DuplexEnable) == 0) {
    r.Set(rh5k::settings::fld::dmDuplex, DMDUP_SIMPLEX);
  } else {
    LOG_Print(1, "dmDuplex = %d", AsInt(r.Get(rh5k::settings::fld::dmDuplex)));
    LOG_Print(1, "dmDuplex = %d", AsInt(r.Get(rh5k::settings::fld::Duplex)));
    // Manual duplex and booklets say more than dmDuplex can, so they stay. Otherwise the private
    // edge follows the public one: dmDuplex 3 with a private long edge ends as short edge. If
    // dmDuplex is still 0, the private edge is kept.
    if (!IsBookletOrManual(r.Get(rh5k::settings::fld::Duplex))) {
      if (r.Get(rh5k::settings::fld::dmDuplex) == DMDUP_HORIZONTAL) {
        r.Set(rh5k::settings::fld::Duplex, kDuplexShortEdge);
        LOG_Print(1, "DMDUP_HORIZONTAL");
      } else if (r.Get(rh5k::settings::fld::dmDuplex) == DMDUP_VERTICAL) {
        r.Set(rh5k::settings::fld::Duplex, kDuplexLongEdge);
        LOG_Print(1, "DMDUP_DUPLEX_BOOKLET");
      }
    }
  }
  LOG_Print(1, "rc = %d", 1);
  return 1;
}

bool CheckRecordBytes(std::span<const std::uint8_t> bytes, std::string& why) {
  // The header must be complete before DevModeVersion and Get read from it.
  if (bytes.size() < kDevModeHeaderSize) {
    why = std::to_string(bytes.size()) + " bytes, fewer than a record header (" +
          std::to_string(kDevModeHeaderSize) + ")";
    return false;
  }
  if (DevModeVersion(bytes) == 0) {
    why = "dmSize " + std::to_string(Get(bytes, rh5k::settings::fld::dmSize)) + " and dmSpecVersion 0";
    return false;
  }
  // Sizes of 220 and 1081 declare 1301 bytes, so a buffer of 1300 is refused. Bytes beyond the
  // declared end are accepted.
  std::size_t declared = std::size_t{Get(bytes, rh5k::settings::fld::dmSize)} + Get(bytes, rh5k::settings::fld::dmDriverExtra);
  if (declared > bytes.size()) {
    why = "declares " + std::to_string(declared) + " bytes (dmSize " +
          std::to_string(Get(bytes, rh5k::settings::fld::dmSize)) + " + dmDriverExtra " +
          std::to_string(Get(bytes, rh5k::settings::fld::dmDriverExtra)) + ") but holds " +
          std::to_string(bytes.size());
    return false;
  }
  return true;
}
