// The spooler store: print queues with their ports and level-2 information,
// printer data values, standard TCP/IP port descriptions reached through the
// port's transceive handle, and the form database. File-backed under
// Spool/ in the data root and shared by every process (same locking and atomic
// replace as the profile files). Jobs are added by the printing work.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/winspool.h"

namespace rh5k::platform::spool {

// Printer attribute bits (level-2 information).
inline constexpr DWORD kAttributeQueued = 0x1;
inline constexpr DWORD kAttributeDefault = 0x4;
inline constexpr DWORD kAttributeShared = 0x8;
inline constexpr DWORD kAttributeNetwork = PRINTER_ATTRIBUTE_NETWORK;
inline constexpr DWORD kAttributeLocal = PRINTER_ATTRIBUTE_LOCAL;

// Printer data value types (the registry's).
inline constexpr DWORD kTypeString = REG_SZ;
inline constexpr DWORD kTypeBinary = REG_BINARY;
inline constexpr DWORD kTypeDword = REG_DWORD;

// Protocols of a standard TCP/IP port.
inline constexpr DWORD kProtocolRaw = PROTOCOL_RAWTCP_TYPE;
inline constexpr DWORD kProtocolLpr = PROTOCOL_LPR_TYPE;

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
struct JobWriter;  // the open data file of a job being spooled

struct PrinterHandle {
  std::string printerName;  // empty for a transceive handle
  std::string xcvPort;      // the port for a transceive handle
  DWORD jobId = 0;          // the job StartDocPrinter opened on this handle, 0 when none
  std::shared_ptr<JobWriter> writer;  // where WritePrinter appends
  bool valid() const { return !printerName.empty() || !xcvPort.empty(); }
};

// The printer handle a graphics driver receives as a HANDLE.
inline PrinterHandle* AsPrinterHandle(void* handle) { return static_cast<PrinterHandle*>(handle); }

// Job status bits (level-1 information).
inline constexpr DWORD kJobStatusPaused = 0x1;
inline constexpr DWORD kJobStatusError = 0x2;
inline constexpr DWORD kJobStatusDeleting = JOB_STATUS_DELETING;
inline constexpr DWORD kJobStatusSpooling = 0x8;
inline constexpr DWORD kJobStatusPrinting = 0x10;
inline constexpr DWORD kJobStatusPrinted = 0x80;
inline constexpr DWORD kJobStatusDeleted = 0x100;
inline constexpr DWORD kJobStatusRestart = JOB_STATUS_RESTART;
inline constexpr DWORD kJobStatusComplete = 0x1000;

// A job of the store (level-1 information plus its size).
struct JobInfo1 {
  DWORD jobId = 0;
  std::string printerName;
  std::string machineName;
  std::string userName;
  std::string document;
  std::string dataType = "RAW";
  std::string statusText;
  DWORD status = 0;
  DWORD priority = 1;
  DWORD position = 0;
  DWORD totalPages = 0;
  DWORD pagesPrinted = 0;
  std::uint64_t size = 0;     // bytes spooled so far
  std::string submitted;      // local time, "YYYY-MM-DD HH:MM:SS"
};

struct DocInfo1 {
  std::string docName;
  std::string outputFile;     // empty: the job's own data file
  std::string dataType = "RAW";
};

// Printing: a port starts (or starts over) sending the job; a restart asked
// for while it prints stays set until the port takes it up with Printing.
// Stopped: the port gave up without printing the job.
// Failed: the printer could not take the job; it stays, in error, until a
// restart sends it again.
// LastPageEjected: the port side reports the job's last page out of the printer.
enum class JobCommand { Pause, Resume, Cancel, Delete, Restart, Printing, Stopped, Failed, LastPageEjected };

// Queues. Calls return TRUE/FALSE with the last error set, as the spooler does.
BOOL AddPrinter(const PrinterInfo2& info);  // fails with kErrorAlreadyExists for a duplicate name
BOOL DeletePrinter(std::string_view printerName);
std::vector<PrinterInfo2> EnumPrinters();
BOOL OpenPrinter(std::string_view name, PrinterHandle& out);  // kErrorInvalidPrinterName when unknown
BOOL GetPrinter2(const PrinterHandle& printer, PrinterInfo2& out);
BOOL SetPrinter2(const PrinterHandle& printer, const PrinterInfo2& info);

// Printer data value (a DWORD) that puts a queue's documents into a job-build
// series while it is 1: the queue's own settings, which an application's
// settings record never carries.
inline constexpr std::string_view kPrinterDataJobBuild = ::kPrinterDataJobBuild;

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

// Jobs. StartDocPrinter opens a job on the handle (status spooling, user and
// machine name of this process) and returns its id, 0 on failure.
// WritePrinter appends to the job's data file; EndDocPrinter ends the
// spooling (status complete, or deleted when it was being deleted); a job
// that is never ended stays spooling. Ids grow from 1 and are never reused.
DWORD StartDocPrinter(PrinterHandle& printer, const DocInfo1& doc);
BOOL WritePrinter(PrinterHandle& printer, const void* data, DWORD size, DWORD& written);
// Page frames of the document being spooled; each ended page counts in the
// job's total pages.
BOOL StartPagePrinter(PrinterHandle& printer);
BOOL EndPagePrinter(PrinterHandle& printer);
BOOL EndDocPrinter(PrinterHandle& printer);
BOOL GetJob1(const PrinterHandle& printer, DWORD jobId, JobInfo1& out);  // kErrorInvalidParameter when unknown
// Cancel and Delete set the deleting bit; a running job sees it and stops.
BOOL SetJobCommand(const PrinterHandle& printer, DWORD jobId, JobCommand command);
// The job's status text (JOB_INFO_1 pStatus): what went wrong, for the user.
BOOL SetJobStatusText(const PrinterHandle& printer, DWORD jobId, std::string_view text);
std::vector<JobInfo1> EnumJobs(std::string_view printerName = {});  // empty name: every queue
// The data file of a job; empty when the job is unknown.
std::string JobDataPath(DWORD jobId);
// Removes a job and its data from the store.
BOOL DeleteJob(DWORD jobId);

// The form database: the built-in forms (Letter, Legal, A4, A5, A6, B5 (JIS),
// B6 (JIS), Executive, Envelope #10, ...) plus any added ones.
std::vector<FormInfo1> EnumForms();
BOOL AddForm(const FormInfo1& form);  // fails with kErrorAlreadyExists for a duplicate name
BOOL DeleteForm(std::string_view name);

}  // namespace rh5k::platform::spool
