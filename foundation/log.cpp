/*
 * Writes a trace, one line per event, whose indentation follows the call depth. LOG_Init reads the
 * configuration into one state shared by the whole process and raises an atomic flag when the
 * module is on; without that flag the logging calls return at once. With it, they lock the state,
 * build a line and pass it to Emit, which cuts it and sends it to the log file and to syslog or a
 * test sink. LOG_Enter and LOG_Leave must be called in pairs, as they move the depth and the name
 * stack that LOG_Print reads.
 */
#include "foundation/log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "platform/unique_fd.h"

namespace {

constexpr int kNameStackDepth = 50;
constexpr size_t kNameChars = 50;  // 49 characters and the terminator
constexpr size_t kLineChars = 1024;
constexpr int kMaxIndentDrawn = 512;
constexpr int kIndentStep = 2;
constexpr int kModuleCount = 5;

constexpr std::string_view kConfigFileName = "OrvPrinter.ini";
constexpr std::string_view kLogFileName = "Tanu4k";
constexpr std::string_view kLogFileExt = ".log";
constexpr std::string_view kDebugSection = "Debug";
constexpr std::string_view kKeyDebugLevel = "DebugLevel";
constexpr std::string_view kKeyToFile = "WMsg2File";
constexpr std::string_view kErrorMarker = "-------------------------------------->ERROR";
static_assert(kErrorMarker.size() == 38 + 6, "38 dashes, then >ERROR");
constexpr std::string_view kSyslogIdent = "rh5k";
constexpr const char* kStderrEnv = "RH5K_LOG_STDERR";

struct ModuleRow {
  std::string_view prefix;
  char indentChar;
  std::string_view switchKey;
};
// Indexed by module id - 1.
constexpr std::array<ModuleRow, kModuleCount> kModules = {{
    {"LM::", '@', "LM"},
    {"SM::", '=', "SM"},
    {"UI::", '+', "UI"},
    {"Drv::", '-', "Drv"},
    {"T32::", '#', "DLL32"},
}};
// Order in which the switches are read from the configuration.
constexpr std::array<int, kModuleCount> kSwitchReadOrder = {kLogModuleDrv, kLogModuleUI,
                                                            kLogModuleLM, kLogModuleSM,
                                                            kLogModuleDLL32};

struct LogState {
  int moduleId = 0;
  // Lowest level that is written, 0 for off: with 3, the level 1 entry traces vanish and level 4
  // errors stay.
  WORD threshold = 0;
  UINT toFile = 0;
  std::array<UINT, kModuleCount> switches{};
  int indentWidth = 0;
  int nesting = 0;
  // Slot i holds the function entered at nesting i, so the running one is at nesting - 1.
  std::array<std::array<char, kNameChars>, kNameStackDepth> names{};
  std::string_view prefix;
  char indentChar = 0;
  std::string logFilePath;
  std::function<void(std::string_view)> sink;
};

// Guards gState; Emit and the helpers it calls rely on the caller holding it. It is not recursive,
// so a sink, which runs under it, must not call back into the log.
std::mutex gMutex;
LogState gState;
// Read without the lock so a disabled module costs one load per call.
std::atomic<bool> gEnabled{false};

bool ComputeEnabled(const LogState& s) {
  if (s.threshold == 0 || s.moduleId < 1 || s.moduleId > kModuleCount) return false;
  return s.switches[s.moduleId - 1] != 0;
}

bool LevelPasses(const LogState& s, int level) {
  return static_cast<WORD>(level) >= s.threshold;
}

// Never leave half a UTF-8 sequence at the end of a cut line.
void TruncateUtf8(std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return;
  // text[cut] is the first byte to go. If it is a continuation byte, the cut lies inside a
  // character, so step back to its lead byte. With maxBytes 49 and a three-byte character at 48 to
  // 50, cut becomes 48 and the whole character goes.
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

// The syslog ident is text of whichever library this copy of the log is
// linked into; it must not outlive that library when a host unloads it.
struct SyslogIdentRelease {
  ~SyslogIdentRelease() { ::closelog(); }
} gSyslogIdentRelease;

void SendToDebugger(std::string_view line) {
  if (gState.sink) {
    gState.sink(line);
    return;
  }
  static std::once_flag opened;
  // openlog keeps the pointer, not a copy. The ident is a literal, so data() is terminated and
  // stays valid as long as the library is loaded.
  std::call_once(opened, [] { ::openlog(kSyslogIdent.data(), LOG_PID, LOG_USER); });
  const std::string copy(line);
  ::syslog(LOG_DEBUG, "%s", copy.c_str());
  if (const char* env = std::getenv(kStderrEnv); env && std::strcmp(env, "1") == 0) {
    std::string out = copy + "\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, out.data(), out.size());
  }
}

using Fd = rh5k::platform::UniqueFd;

// Opened and closed per line so several processes can share the file; one
// write per line keeps their lines whole.
void AppendToLogFile(const std::string& line) {
  if (gState.logFilePath.empty()) return;
  Fd fd(::open(gState.logFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return;
  std::string out = line;
  out += "\r\n";
  [[maybe_unused]] auto n = ::write(fd.get(), out.data(), out.size());
}

void Emit(std::string& line) {
  // The 1023 bytes count indent, prefix and error marker, but not the line ending added for the
  // file.
  TruncateUtf8(line, kLineChars - 1);
  if (gState.toFile) AppendToLogFile(line);
  SendToDebugger(line);
}

// Only the drawing is capped: at two columns a level, 256 open functions fill the 512, while
// indentWidth keeps counting.
void AppendIndent(std::string& line, int width) {
  line.append(static_cast<size_t>(std::clamp(width, 0, kMaxIndentDrawn)), gState.indentChar);
}

// Empty for index -1, when no function is open, and for 50 and up, which LOG_Enter counts without
// storing.
std::string_view NameAt(int index) {
  if (index < 0 || index >= kNameStackDepth) return {};
  return std::string_view(gState.names[index].data());
}

void AppendFormatted(std::string& line, const char* format, va_list args) {
  std::array<char, kLineChars> text{};
  std::vsnprintf(text.data(), text.size(), format, args);
  line += text.data();
}

UINT ReadDebugKey(std::string_view key, UINT current, const std::string& file) {
  if (file.empty()) return current;
  return rh5k::platform::GetPrivateProfileInt(kDebugSection, key, static_cast<int>(current), file);
}

}  // namespace

// Chooses the configuration in two steps: DebugLevel is read from the file in Common Documents,
// and a nonzero level makes that file the source of the settings below; otherwise
// fallbackConfigPath is. Without that folder the read returns the present threshold, which is 0 on
// a first call and so selects the fallback.
void LOG_Init(int moduleId, const std::string& fallbackConfigPath) {
  // Path lookups log through this module, so they run before the lock is taken.
  std::string directory;
  if (!MISC_GetPathName(directory, kMaxPathChars, kBaseCommonDocuments | kFileDirectory))
    directory.clear();
  // directory already ends in a slash. An empty one must give an empty path, not a bare file name
  // relative to the current directory.
  const std::string orvPath = directory.empty() ? std::string() : directory + std::string(kConfigFileName);

  std::lock_guard lock(gMutex);
  SendToDebugger(orvPath);
  const UINT orvLevel = ReadDebugKey(kKeyDebugLevel, gState.threshold, orvPath);
  const std::string& config = orvLevel != 0 ? orvPath : fallbackConfigPath;
  SendToDebugger(config);

  gState.indentWidth = 0;
  gState.nesting = 0;
  gState.moduleId = moduleId;

  gState.threshold = static_cast<WORD>(ReadDebugKey(kKeyDebugLevel, gState.threshold, config));
  gState.toFile = ReadDebugKey(kKeyToFile, gState.toFile, config);
  for (int id : kSwitchReadOrder) {
    UINT& value = gState.switches[id - 1];
    value = ReadDebugKey(kModules[id - 1].switchKey, value, config);
  }
  if (gState.toFile && !directory.empty())
    gState.logFilePath = directory + std::string(kLogFileName) + std::string(kLogFileExt);
  if (gState.threshold != 0 && moduleId >= 1 && moduleId <= kModuleCount) {
    gState.prefix = kModules[moduleId - 1].prefix;
    gState.indentChar = kModules[moduleId - 1].indentChar;
  }
  // Stored last and under the lock: a thread that sees true waits for gMutex and then finds the
  // settings complete.
  gEnabled.store(ComputeEnabled(gState));
}

// Stores the name and advances both counters before the level test, so a filtered entry still
// gives LOG_Print its name and LOG_Leave its balance. For module LM an outer call prints "LM::Foo
// in, 2" and a nested one "@@LM::Bar in, 4".
void LOG_Enter(int level, const char* functionName) {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(gMutex);
  const int indentBefore = gState.indentWidth;
  std::string name(functionName ? functionName : "");
  TruncateUtf8(name, kNameChars - 1);
  if (gState.nesting >= 0 && gState.nesting < kNameStackDepth)
    std::memcpy(gState.names[gState.nesting].data(), name.c_str(), name.size() + 1);
  gState.indentWidth += kIndentStep;
  // Deeper levels than the stack holds are counted but not recorded.
  gState.nesting += 1;
  if (!LevelPasses(gState, level)) return;
  std::string line;
  AppendIndent(line, indentBefore);
  line += gState.prefix;
  line += name;
  line += " in, " + std::to_string(gState.indentWidth);
  Emit(line);
}

// Steps the counters back first: nesting then indexes the name LOG_Enter stored, and the line has
// the same indent as its "in" line. Both stop at 0 if LOG_Init reset them in between.
void LOG_Leave(int level) {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(gMutex);
  gState.indentWidth = std::max(0, gState.indentWidth - kIndentStep);
  gState.nesting = std::max(0, gState.nesting - 1);
  if (!LevelPasses(gState, level)) return;
  std::string line;
  AppendIndent(line, gState.indentWidth);
  line += gState.prefix;
  line += NameAt(gState.nesting);
  line += " out";
  Emit(line);
  SendToDebugger(" ");
}

void LOG_Print(int level, const char* format, ...) {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(gMutex);
  if (!LevelPasses(gState, level)) return;
  std::string line;
  AppendIndent(line, gState.indentWidth);
  line += gState.prefix;
  line += NameAt(gState.nesting - 1);
  line += "::";
  va_list args;
  va_start(args, format);
  AppendFormatted(line, format, args);
  va_end(args);
  // Only level 4 exactly is marked; higher levels are printed without the marker.
  if (level == kLogLevelError) line += kErrorMarker;
  Emit(line);
}

namespace {

// LOG_Info and LOG_Error: under a given name, not gated by the threshold.
void EmitNamed(const char* functionName, bool error, const char* format, va_list args) {
  std::lock_guard lock(gMutex);
  std::string line(gState.prefix);
  line += functionName ? functionName : "";
  line += "::";
  AppendFormatted(line, format, args);
  if (error) line += kErrorMarker;
  Emit(line);
}

}  // namespace

void LOG_Info(const char* functionName, const char* format, ...) {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  EmitNamed(functionName, false, format, args);
  va_end(args);
}

void LOG_Error(const char* functionName, const char* format, ...) {
  if (!gEnabled.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  EmitNamed(functionName, true, format, args);
  va_end(args);
}

bool LOG_IsEnabled() { return gEnabled.load(std::memory_order_relaxed); }

unsigned LOG_Threshold() {
  if (!LOG_IsEnabled()) return 0;
  std::lock_guard lock(gMutex);
  return gState.threshold;
}

void LOG_SetSinkForTesting(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(gMutex);
  gState.sink = std::move(sink);
}

void LOG_ResetForTesting() {
  std::lock_guard lock(gMutex);
  // The sink is taken out first, so it survives the reset and a test need not set it again.
  auto sink = std::move(gState.sink);
  gState = LogState{};
  gState.sink = std::move(sink);
  gEnabled.store(false);
}
