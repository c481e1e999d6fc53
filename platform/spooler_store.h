// Files and field codecs of the spooler store (internal).
//
// Spool/printers.ini holds one section "Printer\<name>" per queue and one
// "PrinterData\<name>" for its data values; Spool/ports.ini one "Port\<name>"
// per port; Spool/forms.ini one "Form\<name>" per added form. Names and
// strings are percent-escaped (text::EscapeToken) so any character survives,
// binary values are base64, numbers decimal.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_document.h"
#include "platform/ini_store.h"
#include "platform/types.h"

namespace rh5k::platform::spool::store {

inline constexpr std::string_view kPrintersFile = "printers.ini";
inline constexpr std::string_view kPortsFile = "ports.ini";
inline constexpr std::string_view kFormsFile = "forms.ini";

inline constexpr std::string_view kPrinterKind = "Printer";
inline constexpr std::string_view kPrinterDataKind = "PrinterData";
inline constexpr std::string_view kPortKind = "Port";
inline constexpr std::string_view kFormKind = "Form";

// Key of a port section telling a plain port from a standard TCP/IP one.
inline constexpr std::string_view kPortKindKey = "Kind";
inline constexpr std::string_view kPlainPort = "plain";
inline constexpr std::string_view kTcpPort = "tcp";

// Path of a store file; empty with the last error set when the folder fails.
std::string FilePath(std::string_view fileName);

// The file's document; a missing file is an empty store. nullopt with the last
// error set when it cannot be read.
std::optional<ini::Document> Load(const std::string& path);

// "<kind>\<escaped name>", and back: the name when the section is of that kind.
std::string Section(std::string_view kind, std::string_view name);
std::optional<std::string> NameOf(std::string_view kind, std::string_view section);

// Field values.
std::string EncodeString(std::string_view value);
std::string EncodeNumber(long long value);
std::string GetString(const ini::Document& doc, std::string_view section, std::string_view key);
long long GetNumber(const ini::Document& doc, std::string_view section, std::string_view key,
                    long long fallback);

// Registers a port name as a plain port unless it is known already.
bool EnsurePlainPort(std::string_view portName);

}  // namespace rh5k::platform::spool::store
