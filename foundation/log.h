// The diagnostic log every module carries. Off unless "DebugLevel" (and the
// module's own switch) in section "Debug" of the log configuration turn it on.
// Lines go to syslog at debug level (ident "rh5k"; RH5K_LOG_STDERR=1 copies
// them to standard error) and, with "WMsg2File", to Tanu4k.log in the Common
// Documents folder. Formats are printf formats; %s takes UTF-8 text.
//
// A disabled module returns from every call after one test, before formatting.
#pragma once
#include <functional>
#include <string>
#include <string_view>

enum LogModule : int {
  kLogModuleLM = 1,     // language monitor
  kLogModuleSM = 2,     // status monitor
  kLogModuleUI = 3,     // printer interface library
  kLogModuleDrv = 4,    // rendering driver
  kLogModuleDLL32 = 5,  // reserved
};

inline constexpr int kLogLevelError = 4;

void LOG_Init(int moduleId, const std::string& fallbackConfigPath);
void LOG_Enter(int level, const char* functionName);
void LOG_Leave(int level);
void LOG_Print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LOG_Info(const char* functionName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void LOG_Error(const char* functionName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// True when the module is enabled (threshold and switch both nonzero).
bool LOG_IsEnabled();
// The diagnostic level ("DebugLevel"), 0 when the log is off.
unsigned LOG_Threshold();

// Tests only. While a sink is set it receives every line meant for the
// debugger output (syslog/stderr are skipped); an empty function restores them.
void LOG_SetSinkForTesting(std::function<void(std::string_view)> sink);
// Tests only. Puts the log state back to how the process starts: all zero, off.
void LOG_ResetForTesting();

// Traces entry and exit of the enclosing function at level 1.
class LogScope {
 public:
  explicit LogScope(const char* functionName) { LOG_Enter(1, functionName); }
  ~LogScope() { LOG_Leave(1); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;
};
#define LOG_FUNCTION() LogScope logScope_(__func__)
