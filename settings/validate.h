// Bringing a settings record from outside (an application, the spooler's
// stored default, another driver) into a valid record of this system.
//
// The receiver already holds valid values (normally SetDefaultDevMode's); every
// incoming field that is present and in range is taken, every other field
// keeps the receiver's value. This is the merge `rh5k settings` runs on the
// record built from its options.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "settings/record.h"

// Refuses what the merge must never read: a record shorter than its header or
// than the sizes it declares. False with the reason.
bool CheckRecordBytes(std::span<const std::uint8_t> bytes, std::string& why);

// Merges input into receiver. Returns 1 (also when either record is missing:
// null receiver or empty input, nothing changes) or 0 when the input is not a
// device-mode record or is larger than the bytes given (receiver unchanged).
int ValidateSetDevMode(ENVIRONMENT* receiver, std::span<const std::uint8_t> input);

// The public-part rules: fields of `merged` (the receiver's copy with the
// input converted over it) that are carried and in range go into receiver.
void ValidateSetDM(ENVIRONMENT& receiver, const ENVIRONMENT& merged);

// The private-part rules, on the two 1081-byte private parts. Spans shorter
// than a private part leave the receiver unchanged.
void ValidateSetPDM(std::span<std::uint8_t> receiverPriv,
                    std::span<const std::uint8_t> incomingPriv);
