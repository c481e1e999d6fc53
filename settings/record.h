// The settings record ENVIRONMENT (layout in record_layout.h): typed access to
// its fields and the defaults every record starts from.
//
// Typical use (the `rh5k settings` command builds a record this way):
//
//   ENVIRONMENT env;
//   SetDefaultDevMode(env, "Tanu4k", IsMetricCountry());
//   env.Set(rh5k::settings::fld::dmCopies, 3);  env.AddFields(DM_COPIES);
//   env.Set(rh5k::settings::fld::Density, 5);
//   env.SetText(rh5k::settings::fld::wmName, "Draft");
//
// Text crosses this interface as UTF-8; the record holds UTF-16LE. Accesses
// that do not fit the span read as zero / write nothing.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/bytes.h"
#include "settings/record_layout.h"

// ---- Field access on any byte span holding a record -------------------------
template <typename T>
T Get(std::span<const std::uint8_t> record, Field<T> field) {
  return rh5k::foundation::le::Read<T>(record, field.offset);
}
template <typename T>
void Set(std::span<std::uint8_t> record, Field<T> field, std::type_identity_t<T> value) {
  rh5k::foundation::le::Write<T>(record, field.offset, value);
}
std::string GetText(std::span<const std::uint8_t> record, TextField field);
// Bounded copy: at most units-1 UTF-16 units, the rest of the field zeroed.
void SetText(std::span<std::uint8_t> record, TextField field, std::string_view utf8);

// The same on a span that holds only the private part (ValidateSetPDM works on
// those); public fields read as zero there.
template <typename T>
T GetPriv(std::span<const std::uint8_t> priv, Field<T> field) {
  return field.offset < kDevModeSize ? T{} : rh5k::foundation::le::Read<T>(priv, field.offset - kDevModeSize);
}
template <typename T>
void SetPriv(std::span<std::uint8_t> priv, Field<T> field, std::type_identity_t<T> value) {
  if (field.offset >= kDevModeSize) rh5k::foundation::le::Write<T>(priv, field.offset - kDevModeSize, value);
}
inline TextField PrivText(TextField field) {
  return {field.offset >= kDevModeSize ? field.offset - kDevModeSize : field.offset, field.units};
}

// ---- The record of this system ---------------------------------------------
class ENVIRONMENT {
 public:
  ENVIRONMENT() = default;  // all zero; SetDefaultDevMode gives the defaults

  std::span<std::uint8_t, kEnvironmentSize> bytes() { return data_; }
  std::span<const std::uint8_t, kEnvironmentSize> bytes() const { return data_; }
  std::span<std::uint8_t> priv() { return std::span(data_).subspan(kDevModeSize); }
  std::span<const std::uint8_t> priv() const { return std::span(data_).subspan(kDevModeSize); }

  template <typename T>
  T Get(Field<T> field) const {
    return ::Get(bytes(), field);
  }
  template <typename T>
  void Set(Field<T> field, std::type_identity_t<T> value) {
    ::Set(bytes(), field, value);
  }
  std::string GetText(TextField field) const { return ::GetText(bytes(), field); }
  void SetText(TextField field, std::string_view utf8) { ::SetText(bytes(), field, utf8); }

  // Marks public fields as carried (dmFields |= bits).
  void AddFields(DWORD bits) { Set(rh5k::settings::fld::dmFields, Get(rh5k::settings::fld::dmFields) | bits); }
  bool HasFields(DWORD bits) const { return (Get(rh5k::settings::fld::dmFields) & bits) == bits; }

  friend bool operator==(const ENVIRONMENT&, const ENVIRONMENT&) = default;

 private:
  std::array<std::uint8_t, kEnvironmentSize> data_{};
};
static_assert(sizeof(ENVIRONMENT) == kEnvironmentSize);

// Version of a record from its dmSize: 188 -> 0x0320, 212 -> 0x0400,
// 220 -> 0x0401, any other size -> its own dmSpecVersion. 0 means "not a
// device-mode record" (also for a span too short to hold the header, or a
// dmSize below kDevModeMinSize).
WORD DevModeVersion(std::span<const std::uint8_t> record);

// True when the record carries this system's private part: dmDriverExtra 1081
// and "PRIV" at offset 220.
bool HasOwnPrivatePart(std::span<const std::uint8_t> record);

// Fills the whole record (at least 1301 bytes) with the defaults. An empty
// printerName leaves dmDeviceName empty; `metric` picks A4 over Letter.
// Returns 1, or 0 when the span is too small to hold a record.
int SetDefaultDevMode(std::span<std::uint8_t> record, std::string_view printerName, bool metric);
inline int SetDefaultDevMode(ENVIRONMENT& record, std::string_view printerName, bool metric) {
  return SetDefaultDevMode(record.bytes(), printerName, metric);
}
