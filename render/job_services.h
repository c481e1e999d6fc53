// Services run at document start: waking the printer, credentials, the
// status monitor's query list, the optional processing libraries, and the
// job's spool directory.
#pragma once
#include <random>
#include <string>

#include "platform/types.h"

struct PDEV;

// Wakes the printer through the status monitor; FALSE only when the program
// did not end in time.
BOOL Page_ExecutePreheat(PDEV& pdev);
// When credentials are in force but missing, each runs the status monitor
// program (SMExePath, when known) and waits for it; the credentials it leaves
// in the shared status file are read into the instance and the password keys
// removed from the file. Credentials off: the instance's are cleared.
BOOL Page_ExecuteSecDlg(PDEV& pdev);
BOOL Page_ExecuteActDlg(PDEV& pdev);
// Adds the printer to the status monitor's list of printers to query.
void Page_InformStatusMonitor(PDEV& pdev);
// The query list (names each followed by '|') with the printer added: a list
// without any '|' is replaced by the printer alone; a name found anywhere in
// the list, even inside another name, is not added again.
std::string AddToQueryList(const std::string& list, const std::string& printerName);
// Loads the optional processing libraries from the printer-driver directory;
// missing ones are simply absent.
BOOL Page_GetConvetFuncAddr(PDEV& pdev);
void Page_ReleaseConvetLibraries(PDEV& pdev);

inline constexpr int kSpoolDirAttempts = 10;
inline constexpr DWORD kSpoolDirRetryMs = 2000;
// A directory name from the template "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string SpoolDirName(std::mt19937& random);
// Creates a unique directory for the job's page files under base (which ends
// with '/') and makes it the SavePath. 1/0.
BOOL CreateTempSpoolDir(PDEV& pdev, const std::string& base);
// Removes the directory CreateTempSpoolDir made, when it is empty.
void RemoveTempSpoolDir(PDEV& pdev);
