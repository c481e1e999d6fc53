// The spooler store: print queues with their ports and level-2 information,
// printer data values, standard TCP/IP port descriptions reached through the
// port's transceive handle, and the form database. File-backed under
// Spool/ in the data root and shared by every process (same locking and atomic
// replace as the profile files). Jobs are added by the printing work.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::spool {

// Printer attribute bits (level-2 information).
inline constexpr DWORD kAttributeQueued = 0x1;
inline constexpr DWORD kAttributeDefault = 0x4;
inline constexpr DWORD kAttributeShared = 0x8;
inline constexpr DWORD kAttributeNetwork = 0x10;
inline constexpr DWORD kAttributeLocal = 0x40;

// Printer data value types (the registry's).
inline constexpr DWORD kTypeString = 1;
inline constexpr DWORD kTypeBinary = 3;
inline constexpr DWORD kTypeDword = 4;

// Protocols of a standard TCP/IP port.
inline constexpr DWORD kProtocolRaw = 1;
inline constexpr DWORD kProtocolLpr = 2;

// Form flags.
inline constexpr DWORD kFormUser = 0;
inline constexpr DWORD kFormBuiltin = 1;
inline constexpr DWORD kFormPrinter = 2;

struct PrinterInfo2 {
  std::string serverName;
  std::string printerName;
  std::string shareName;
  std::string portName;
  std::string driverName;
  std::string comment;
  std::string location;
  std::vector<std::uint8_t> devMode;  // the queue's default settings record, raw bytes
  std::string sepFile;
  std::string printProcessor = "winprint";
  std::string dataType = "RAW";
  std::string parameters;
  DWORD attributes = kAttributeLocal;
  DWORD priority = 1;
  DWORD defaultPriority = 0;
  DWORD status = 0;
  DWORD jobs = 0;
};

// What a standard TCP/IP port answers to "GetConfigInfo" and takes with "ConfigPort".
struct PortDescription {
  std::string portName;
  DWORD version = 1;
  DWORD protocol = kProtocolRaw;
  std::string hostAddress;  // host name or IPv4/IPv6 address
  std::string queue;        // LPR queue name
  DWORD portNumber = 9100;
  bool snmpEnabled = false;
  std::string snmpCommunity = "public";
  DWORD snmpDevIndex = 1;
  bool doubleSpool = false;
};

// A form of the database: sizes and imageable area in 0.001 mm.
struct FormInfo1 {
  DWORD flags = kFormBuiltin;
  std::string name;
  LONG cx = 0, cy = 0;
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

// A handle from OpenPrinter: a queue, or a port's transceive handle when the
// name was ",XcvPort <port>" (optionally after a server or printer name).
struct PrinterHandle {
  std::string printerName;  // empty for a transceive handle
  std::string xcvPort;      // the port for a transceive handle
  bool valid() const { return !printerName.empty() || !xcvPort.empty(); }
};

// Queues. Calls return TRUE/FALSE with the last error set, as the spooler does.
BOOL AddPrinter(const PrinterInfo2& info);  // fails with kErrorAlreadyExists for a duplicate name
BOOL DeletePrinter(std::string_view printerName);
std::vector<PrinterInfo2> EnumPrinters();
BOOL OpenPrinter(std::string_view name, PrinterHandle& out);  // kErrorInvalidPrinterName when unknown
BOOL GetPrinter2(const PrinterHandle& printer, PrinterInfo2& out);
BOOL SetPrinter2(const PrinterHandle& printer, const PrinterInfo2& info);

// Printer data values of a queue. Results are error numbers (kErrorSuccess,
// kErrorFileNotFound for a missing value).
DWORD GetPrinterData(const PrinterHandle& printer, std::string_view valueName, DWORD& type,
                     std::vector<std::uint8_t>& data);
DWORD SetPrinterData(const PrinterHandle& printer, std::string_view valueName, DWORD type,
                     const std::vector<std::uint8_t>& data);
DWORD DeletePrinterData(const PrinterHandle& printer, std::string_view valueName);

// Ports. A port with a description is a standard TCP/IP port; other ports
// (USB001, LPT1, FILE:, NUL) are names only and do not answer the transceive calls.
BOOL AddPort(const PortDescription& port);  // adds or replaces
BOOL AddPlainPort(std::string_view portName);
BOOL DeletePort(std::string_view portName);
std::vector<std::string> EnumPorts();
// "GetConfigInfo" on a transceive handle: kErrorSuccess with the description, or
// kErrorInvalidParameter/kErrorUnknownPort for a port that is not a TCP/IP port.
DWORD XcvGetConfigInfo(const PrinterHandle& xcv, PortDescription& out);
// "ConfigPort": writes the description back (port name taken from the handle).
DWORD XcvConfigPort(const PrinterHandle& xcv, const PortDescription& in);

// The form database: the built-in forms (Letter, Legal, A4, A5, A6, B5 (JIS),
// B6 (JIS), Executive, Envelope #10, ...) plus any added ones.
std::vector<FormInfo1> EnumForms();
BOOL AddForm(const FormInfo1& form);  // fails with kErrorAlreadyExists for a duplicate name
BOOL DeleteForm(std::string_view name);

}  // namespace plat::spool
