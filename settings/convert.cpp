/*
 * Copies a settings record between layouts whose public and private parts differ in length,
 * cutting each part to the shorter one. ConvertDevmode does the copying and takes the target sizes
 * from the output itself, so the output needs a valid header before the call. ConvertDevmodeOut
 * writes that header from the smaller parts of two records and then calls ConvertDevmode.
 */
#include "settings/convert.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "settings/record.h"

namespace {

std::size_t DeclaredSize(std::span<const std::uint8_t> record) {
  return std::size_t{Get(record, rh5k::settings::fld::dmSize)} + Get(record, rh5k::settings::fld::dmDriverExtra);
}

// The declared record must lie within the bytes given.
bool FitsSpan(std::span<const std::uint8_t> record, const char* what) {
  if (record.size() >= kDevModeHeaderSize && DeclaredSize(record) <= record.size()) return true;
  LOG_Print(kLogLevelError, "%s: dmSize %d + dmDriverExtra %d exceeds the %d bytes given", what,
            static_cast<int>(Get(record, rh5k::settings::fld::dmSize)),
            static_cast<int>(Get(record, rh5k::settings::fld::dmDriverExtra)), static_cast<int>(record.size()));
  return false;
}

}  // namespace

int ConvertDevmode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  LOG_FUNCTION();
  if (input.empty() || output.empty()) {
    LOG_Print(kLogLevelError, "pdmIn or pdmOut is NULL");
    return -1;
  }
  const WORD inVersion = DevModeVersion(input);
  const WORD outVersion = DevModeVersion(output);
  if (inVersion == 0 || outVersion == 0) {
    LOG_Print(kLogLevelError, "MyCheckDevmodeVersion fail");
    return -1;
  }
  if (!FitsSpan(input, "pdmIn") || !FitsSpan(output, "pdmOut")) return -1;

  // The sizes are read before the first copy, which overwrites the output's header, and the
  // input's too when both are one record.
  const WORD outDriverVersion = Get(output, rh5k::settings::fld::dmDriverVersion);
  const WORD outSize = Get(output, rh5k::settings::fld::dmSize);
  const WORD outExtra = Get(output, rh5k::settings::fld::dmDriverExtra);
  const WORD inSize = Get(input, rh5k::settings::fld::dmSize);
  const WORD inExtra = Get(input, rh5k::settings::fld::dmDriverExtra);

  // memmove: a caller may convert a record onto itself.
  const std::size_t publicBytes = std::min(inSize, outSize);
  // With an input of 188 + 100 bytes and an output of 220 + 50, this takes 188 bytes and the
  // private copy 50, so 238 is returned. Output bytes 188 to 219 keep what the caller put there.
  std::memmove(output.data(), input.data(), publicBytes);
  // The copy brought in the input's header values. Without restoring these, the output would
  // declare sizes that do not match its own layout.
  Set(output, rh5k::settings::fld::dmDriverVersion, outDriverVersion);
  Set(output, rh5k::settings::fld::dmSize, outSize);
  Set(output, rh5k::settings::fld::dmDriverExtra, outExtra);
  Set(output, rh5k::settings::fld::dmSpecVersion, outVersion);

  const std::size_t privateBytes = std::min(inExtra, outExtra);
  // Each side uses its own dmSize as the start, because the private part directly follows a public
  // part of varying length.
  std::memmove(output.data() + outSize, input.data() + inSize, privateBytes);

  LOG_Print(1, "pdmIn->dmPaperSize = %d", static_cast<int>(Get(input, rh5k::settings::fld::dmPaperSize)));
  LOG_Print(1, "pdmIn->dmDriverExtra = %d", static_cast<int>(inExtra));
  LOG_Print(1, "dmDriverExtra = %d", static_cast<int>(privateBytes));
  return static_cast<int>(publicBytes + privateBytes);
}

int ConvertDevmodeOut(std::span<const std::uint8_t> current,
                      std::span<const std::uint8_t> reference, std::span<std::uint8_t> output) {
  LOG_FUNCTION();
  int rc = 0;
  if (current.empty() || output.empty() || !FitsSpan(current, "pdmCurrent")) {
    LOG_Print(kLogLevelError, "rc = %d", rc);
    return rc;
  }
  if (reference.empty() || DevModeVersion(reference) == 0) {
    const std::size_t total = DeclaredSize(current);
    if (total <= output.size()) {
      std::memmove(output.data(), current.data(), total);
      rc = 1;
    }
  } else {
    // The smaller public part with its version, the smaller private part with its driver version.
    const bool currentPublicSmaller = Get(current, rh5k::settings::fld::dmSize) <= Get(reference, rh5k::settings::fld::dmSize);
    // Size and version are taken from the same record so that they agree; on a tie `current` wins.
    // For current 220 + 100 and reference 188 + 300 the result is 188 + 100, 288 bytes in total.
    const auto& pub = currentPublicSmaller ? current : reference;
    const bool currentPrivateSmaller =
        Get(current, rh5k::settings::fld::dmDriverExtra) <= Get(reference, rh5k::settings::fld::dmDriverExtra);
    const auto& priv = currentPrivateSmaller ? current : reference;
    const std::size_t total = std::size_t{Get(pub, rh5k::settings::fld::dmSize)} + Get(priv, rh5k::settings::fld::dmDriverExtra);
    // The header size is the lower limit because the header fields are set below even if the two
    // parts add up to less.
    if (output.size() >= std::max(total, kDevModeHeaderSize)) {
      Set(output, rh5k::settings::fld::dmSize, Get(pub, rh5k::settings::fld::dmSize));
      Set(output, rh5k::settings::fld::dmSpecVersion, Get(pub, rh5k::settings::fld::dmSpecVersion));
      Set(output, rh5k::settings::fld::dmDriverExtra, Get(priv, rh5k::settings::fld::dmDriverExtra));
      Set(output, rh5k::settings::fld::dmDriverVersion, Get(priv, rh5k::settings::fld::dmDriverVersion));
      // Must follow the four Set calls, since ConvertDevmode reads version and sizes from the
      // output. Its byte count or -1 becomes 1 or 0.
      rc = ConvertDevmode(current, output) > 0 ? 1 : 0;
    }
  }
  LOG_Print(rc ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
