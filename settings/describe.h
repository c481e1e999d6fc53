// Every field of a settings record by name: the listing of `rh5k settings` and
// setting a field from text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

struct FieldInfo {
  enum class Kind { U8, I16, U16, U32, Text, Bytes };
  std::string_view name;  // the field's name in the record ("dmCopies", "Density", "reserved941")
  Kind kind;
  std::size_t offset;   // from the start of this system's 1301-byte record
  std::size_t size;     // UTF-16 units for Text, bytes for Bytes, else the integer's width
  DWORD dmBit = 0;      // the dmFields bit of a public field, 0 when none
  bool secret = false;  // never shown in clear (ActName, ActPWD)
  bool isPrivate() const;
};

// All public fields, then all private fields (reserved areas included), in
// record order.
std::span<const FieldInfo> RecordFields();

// The field of that name (compared without regard to case), or null.
const FieldInfo* FindRecordField(std::string_view name);

// name -> value for every field the record holds. The private part (found at
// dmSize) is listed field by field only when it carries "PRIV"; otherwise one
// line describes it. Secret fields show "(hidden, N characters)" or "(empty)";
// reserved areas show "zero" or their bytes in hex; paper, source and media ids
// carry their display name in brackets. Reads nothing outside the span.
std::vector<std::pair<std::string, std::string>> DescribeRecord(
    std::span<const std::uint8_t> record);

// The value of one field as DescribeRecord shows it; nullopt when the field
// does not lie within the span.
std::optional<std::string> DescribeField(std::span<const std::uint8_t> record,
                                         const FieldInfo& field);

// Sets a field of a 1301-byte record from text: integers in decimal or 0x hex
// (rejected when outside the field's type), text fields bounded to their size;
// a public field also gets its dmFields bit. False for an unknown name, a
// reserved area, bad text or a span too short for the record.
bool SetRecordField(std::span<std::uint8_t> record, std::string_view name, std::string_view value);
