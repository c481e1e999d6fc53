// The printer capability query: asks a USB printer (vendor request with
// "@PJL INFO CONFIG") or a network printer (one SNMP GET of a vendor-private
// object) for its papers, media, trays, accessories and features, and keeps the
// answer in section "Printer Capability" of the shared settings file, each
// value a list of "%4d|" numbers. Settings/capability.h reads them back.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/snmp.h"
#include "platform/types.h"
#include "platform/usb_vendor.h"
#include "settings/capability.h"
#include "settings/tables.h"

namespace rh5k::ui {

// Opening the sheets queries at most once in this many milliseconds.
inline constexpr DWORD kQueryIntervalMs = 5000;
inline constexpr const char* kTickcountKey = "Tickcount";
inline constexpr const char* kPdmVersionKey = "PDM Version";
inline constexpr const char* kPdmVersion = "43521";
// Each key is written with up to this many tries.
inline constexpr int kWriteTries = 3;
inline constexpr std::size_t kSnmpValueBytes = 64;

// ---- Settings: values of the model's registry key ---------------------------------
inline constexpr std::string_view kSettingCommunity = "SnmpCommunity";       // string
inline constexpr std::string_view kSettingOid = "CapabilityOid";             // string
inline constexpr std::string_view kSettingUsbId = "UsbHardwareId";           // string
inline constexpr std::string_view kSettingUsbRequestType = "UsbRequestType"; // DWORD, OUT request type
inline constexpr std::string_view kSettingUsbTimeout = "UsbTimeout";         // DWORD, ms
inline constexpr std::string_view kDefaultCommunity = "public";
// Under the enterprise number set aside for documentation: a printer answers
// it only when configured so; set the model's own object here.
inline constexpr std::string_view kDefaultOid = "1.3.6.1.4.1.32473.1.7.9.0";
// No vendor's id: set the model's "vid_xxxx&pid_yyyy" to query a USB printer.
inline constexpr std::string_view kDefaultUsbId = "vid_0000&pid_0000";

struct QuerySettings {
  std::string community{kDefaultCommunity};
  std::string oid{kDefaultOid};
  std::string usbId{kDefaultUsbId};
  rh5k::platform::usb::TransferSettings usb;
};
QuerySettings ReadQuerySettings();

// ---- Pure pieces ----------------------------------------------------------------
// "%4d|" of each value, stopping before the text would pass kCapabilityMaxChars.
std::string FormatCapValues(std::span<const int> values);

// The keys' values of a USB reply by capability index; nothing when the reply
// fails its checks. An entry whose data lies outside the bytes read, or whose
// count is negative, is left out; entries past the tenth are ignored.
struct UsbReplyValues {
  std::array<std::optional<std::vector<int>>, kCapCount> entries;
};
std::optional<UsbReplyValues> ParseUsbReply(std::span<const std::uint8_t> reply);

// The values one bit-map area of the SNMP reply gives (type 1 PAPER .. 5
// FEATURE); nothing for another type.
inline constexpr int kMapPaper = 1, kMapMedia = 2, kMapTray = 3, kMapAccessory = 4, kMapFeature = 5;
std::optional<std::vector<int>> BitmapValues(std::span<const std::uint8_t> area, int type);

// ---- How a query went, for the command ---------------------------------------
enum class QueryRoad { kNone, kUsb, kNetwork };
struct QueryOutcome {
  QueryRoad road = QueryRoad::kNone;
  bool answered = false;  // a reply was read and written into the section
  std::string why;        // when not answered
};

// Ask the printer now; what it answers replaces the keys it names.
QueryOutcome QueryPrinter(const std::string& iniPath, const std::string& printerName);

// What opening the document sheets does (after MISC_SetPrinterInfo): within
// kQueryIntervalMs of the stored "Tickcount" only that stamp is refreshed,
// else "PDM Version", the defaults and the query. True when it queried.
bool RefreshCapability(const std::string& iniPath, const std::string& printerName, DWORD now);
bool RefreshCapability(const std::string& iniPath, const std::string& printerName);

// Writes one key (up to kWriteTries tries); "Tickcount" as a decimal.
bool WriteCapabilityKey(const std::string& iniPath, int index, std::span<const int> values);
void WriteTickcount(const std::string& iniPath, DWORD now);

// The SNMP GET that Cap_QueryNETCapability makes (net-snmp unless replaced).
void SetSnmpGetForTesting(rh5k::platform::snmp::GetFunction get);

}  // namespace rh5k::ui

// ---- The documented names ------------------------------------------------------
void InitCapability(const std::string& iniPath);
int Cap_QueryThread(const std::string& iniPath, const std::string& printerName);
int Cap_QueryUSBCapability(const std::string& portName, const std::string& iniPath);
void Cap_ParseCapability(std::span<const std::uint8_t> reply, const std::string& iniPath);
// Address of a standard TCP/IP port (at most 259 characters).
int Cap_GetPortIPAddress(const std::string& portName, std::string& address);
// address: host, host:port, [ipv6] or [ipv6]:port.
int Cap_QueryNETCapability(const std::string& address, const std::string& iniPath);
void AnalysisCapData(std::span<const std::uint8_t> area, int type, const std::string& iniPath);
void GetPaperCapability(const std::string& iniPath, std::span<PAPERFORMAT> table);
void GetMediaCapability(const std::string& iniPath, std::span<MediaTypeRow> table);
void GetTrayCapability(const std::string& iniPath, std::span<PaperTrayRow> table);
BOOL MISC_SetPrinterInfo(const std::string& printerName, std::string_view modelName);
