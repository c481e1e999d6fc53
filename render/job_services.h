// Services run at document start: waking the printer, credentials, the
// status monitor's query list, the optional processing libraries, and the
// job's spool directory.
#pragma once
#include <random>
#include <string>

#include "platform/types.h"

struct PDEV;

BOOL Page_ExecutePreheat(PDEV& pdev);
BOOL Page_ExecuteSecDlg(PDEV& pdev);
BOOL Page_ExecuteActDlg(PDEV& pdev);
void Page_InformStatusMonitor(PDEV& pdev);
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
